#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace kestrune::test {

// Drives a control the way assistive technology does over AT-SPI: through Qt's accessibility
// interfaces, never through the widget's own API or input events.

inline QAccessibleInterface* accessible(QWidget* widget)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(interface, nullptr);
    return interface;
}

inline void accessibleAction(QWidget* widget, const QString& action)
{
    QAccessibleInterface* interface = accessible(widget);
    ASSERT_NE(interface, nullptr);
    ASSERT_NE(interface->actionInterface(), nullptr);
    ASSERT_TRUE(interface->actionInterface()->actionNames().contains(action)) << action.toStdString();
    interface->actionInterface()->doAction(action);
}

inline void accessibleToggle(QWidget* widget) { accessibleAction(widget, QAccessibleActionInterface::toggleAction()); }

// Replaces the whole text of an editable field (AT-SPI's SetTextContents).
inline void accessibleSetText(QWidget* widget, const QString& text)
{
    QAccessibleInterface* interface = accessible(widget);
    ASSERT_NE(interface, nullptr);
    ASSERT_NE(interface->editableTextInterface(), nullptr);
    ASSERT_NE(interface->textInterface(), nullptr);
    interface->editableTextInterface()->replaceText(0, interface->textInterface()->characterCount(), text);
}

inline bool accessiblyChecked(QWidget* widget)
{
    QAccessibleInterface* interface = accessible(widget);
    return interface != nullptr && interface->state().checked;
}

} // namespace kestrune::test
