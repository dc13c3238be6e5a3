#include "KestruneLaser/Window/Bed.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Icons.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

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

void strokePolylines(QPainter& painter, const BedPaths::Polylines& polylines, const QPen& pen)
{
    for (const QPainterPath& path : polylines.paths)
        painter.strokePath(path, pen);
    if (polylines.marks.empty() && polylines.dots.empty())
        return;
    // At a pixel or two a thin line looks like the stroke, and a one-pixel cosmetic pen takes
    // the rasteriser's fast path.
    QPen thin(pen.color(), 1);
    thin.setCosmetic(true);
    painter.setPen(thin);
    painter.drawLines(polylines.marks.data(), static_cast<int>(polylines.marks.size()));
    painter.drawPoints(polylines.dots.data(), static_cast<int>(polylines.dots.size()));
}

void paintLayer(QPainter& painter, const BedScene::LayerItem& layer)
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
    if (layer.stroke) {
        QPen pen(*layer.stroke, layer.strokeWidth);
        pen.setMiterLimit(miterLimit);
        painter.strokePath(layer.outline, pen);
    }
    if (layer.selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(dashedPen(Theme::teal(), 1, frameDashOn, frameDashOff));
        painter.drawRect(layer.rect);
    }
}

void paintPaths(QPainter& painter, const BedScene::Scene& scene)
{
    const BedPaths& paths = *scene.paths;
    if (scene.toolpathStyles) {
        strokePolylines(painter, paths.polylines(BedPaths::rapids),
            dashedPen(Theme::withOpacity(Theme::blue(), rapidOpacity), rapidWidth, rapidDash, rapidDash));
        for (int band = 0; band < BedPaths::bandCount; ++band) {
            const QColor colour = Theme::withOpacity(Theme::orange(), bandOpacity + bandOpacityStep * band);
            strokePolylines(painter, paths.polylines(static_cast<BedPaths::Path>(band)), QPen(colour, bandWidth));
        }
        if (scene.head) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::teal());
            painter.drawEllipse(*scene.head, headDiameter / 2, headDiameter / 2);
        }
    }
    strokePolylines(painter, paths.polylines(BedPaths::done),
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

Bed::Bed(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), importPrompt_(new QWidget(this)), planMessage_(new QLabel(this)),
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
    planMessage_->setTextFormat(Qt::PlainText);
    planMessage_->setWordWrap(true);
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

    connect(&store_, &StudioStore::changed, this, &Bed::refresh);
    refresh();
}

void Bed::setMode(PreviewMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    dragID_.reset();
    dragOrigin_.reset();
    dragStart_.reset();
    refresh();
}

void Bed::setFraction(double fraction)
{
    if (fraction == fraction_)
        return;
    fraction_ = fraction;
    update();
}

void Bed::setShowOriginal(bool showOriginal)
{
    if (showOriginal == showOriginal_)
        return;
    showOriginal_ = showOriginal;
    update();
}

BedScene::Input Bed::input() const
{
    return BedScene::input(store_, mode_, fraction_, showOriginal_, QSizeF(size()), 1.0 / devicePixelRatioF());
}

BedScene::Scene Bed::scene() { return BedScene::build(input(), cache_); }

void Bed::refresh()
{
    setAccessibleName(previewModeText(mode_));
    overlay_ = BedScene::overlay(input());
    importPrompt_->setVisible(overlay_ == BedScene::Overlay::importPrompt);
    planMessage_->setText(store_.planMessage());
    planMessage_->setVisible(overlay_ == BedScene::Overlay::planMessage);
    chooseLayer_->setVisible(overlay_ == BedScene::Overlay::chooseLayer);
    update();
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
        paintLayer(painter, layer);
    if (scene.paths != nullptr)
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
    if (mode_ != PreviewMode::workspace || !dragStart_)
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
