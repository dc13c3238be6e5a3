#pragma once

#include <QPushButton>

namespace kestrune {

// A push button that opens a menu of commands (`menu()`): Space, Enter or a click opens it, the
// arrow keys and Enter choose an item.
//
// Qt's own accessible button leaves its menu out of the accessibility tree, and a pop-up menu is
// no window the application lists either, so assistive technology could not reach the items.
// This button reads as a menu button whose only child is its menu, open or not, with the items
// as the menu's children; an item pressed through assistive technology closes the menu before its
// command runs, as a click on it does. Actions asked for by assistive technology return at once
// and take effect from the event loop. Main thread only.
class MenuButton : public QPushButton {
    Q_OBJECT

public:
    explicit MenuButton(const QString& title, QWidget* parent = nullptr);
};

} // namespace kestrune
