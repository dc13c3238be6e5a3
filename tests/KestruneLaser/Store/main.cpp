#include <QCoreApplication>
#include <gtest/gtest.h>

// One headless application object for the whole program: the store needs an event loop, never a
// display.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
