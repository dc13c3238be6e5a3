#include "KestruneLaser/Toolkit/ScreenFit.hpp"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kestrune {

ScreenFit::ScreenFit(QWidget& window, Fit fit) : QObject(&window), window_(window), fit_(std::move(fit))
{
    window_.installEventFilter(this);
}

QRect ScreenFit::room(const QWidget& window)
{
    const QScreen* screen = window.screen();
    // Until it is on the screen, a dialog is bound for its parent's, where QDialog places it.
    const bool placed = window.windowHandle() != nullptr && window.windowHandle()->isExposed();
    if (!placed && window.parentWidget() != nullptr)
        screen = window.parentWidget()->window()->screen();
    if (screen == nullptr)
        return {};
    // The frame is known once a window manager has framed the window; before, none is counted and
    // the first exposure fits the window again.
    const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    return screen->availableGeometry().marginsRemoved(frame);
}

void ScreenFit::refit()
{
    fit_(room(window_).size());
    keepInside();
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::Show) {
        // Before QDialog places the window over its parent: it places it by the size fitted here.
        fit_(room(window_).size());
        if (!watching_ && window_.windowHandle()) {
            watching_ = true;
            window_.windowHandle()->installEventFilter(this);
            connect(window_.windowHandle(), &QWindow::screenChanged, this, &ScreenFit::followScreen);
            followScreen(window_.windowHandle()->screen());
        }
    } else if (watched == window_.windowHandle() && event->type() == QEvent::Expose && window_.windowHandle()->isExposed()) {
        // The window manager's frame is known now, and the window has its place.
        exposed_ = true;
        refit();
    }
    return QObject::eventFilter(watched, event);
}

void ScreenFit::followScreen(QScreen* screen)
{
    disconnect(screenConnection_);
    if (screen != nullptr)
        screenConnection_ = connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::refit);
    if (window_.isVisible())
        refit();
}

void ScreenFit::keepInside()
{
    // Not before the window is first placed: a move would keep QDialog from placing it over its
    // parent.
    if (!exposed_ || !window_.isVisible() || window_.screen() == nullptr)
        return;
    const QRect area = window_.screen()->availableGeometry();
    const QRect frame = window_.frameGeometry();
    if (area.contains(frame))
        return;
    // The frame's top left corner moved so that the frame lies inside, its top left first where it
    // cannot (the fit makes it no larger than the area).
    const QPoint corner(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
        std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    window_.move(window_.pos() + (corner - frame.topLeft()));
}

} // namespace kestrune
