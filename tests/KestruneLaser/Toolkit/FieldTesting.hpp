#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace kestrune::test {

// Shows a field's window active with the keyboard focus in the field, as when the user types.
inline void showWithFocus(QWidget& window, QWidget* field)
{
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

} // namespace kestrune::test
