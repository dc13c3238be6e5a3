#include "KestruneLaser/Window/MainWindow.hpp"

#include <QWidget>

namespace kestrune {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kestrune Laser"));
    setObjectName(QStringLiteral("laser"));
    setMinimumSize(minimumWindowSize);
    resize(defaultWindowSize);
    setCentralWidget(new QWidget(this));
}

} // namespace kestrune
