#include "KestruneLaser/Window/MainWindow.hpp"

#include <gtest/gtest.h>

TEST(MainWindowTest, TitleAndSizes)
{
    kestrune::MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrune Laser"));
    EXPECT_EQ(window.size(), QSize(1320, 800));
    EXPECT_EQ(window.minimumSize(), QSize(1040, 660));
}
