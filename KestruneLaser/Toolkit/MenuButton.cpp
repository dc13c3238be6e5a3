/*
 * Registers the accessible interfaces before anything can ask for this button's, then gives the
 * button a menu it owns.
 */
#include "KestruneLaser/Toolkit/MenuButton.hpp"

#include "KestruneLaser/Toolkit/MenuButtonAccessible.hpp"

#include <QMenu>

namespace kestrune {

MenuButton::MenuButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    installMenuButtonAccessibility();
    setMenu(new QMenu(this));
}

} // namespace kestrune
