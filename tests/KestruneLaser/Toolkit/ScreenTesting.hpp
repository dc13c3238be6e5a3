#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace kestrune::test {

// The screens the test program adds beside the desktop's, smaller than the window's minimum: a
// netbook's 1024 × 768, and 1024 × 600 less a 30 px panel.
inline constexpr const char* smallScreens[] = {"1024x768", "1024x570"};

inline QScreen* screenNamed(const char* name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QLatin1String(name))
            return screen;
    }
    return nullptr;
}

// Shows a window on the named screen, where a window manager would map it.
inline void showOn(QWidget& window, const char* screenName)
{
    QScreen* screen = screenNamed(screenName);
    ASSERT_NE(screen, nullptr) << screenName;
    window.move(screen->availableGeometry().topLeft() + QPoint(40, 40));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.screen(), screen);
}

// The widget is shown at no less than the size it asks for, inside the window.
inline void expectWhole(const QWidget& window, const QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    SCOPED_TRACE(widget->objectName().toStdString());
    EXPECT_TRUE(widget->isVisible());
    EXPECT_GE(widget->width(), widget->sizeHint().width());
    EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
    const QPoint corner = widget->mapTo(&window, QPoint(0, 0));
    EXPECT_TRUE(window.rect().contains(QRect(corner, widget->size())))
        << "at " << corner.x() << ", " << corner.y() << " in a window of " << window.width() << " × "
        << window.height();
}

// The window, frame and all, lies inside the free area of its screen.
inline void expectInsideItsScreen(const QWidget& window)
{
    ASSERT_NE(window.screen(), nullptr);
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << ", " << frame.y() << ", " << frame.width() << " × "
                                      << frame.height() << " on " << window.screen()->name().toStdString();
}

} // namespace kestrune::test
