#include "KestruneLaser/Toolkit/MessageLabel.hpp"

#include <QEvent>
#include <QStringList>

#include <algorithm>

namespace kestrune {

MessageLabel::MessageLabel(QWidget* canvas) : QLabel(canvas)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // The width depends on the canvas's: a resized canvas lays the message out anew.
    canvas->installEventFilter(this);
}

void MessageLabel::setMessage(const QString& message)
{
    message_ = message;
    fit();
}

int MessageLabel::horizontalInset() const
{
    const QMargins frame = contentsMargins();
    return frame.left() + frame.right() + 2 * margin();
}

int MessageLabel::room() const
{
    // A canvas not laid out yet still gets a few words a line.
    return std::max(parentWidget()->width() - 2 * canvasMargin - horizontalInset(), 20 * fontMetrics().averageCharWidth());
}

void MessageLabel::fit()
{
    const QFontMetrics metrics = fontMetrics();
    const int line = room();
    QStringList words = message_.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (metrics.horizontalAdvance(word) <= line)
            continue;
        // A closing mark (a quote, a full stop) stays after the "…".
        const QString closing = word.back().isPunct() ? QString(word.back()) : QString();
        word = metrics.elidedText(word.chopped(closing.size()), Qt::ElideRight, line - metrics.horizontalAdvance(closing))
            + closing;
    }
    // Wrapping leaves part of each line empty, so this keeps the text to about that many lines.
    setText(metrics.elidedText(words.join(QLatin1Char(' ')), Qt::ElideRight, line * maximumLines));
}

QSize MessageLabel::sizeHint() const
{
    const int extra = horizontalInset();
    const int oneLine = fontMetrics().horizontalAdvance(text()) + extra + 1;
    const int room = parentWidget()->width() - 2 * canvasMargin;
    const int width = std::max(std::min(oneLine, room), extra + fontMetrics().averageCharWidth());
    return {width, heightForWidth(width)};
}

QSize MessageLabel::minimumSizeHint() const { return sizeHint(); }

bool MessageLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        fit();
        updateGeometry();
    }
    return QLabel::eventFilter(watched, event);
}

} // namespace kestrune
