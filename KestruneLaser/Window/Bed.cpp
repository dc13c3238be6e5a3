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
#include <cmath>
#include <optional>
#include <utility>

namespace kestrune {

namespace {

constexpr double bedFillLevel = 0.95;
constexpr double focusedFillLevel = 0.98;
constexpr double gridOpacity = 0.22;
constexpr double gridWidth = 0.5;
constexpr double frameDashOn = 4;
constexpr double frameDashOff = 3;
constexpr double rapidDash = 3;
constexpr double rapidOpacity = 0.35;
constexpr double rapidWidth = 1;
constexpr double bandOpacity = 0.35;
constexpr double bandOpacityStep = 0.13;
constexpr double bandWidth = 1.15;
constexpr double doneWidth = 1.6;
constexpr double headDiameter = 8;
constexpr double originDiameter = 12;
constexpr double originWidth = 2;
constexpr double miterLimit = 10;

// A dash pattern in points; Qt measures dashes in pen widths.
QPen dashedPen(QColor colour, double width, double on, double off)
{
    QPen pen(colour, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({on / width, off / width});
    pen.setMiterLimit(miterLimit);
    return pen;
}

// Lines `width` points wide drawn at the cost of their pixels. Qt's rasteriser takes its fast
// path only for pens of at most one device pixel; a wider pen goes through the general stroker,
// about a hundred times slower on dense paths. So a line is drawn with one-pixel cosmetic pens,
// as many side by side as its width in device pixels, spread along the diagonal. A translucent
// colour drawn more than once goes opaque onto a layer of its own that is then laid on at the
// colour's opacity, so the overlap of the strokes does not darken it. `dashes` are in points.
template <typename Draw>
void strokeThin(QPainter& painter, const BedScene::Scene& scene, QColor colour, double width, const Draw& draw,
    std::optional<std::pair<double, double>> dashes = std::nullopt)
{
    const double pixel = scene.pixel;
    const double deviceWidth = width / pixel;
    const int strokes = std::max(1, static_cast<int>(std::lround(deviceWidth)));
    const auto strokeAll = [&](QPainter& target, QColor penColour) {
        QPen pen(penColour, 1, Qt::SolidLine, dashes ? Qt::FlatCap : Qt::SquareCap, Qt::MiterJoin);
        pen.setCosmetic(true);
        if (dashes)
            pen.setDashPattern({dashes->first / pixel, dashes->second / pixel});
        target.setPen(pen);
        target.setBrush(Qt::NoBrush);
        const double spread = (deviceWidth - 1) * pixel;
        for (int index = 0; index < strokes; ++index) {
            const double offset = strokes == 1 ? 0 : spread * (static_cast<double>(index) / (strokes - 1) - 0.5);
            target.save();
            target.translate(offset, offset);
            draw(target);
            target.restore();
        }
    };
    if (strokes == 1 || colour.alpha() == 255) {
        strokeAll(painter, colour);
        return;
    }
    const QSizeF size = scene.viewport.size / pixel;
    QImage layer(QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))),
        QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(1 / pixel);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        QColor opaque = colour;
        opaque.setAlpha(255);
        strokeAll(layerPainter, opaque);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * colour.alphaF());
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

// Dense polylines with one-pixel pens; the few of long segments (fill lines) with the general
// stroker at full width, which costs them less than walking their pixels.
void strokePolylines(QPainter& painter, const BedScene::Scene& scene, const BedPaths::Polylines& polylines,
    const QPen& wide, std::optional<std::pair<double, double>> dashes = std::nullopt)
{
    if (polylines.segments == 0)
        return;
    for (const QPainterPath& path : polylines.lines)
        painter.strokePath(path, wide);
    const auto draw = [&](QPainter& target) {
        for (const QPainterPath& path : polylines.paths)
            target.drawPath(path);
        // Marks and dots are a pixel or two long: solid, whatever the dashes.
        if (dashes && (!polylines.marks.empty() || !polylines.dots.empty())) {
            QPen solid = target.pen();
            solid.setStyle(Qt::SolidLine);
            target.setPen(solid);
        }
        target.drawLines(polylines.marks.data(), static_cast<int>(polylines.marks.size()));
        target.drawPoints(polylines.dots.data(), static_cast<int>(polylines.dots.size()));
    };
    strokeThin(painter, scene, wide.color(), wide.widthF(), draw, dashes);
}

void paintLayer(QPainter& painter, const BedScene::Scene& scene, const BedScene::LayerItem& layer)
{
    if (layer.focused)
        painter.fillRect(layer.rect, Theme::grey(focusedFillLevel));
    if (!layer.image.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, layer.smooth);
        painter.drawImage(layer.rect, layer.image);
        painter.restore();
    }
    if (layer.fill)
        painter.fillPath(layer.outline, *layer.fill);
    if (layer.stroke)
        strokeThin(painter, scene, *layer.stroke, layer.strokeWidth,
            [&](QPainter& target) { target.drawPath(layer.outline); });
    if (layer.selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(dashedPen(Theme::teal(), 1, frameDashOn, frameDashOff));
        painter.drawRect(layer.rect);
    }
}

void paintPaths(QPainter& painter, const BedScene::Scene& scene)
{
    if (scene.paths != nullptr) {
        const BedPaths& paths = *scene.paths;
        strokePolylines(painter, scene, paths.polylines(BedPaths::rapids),
            dashedPen(Theme::withOpacity(Theme::blue(), rapidOpacity), rapidWidth, rapidDash, rapidDash),
            std::pair{rapidDash, rapidDash});
        for (int band = 0; band < BedPaths::bandCount; ++band) {
            const QColor colour = Theme::withOpacity(Theme::orange(), bandOpacity + bandOpacityStep * band);
            strokePolylines(painter, scene, paths.polylines(static_cast<BedPaths::Path>(band)), QPen(colour, bandWidth));
        }
    }
    if (scene.head) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::teal());
        painter.drawEllipse(*scene.head, headDiameter / 2, headDiameter / 2);
    }
    if (scene.done != nullptr)
        strokePolylines(painter, scene, scene.done->polylines(BedPaths::done),
            QPen(scene.poweredDone ? Theme::green() : Theme::blue(), doneWidth));
}

