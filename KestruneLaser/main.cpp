#include "KestruneLaser/Window/MainWindow.hpp"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    kestrune::MainWindow window;
    window.show();
    return application.exec();
}
