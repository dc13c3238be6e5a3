#pragma once

#include <QMetaObject>
#include <QObject>
#include <QRect>

#include <functional>

class QScreen;
class QWidget;

namespace kestrune {

// Keeps a top-level window (a sheet, an alert, a file panel) within the available area of its
// screen: the area less the panels, less the window manager's frame around the window. It asks
// its owner to fit the window to that room as the window is shown (before it is placed), when the
// frame becomes known (the first exposure under a window manager), when the window moves to
// another screen and when a panel comes or goes; then it moves a window whose frame sticks out of
// the area back inside. Lives as the window's child. Main thread only.
class ScreenFit : public QObject {
    Q_OBJECT

public:
    using Fit = std::function<void(QSize room)>;

    ScreenFit(QWidget& window, Fit fit);

    // The room the window's contents may take on its screen now, in its screen's coordinates;
    // empty without a screen.
    static QRect room(const QWidget& window);
    // Fits the window to its room again (its content changed size) and keeps it inside.
    void refit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followScreen(QScreen* screen);
    void keepInside();

    QWidget& window_;
    Fit fit_;
    bool watching_ = false;
    bool exposed_ = false;
    QMetaObject::Connection screenConnection_;
};

} // namespace kestrune