void paintOrigin(QPainter& painter, QPointF point)
{
    painter.setPen(QPen(Theme::teal(), originWidth));
    painter.setBrush(Theme::white());
    painter.drawEllipse(point, originDiameter / 2, originDiameter / 2);
    const QFont font = Theme::boldFont(Theme::TextRole::caption);
    painter.setFont(font);
    painter.setPen(Theme::teal());
    const QFontMetricsF metrics(font);
    // Leading edge at x + 9, vertical centre at y − 8.
    const double baseline = point.y() - 8 + (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(point.x() + 9, baseline), QStringLiteral("G54"));
}

} // namespace

Bed::Bed(StudioStore& store, const ViewState& view, QWidget* parent)
    : QWidget(parent), store_(store), view_(view), importPrompt_(new QWidget(this)), planMessage_(new MessageLabel(this)),
      chooseLayer_(new QLabel(QStringLiteral("Выберите слой для предпросмотра"), this))
{
    setObjectName(QStringLiteral("bed"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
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

    for (QWidget* widget : {importPrompt_, static_cast<QWidget*>(planMessage_), static_cast<QWidget*>(chooseLayer_)}) {
        overlayLayout->addWidget(widget, 0, 0, Qt::AlignCenter);
        widget->hide();
    }

    runRepaint_.setSingleShot(true);
    connect(&runRepaint_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The scene shows the document, the plan and preview, and the run's progress.
    connect(&store_, &StudioStore::changed, this, [this] {
        if (store_.announces(store_.document(), store_.planning(), store_.runState()))
            refresh();
    });
    connect(&view_, &ViewState::modeChanged, this, [this] {
        dragID_.reset();
        dragOrigin_.reset();
        dragStart_.reset();
        refresh();
    });
    connect(&view_, &ViewState::fractionChanged, this, qOverload<>(&QWidget::update));
    connect(&view_, &ViewState::showOriginalChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

BedScene::Input Bed::input() const
{
    return BedScene::input(
        store_, view_.mode(), view_.fraction(), view_.showOriginal(), QSizeF(size()), 1.0 / devicePixelRatioF());
}

BedScene::Scene Bed::scene() { return BedScene::build(input(), cache_); }

void Bed::refresh()
{
    setAccessibleName(previewModeText(view_.mode()));
    overlay_ = BedScene::overlay(input());
    importPrompt_->setVisible(overlay_ == BedScene::Overlay::importPrompt);
    planMessage_->setText(store_.planMessage());
    planMessage_->setVisible(overlay_ == BedScene::Overlay::planMessage);
    chooseLayer_->setVisible(overlay_ == BedScene::Overlay::chooseLayer);
    repaintSoon();
}

void Bed::repaintSoon()
{
    if (!store_.busy()) {
        runRepaint_.stop();
        update();
        return;
    }
    if (runRepaint_.isActive())
        return;
    const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : runRepaintMilliseconds;
    runRepaint_.start(static_cast<int>(std::max<qint64>(0, runRepaintMilliseconds - since)));
}

void Bed::paint(QPainter& painter, const BedScene::Scene& scene)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (scene.background)
        painter.fillRect(*scene.background, Theme::grey(bedFillLevel));
    painter.save();
    if (scene.clipToBed)
        painter.setClipRect(scene.bedRect);
    if (!scene.grid.isEmpty())
        painter.strokePath(scene.grid, QPen(Theme::withOpacity(Theme::gray(), gridOpacity), gridWidth));
    for (const BedScene::LayerItem& layer : scene.layers)
        paintLayer(painter, scene, layer);
    paintPaths(painter, scene);
    painter.restore();
    if (scene.bedFrame) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::gray(), 1));
        painter.drawRect(scene.bedRect);
    }
    if (scene.origin)
        paintOrigin(painter, *scene.origin);
}

void Bed::paintEvent(QPaintEvent*)
{
    lastPaint_.start();
    QPainter painter(this);
    painter.fillRect(rect(), Theme::windowBackground());
    paint(painter, scene());
}

void Bed::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragStart_ = event->position();
    drag(event->position());
}

void Bed::mouseMoveEvent(QMouseEvent* event)
{
    if (dragStart_ && (event->buttons() & Qt::LeftButton))
        drag(event->position());
}

void Bed::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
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
    const Viewport viewport(QRectF(QPointF(0, 0), bed), QSizeF(size()));
    if (!dragID_) {
        const std::optional<laser::Uuid> hit = BedScene::hit(store_.project(), viewport, *dragStart_);
        if (!hit)
            return;
        dragID_ = hit;
        if (const laser::Layer* layer = store_.project().find(*hit))
            dragOrigin_ = layer->position;
        store_.setSelected(*hit);
    }
    if (!dragOrigin_)
        return;
    const QPointF translation = location - *dragStart_;
    const laser::Point origin = *dragOrigin_;
    const double scale = viewport.scale;
    store_.updateLayer(*dragID_, [&](laser::Layer& layer) {
        if (!std::isfinite(layer.width) || !std::isfinite(layer.height))
            return;
        layer.position = BedScene::dragged(origin, translation, scale, bed, layer.width, layer.height);
    });
}

} // namespace kestrune
