#include "KestruneLaser/Toolkit/ElidedLabel.hpp"

#include <QPainter>
#include <QStyle>

namespace kestrune {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Wider texts are cut rather than widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const
{
    constexpr qsizetype hintCharacters = 256;
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(text().left(hintCharacters)) + margins.left() + margins.right(),
        fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // elidedText() measures a little wider than horizontalAdvance(), which sized the label: a text
    // that fits by the label's own measure is drawn whole.
    const QString whole = text().simplified();
    const QString shown = fontMetrics().horizontalAdvance(whole) <= area.width()
        ? whole
        : fontMetrics().elidedText(whole, Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()) | Qt::TextSingleLine, palette(),
        isEnabled(), shown, foregroundRole());
}

} // namespace kestrune
