/*
 * Paints the bed canvas and moves layers by dragging. Each paint builds a BedScene from the store
 * and view state through a cache and hands it to the picture painter. A centred grid overlay shows
 * at most one of three prompts, whichever BedScene::overlay picks. Store and mode changes call
 * refresh, which updates the overlay and asks for a repaint, and while the store is busy repaints
 * are throttled by a single-shot timer. A left-button drag in workspace mode hit-tests at the
 * press point, selects the layer it finds, and sends the store the pointer's offset in millimetres
 * from the press.
 */
#include "KestruneLaser/Window/Bed.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Icons.hpp"
#include "KestruneLaser/Toolkit/MessageLabel.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace kestrune {

Bed::Bed(StudioStore& store, const ViewState& view, QWidget* parent)
    : QWidget(parent), store_(store), view_(view), importPrompt_(new QWidget(this)), planMessage_(new MessageLabel(this)),
      chooseLayer_(new QLabel(QStringLiteral("Выберите слой для предпросмотра"), this))
{
    setObjectName(QStringLiteral("bed"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // With tracking off, move events arrive only while a button is held.
    setMouseTracking(false);

    // The overlay: centred over the canvas, one of three (or none) shown at a time.
    auto* overlayLayout = new QGridLayout(this);
    overlayLayout->setContentsMargins(0, 0, 0, 0);

    importPrompt_->setObjectName(QStringLiteral("importPrompt"));
    auto* prompt = new QVBoxLayout(importPrompt_);
    prompt->setSpacing(10);
    auto* picture = new QLabel(importPrompt_);
    picture->setPixmap(Icons::icon(Icons::Name::photoOnRectangleAngled, Theme::secondaryText())
                           .pixmap(QSize(Theme::Metrics::overlayIconSize, Theme::Metrics::overlayIconSize)));
    picture->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("Предпросмотр макета"), importPrompt_);
    title->setFont(Theme::boldFont(Theme::TextRole::title3));
    Theme::setForeground(title, Theme::secondaryText());
    title->setAlignment(Qt::AlignCenter);
    auto* line = new QLabel(QStringLiteral("Импортируйте рисунок или добавьте фигуру."), importPrompt_);
    Theme::setForeground(line, Theme::secondaryText());
    line->setAlignment(Qt::AlignCenter);
    auto* importButton = new QPushButton(QStringLiteral("Импортировать рисунок…"), importPrompt_);
    importButton->setObjectName(QStringLiteral("importArtwork"));
    importButton->setDefault(true);
    connect(importButton, &QPushButton::clicked, this, [this] { store_.importArtwork(); });
    prompt->addWidget(picture, 0, Qt::AlignHCenter);
    prompt->addWidget(title, 0, Qt::AlignHCenter);
    prompt->addWidget(line, 0, Qt::AlignHCenter);
    prompt->addWidget(importButton, 0, Qt::AlignHCenter);

    planMessage_->setObjectName(QStringLiteral("planMessage"));
    planMessage_->setMargin(10);
    planMessage_->setAutoFillBackground(true);
    QPalette palette = planMessage_->palette();
    palette.setColor(QPalette::Window, Theme::withOpacity(Theme::windowBackground(), 0.92));
    palette.setColor(QPalette::WindowText, Theme::primaryText());
    planMessage_->setPalette(palette);

    chooseLayer_->setObjectName(QStringLiteral("chooseLayer"));
    Theme::setForeground(chooseLayer_, Theme::secondaryText());

    // All three share one grid cell and start hidden; refresh shows the one the overlay names.
    for (QWidget* widget : {importPrompt_, static_cast<QWidget*>(planMessage_), static_cast<QWidget*>(chooseLayer_)}) {
        overlayLayout->addWidget(widget, 0, 0, Qt::AlignCenter);
        widget->hide();
    }

    runRepaint_.setSingleShot(true);
    // qOverload<> picks update's no-argument overload for the connection.
    connect(&runRepaint_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The scene shows the document, the plan and preview, and the run's progress.
    connect(&store_, &StudioStore::changed, this, [this] {
        // Paths of a plan the store has let go go with it, not at the next paint: a hidden canvas
        // would keep them, and the store gives memory back right after a new project.
        if (store_.announces(StudioStore::Record::planning))
            cache_.forgetOutdated(input());
        // Changes to other records leave the canvas alone.
        if (store_.announces(StudioStore::Record::document, StudioStore::Record::planning, StudioStore::Record::run))
            refresh();
    });
    // A mode change ends any drag in progress, so a drag begun in the workspace cannot go on in
    // another mode.
    connect(&view_, &ViewState::modeChanged, this, [this] {
        dragID_.reset();
        dragOrigin_.reset();
        dragStart_.reset();
        refresh();
    });
    // These two only repaint; the overlay is not recomputed for them.
    connect(&view_, &ViewState::fractionChanged, this, qOverload<>(&QWidget::update));
    connect(&view_, &ViewState::showOriginalChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

BedScene::Input Bed::input() const
{
    // The last argument is one device pixel in points: 0.5 at a pixel ratio of 2.
    return BedScene::input(
        store_, view_.mode(), view_.fraction(), view_.showOriginal(), QSizeF(size()), 1.0 / devicePixelRatioF());
}

// Not const, because building the scene goes through the mutable cache.
BedScene::Scene Bed::scene() { return BedScene::build(input(), cache_); }

void Bed::refresh()
{
    setAccessibleName(previewModeText(view_.mode()));
    overlay_ = BedScene::overlay(input());
    importPrompt_->setVisible(overlay_ == BedScene::Overlay::importPrompt);
    planMessage_->setMessage(store_.planMessage());
    planMessage_->setVisible(overlay_ == BedScene::Overlay::planMessage);
    chooseLayer_->setVisible(overlay_ == BedScene::Overlay::chooseLayer);
    repaintSoon();
}

void Bed::repaintSoon()
{
    // When idle, any pending throttled repaint is dropped and the update is asked for at once.
    if (!store_.busy()) {
        runRepaint_.stop();
        update();
        return;
    }
    // A pending timer already covers this change, so a burst of store changes gives one repaint.
    if (runRepaint_.isActive())
        return;
    // With no paint yet the wait is zero. Otherwise it is runRepaintMilliseconds less the time
    // since the last paint, never below zero: 30 ms after a paint it waits the interval minus 30.
    const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : runRepaintMilliseconds;
    runRepaint_.start(static_cast<int>(std::max<qint64>(0, runRepaintMilliseconds - since)));
}

void Bed::paintEvent(QPaintEvent*)
{
    // The time is stamped first, so throttling counts from the start of this paint.
    lastPaint_.start();
    QPainter painter(this);
    // The widget does not fill its own background, so each paint clears it first.
    painter.fillRect(rect(), Theme::windowBackground());
    picture_.paint(painter, scene());
}

void Bed::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The press itself calls drag, so a click alone hit-tests and selects the layer under the
    // pointer.
    dragStart_ = event->position();
    drag(event->position());
}

void Bed::mouseMoveEvent(QMouseEvent* event)
{
    // Moves only continue a drag that began with a left press; a drag without a hit stays a no-op.
    if (dragStart_ && (event->buttons() & Qt::LeftButton))
        drag(event->position());
}

void Bed::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Clearing all three makes the next press hit-test again.
    dragStart_.reset();
    dragID_.reset();
    dragOrigin_.reset();
}

void Bed::drag(QPointF location)
{
    if (view_.mode() != PreviewMode::workspace || !dragStart_)
        return;
    // The workspace always shows the whole bed.
    const QSizeF bed = BedScene::bedSize(store_.project().machine);
    // The viewport maps the whole bed, in millimetres, onto the widget's size in points.
    const Viewport viewport(QRectF(QPointF(0, 0), bed), QSizeF(size()));
    if (!dragID_) {
        // The hit is done once per drag, always at the press point and given the current
        // selection, so later moves reuse dragID_.
        const std::optional<laser::Uuid> hit = BedScene::hit(store_.project(), viewport, *dragStart_, store_.selected());
        if (!hit)
            return;
        dragID_ = hit;
        // If no layer has the hit's id, dragOrigin_ stays empty: the layer is still selected, but
        // the moves that follow do nothing.
        if (const laser::Layer* layer = store_.project().find(*hit))
            dragOrigin_ = layer->position;
        store_.setSelected(*hit);
    }
    if (!dragOrigin_)
        return;
    // Points to millimetres; the canvas's y grows downwards, the bed's upwards.
    const QPointF translation = (location - *dragStart_) / viewport.scale;
    // The offset is measured from the press and the origin, not added up move by move, so it
    // cannot drift. Example: at a scale of 2 points per millimetre, 20 points right and 10 down
    // gives (10, −5) mm.
    store_.dragLayer(*dragID_, *dragOrigin_, {translation.x(), -translation.y()}, bed);
}

} // namespace kestrune
