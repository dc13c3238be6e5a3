#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QApplication>
#include <QTemporaryFile>
#include <gtest/gtest.h>

// One application object for the whole program; the tests run on the offscreen platform, on a
// screen of a desktop's size, where the window opens at its own default size, with two screens
// smaller than the window's minimum beside it.
int main(int argc, char* argv[])
{
    QTemporaryFile screens;
    if (!screens.open())
        return 1;
    screens.write(R"({"screens": [
        {"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96},
        {"name": "1024x768", "x": 1920, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},
        {"name": "1024x570", "x": 2944, "y": 0, "width": 1024, "height": 570, "logicalDpi": 96}]})");
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    QApplication application(argc, argv);
    kestrune::Theme::install(); // as the application's main() does
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
