#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QApplication>
#include <gtest/gtest.h>

// One application object for the whole program; the tests run on the offscreen platform.
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kestrune::Theme::install(); // as the application's main() does
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
