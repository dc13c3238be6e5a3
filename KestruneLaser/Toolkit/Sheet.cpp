#include "KestruneLaser/Toolkit/Sheet.hpp"

#include "KestruneLaser/Toolkit/ScreenFit.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

Sheet::Sheet(int padding, int spacing, QWidget* parent) : QDialog(parent)
{
    auto* sheet = new QVBoxLayout(this);
    if (padding != styleMetric)
        sheet->setContentsMargins(padding, padding, padding, padding);
    sheet->setSpacing(spacing);
    // fit() sizes the sheet; the layout only shares out that size.
    sheet->setSizeConstraint(QLayout::SetNoConstraint);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sheetContent"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which scroll into view
    scroll_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    body_ = new QWidget;
    content_ = new QVBoxLayout(body_);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(spacing);
    // The content is always as large as it asks; the scroll area shows what the sheet has room for.
    content_->setSizeConstraint(QLayout::SetFixedSize);
    scroll_->setWidget(body_);
    body_->installEventFilter(this);
    sheet->addWidget(scroll_, 1);

    buttons_ = new QHBoxLayout;
    sheet->addLayout(buttons_);

    screenFit_ = new ScreenFit(*this, [this](QSize room) { fit(room); });
}

bool Sheet::eventFilter(QObject* watched, QEvent* event)
{
    // The content follows its layout; the sheet follows the content.
    if (watched == body_ && event->type() == QEvent::Resize && isVisible())
        screenFit_->refit();
    return QDialog::eventFilter(watched, event);
}

bool Sheet::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The buttons changed (one shown, hidden or renamed).
    if (event->type() == QEvent::LayoutRequest && isVisible())
        screenFit_->refit();
    return handled;
}

void Sheet::fit(QSize room)
{
    const QMargins margins = layout()->contentsMargins();
    const QSize body = body_->sizeHint();
    const QSize buttons = buttons_->sizeHint();
    const int below = buttons.height() > 0 ? layout()->spacing() + buttons.height() : 0;
    const int wanted = margins.top() + body.height() + below + margins.bottom();
    // A content lower than it asks scrolls; its scroll bar takes room beside it, not from it.
    const bool scrolls = !room.isEmpty() && wanted > room.height();
    const int bar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_) : 0;
    QSize size(margins.left() + std::max(body.width() + bar, buttons.width()) + margins.right(), wanted);
    if (!room.isEmpty())
        size = size.boundedTo(room);
    if (size != minimumSize() || size != maximumSize())
        setFixedSize(size);
}

} // namespace kestrune
