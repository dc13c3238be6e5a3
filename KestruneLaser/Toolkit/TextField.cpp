#include "KestruneLaser/Toolkit/TextField.hpp"

#include "LaserCore/Model/Project.hpp"

#include <QLineEdit>

namespace kestrune {

// QLineEdit counts UTF-16 code units, as the bound does.
void boundToProjectText(QLineEdit* field)
{
    field->setMaxLength(static_cast<int>(laser::Project::maxTextLength));
}

} // namespace kestrune
