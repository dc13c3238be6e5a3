#pragma once

#include <QMainWindow>

namespace kestrune {

// The one window of the application.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultWindowSize{1320, 800};
    static constexpr QSize minimumWindowSize{1040, 660};

    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace kestrune
