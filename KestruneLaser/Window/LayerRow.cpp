/*
 * Shows one layer as a row: an enable switch, a numbered title that elides, and a detail line with
 * the operation and the pass count. show() fills it from a layer and remembers its id; toggling
 * the switch sends an update for that id to the store. setHighlighted swaps text colours for the
 * selected row, and an event filter on the switch repaints the row so that paintEvent draws or
 * drops the focus ring around it.
 */
#include "KestruneLaser/Window/LayerRow.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/ElidedLabel.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string_view>

namespace kestrune {

namespace {

QString text(std::string_view utf8)
{
    // Converts by explicit length, so the view needs no terminating null.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The focus ring around the switch: wide enough to be seen over the selection's accent too,
// where it is drawn in white.
constexpr int focusRingWidth = 2;
// Space between the switch's edge and the ring's inner edge.
constexpr int focusRingGap = 1;

} // namespace

LayerRow::LayerRow(StudioStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(Theme::Metrics::buttonStackSpacing);
    enabled_ = new QCheckBox(this);
    enabled_->setObjectName(QStringLiteral("layerEnabled"));
    enabled_->setToolTip(QStringLiteral("Включить слой в обработку"));
    enabled_->setFocusPolicy(Qt::StrongFocus);
    enabled_->installEventFilter(this);
    row->addWidget(enabled_, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(Theme::Metrics::listSpacing);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("layerTitle"));
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("layerDetail"));
    detail_->setTextFormat(Qt::PlainText);
    Theme::setSecondary(detail_, Theme::TextRole::caption);
    lines->addWidget(title_);
    lines->addWidget(detail_);
    row->addLayout(lines, 1);
    // toggled, not clicked: a toggle by assistive technology or the keyboard acts like a click.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool checked) {
        // id_ is read when the toggle happens, so a row refilled for another layer edits that
        // layer.
        store_.updateLayer(id_, [checked](laser::Layer& layer) { layer.enabled = checked; });
    });
}

void LayerRow::setHighlighted(bool highlighted)
{
    // Returns early when unchanged, since LayerList::refresh calls this for every row on every
    // change.
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    Theme::setForeground(title_, highlighted ? Theme::white() : Theme::primaryText());
    // White at 80% keeps the detail line secondary over the selection's accent.
    Theme::setForeground(detail_, highlighted ? Theme::withOpacity(Theme::white(), 0.8) : Theme::secondaryText());
    update();
}

void LayerRow::show(const laser::Layer& layer, std::size_t index)
{
    id_ = layer.id;
    const QString name = QString::fromStdString(layer.name);
    // Stops setChecked from emitting toggled, which would send the store's own value back as an
    // edit.
    const QSignalBlocker blocker(enabled_);
    enabled_->setChecked(layer.enabled);
    enabled_->setAccessibleName(QStringLiteral("Включить слой ") + name + QStringLiteral(" в обработку"));
    title_->setText(QString::number(index + 1) + QStringLiteral(". ") + name);
    detail_->setText(text(layer.operation.title()) + QStringLiteral(" · ") + QString::number(layer.passes)
        + QStringLiteral(" пр."));
}

bool LayerRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == enabled_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void LayerRow::paintEvent(QPaintEvent*)
{
    // Nothing to draw without focus on the switch; the row has no background of its own.
    if (!enabled_->hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(highlighted_ ? Theme::white() : Theme::accent(), focusRingWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so the outset is the gap plus half the width: 1 + 2/2 = 2 px
    // each side, leaving 1 px clear between switch and ring.
    const int outset = focusRingGap + focusRingWidth / 2;
    const QRectF ring = QRectF(enabled_->geometry()).adjusted(-outset, -outset, outset, outset);
    painter.drawRoundedRect(ring, Theme::Metrics::cornerRadius / 2.0, Theme::Metrics::cornerRadius / 2.0);
}

} // namespace kestrune
