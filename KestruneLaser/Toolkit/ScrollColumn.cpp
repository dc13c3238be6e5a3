/*
 * A borderless scroll area for a fixed-width column. While the vertical bar is hidden, its width
 * is kept as a right viewport margin, and the margin is dropped once the bar shows. An event
 * filter on the bar reruns this on each show and hide.
 */
#include "KestruneLaser/Toolkit/ScrollColumn.hpp"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>

namespace kestrune {

ScrollColumn::ScrollColumn(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->installEventFilter(this);
    keepContentWidth();
}

bool ScrollColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        keepContentWidth();
    return QScrollArea::eventFilter(watched, event);
}

void ScrollColumn::keepContentWidth()
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // isVisibleTo(this) tells whether the bar would show with the column, so the margin is right
    // even while the column itself is still hidden.
    setViewportMargins(0, 0, verticalScrollBar()->isVisibleTo(this) ? 0 : bar, 0);
}

} // namespace kestrune
