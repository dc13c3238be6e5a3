#include "KestruneLaser/Toolkit/MessageLabel.hpp"

#include <QEvent>

#include <algorithm>

namespace kestrune {

MessageLabel::MessageLabel(QWidget* canvas) : QLabel(canvas)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // The width depends on the canvas's: a resized canvas lays the message out anew.
    canvas->installEventFilter(this);
}

QSize MessageLabel::sizeHint() const
{
    const QMargins frame = contentsMargins();
    const int extra = frame.left() + frame.right() + 2 * margin();
    const int oneLine = fontMetrics().horizontalAdvance(text()) + extra + 1;
    const int room = parentWidget()->width() - 2 * canvasMargin;
    const int width = std::max(std::min(oneLine, room), extra + fontMetrics().averageCharWidth());
    return {width, heightForWidth(width)};
}

QSize MessageLabel::minimumSizeHint() const { return sizeHint(); }

bool MessageLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        updateGeometry();
    return QLabel::eventFilter(watched, event);
}

} // namespace kestrune
