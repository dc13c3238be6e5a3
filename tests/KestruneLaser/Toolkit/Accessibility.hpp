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

// The first interface under `root`, depth first, with this role and name.
inline QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role, const QString& name)
{
    if (root == nullptr)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int index = 0; index < root->childCount(); ++index) {
        if (QAccessibleInterface* found = findAccessible(root->child(index), role, name))
            return found;
    }
    return nullptr;
}

// Whether each interface from `interface` up to `top` names it as its child: the tree that
// assistive technology walks down from the window leads to it.
inline bool reachableFrom(QAccessibleInterface* top, QAccessibleInterface* interface)
{
    while (interface != top) {
        QAccessibleInterface* parent = interface->parent();
        if (parent == nullptr || parent->indexOfChild(interface) < 0
            || parent->child(parent->indexOfChild(interface)) != interface)
            return false;
        interface = parent;
    }
    return true;
}

inline bool accessiblyChecked(QWidget* widget)
{
    QAccessibleInterface* interface = accessible(widget);
    return interface != nullptr && interface->state().checked;
}

} // namespace kestrune::test
