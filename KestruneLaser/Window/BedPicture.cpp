/*
 * Paints a BedScene::Scene in layers, keeping four images at the canvas's device pixels between
 * passes: a backdrop with the background, grid and layer items, and one stroke image each for the
 * rapids, the bands and the done path. The backdrop is redrawn whole only when the canvas size or
 * a Backdrop field differs from the last pass. layOn keeps a Mark per path and draws into its
 * image only the polylines added past that mark; it clears the image when the canvas, the BedPaths
 * identity or the colour changes. Lines still filling their chunks and open chains are drawn
 * straight onto the painter each pass, as are the head, bed frame and origin marker.
 */
#include "KestruneLaser/Window/BedPicture.hpp"

#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace kestrune {

namespace {

// Grey levels for Theme::grey: the bed background and the backing of a focused layer.
constexpr double bedFillLevel = 0.95;
constexpr double focusedFillLevel = 0.98;
constexpr double gridOpacity = 0.22;
constexpr double gridWidth = 0.5;
// Dash lengths here are in points; dashedPen and strokeThin convert them to the units Qt expects.
constexpr double frameDashOn = 4;
constexpr double frameDashOff = 3;
constexpr double rapidDash = 3;
constexpr double rapidOpacity = 0.35;
constexpr double rapidWidth = 1;
constexpr double bandOpacity = 0.35;
// Band n is drawn at bandOpacity + n × bandOpacityStep, so band 0 is 0.35 and band 5 is 0.35 +
// 0.65 = 1.0.
constexpr double bandOpacityStep = 0.13;
constexpr double bandWidth = 1.15;
constexpr double doneWidth = 1.6;
constexpr double headDiameter = 8;
constexpr double originDiameter = 12;
constexpr double originWidth = 2;
constexpr double miterLimit = 10;

using Dashes = std::optional<std::pair<double, double>>; // on and off, points

// The canvas in device pixels.
QRect deviceRect(const BedScene::Scene& scene)
{
    // Points divided by the point size of a device pixel: 400 × 300 points at pixel 0.5 is 800 ×
    // 600 device pixels, and ceil keeps a partly covered edge pixel.
    const QSizeF size = scene.viewport.size / scene.pixel;
    return {0, 0, static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QImage transparentImage(QSize size, double pixel)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A ratio of 1/pixel lets painters work in points on an image whose size is in device pixels.
    image.setDevicePixelRatio(1 / pixel);
    // A newly constructed QImage holds undefined data, so it is cleared before strokes build up on
    // it.
    image.fill(Qt::transparent);
    return image;
}

// A dash pattern in points; Qt measures dashes in pen widths.
QPen dashedPen(QColor colour, double width, double on, double off)
{
    QPen pen(colour, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // For width 2, {4, 3} becomes {2, 1.5}, which Qt multiplies back by the width into 4 and 3
    // points.
    pen.setDashPattern({on / width, off / width});
    pen.setMiterLimit(miterLimit);
    return pen;
}

// Opacity rises by bandOpacityStep for each band number.
QColor bandColour(int band) { return Theme::withOpacity(Theme::orange(), bandOpacity + bandOpacityStep * band); }
QColor rapidColour() { return Theme::withOpacity(Theme::blue(), rapidOpacity); }

// Lines `width` points wide drawn at the cost of their pixels. Qt's rasteriser takes its fast
// path only for pens of at most one device pixel; a wider pen goes through the general stroker,
// about a hundred times slower on dense paths. So a line is drawn with one-pixel cosmetic pens,
// as many side by side as its width in device pixels, spread along the diagonal. A translucent
// colour drawn more than once goes opaque onto a layer of its own, over `bounds` (points), that
// is then laid on at the colour's opacity, so the overlap of the strokes does not darken it.
template <typename Draw>
void strokeThin(QPainter& painter, const BedScene::Scene& scene, QColor colour, double width, const Draw& draw,
    QRectF bounds, Dashes dashes = std::nullopt)
{
    const double pixel = scene.pixel;
    // Width 1.15 points at pixel 0.5 is 2.3 device pixels, rounded to 2 strokes; at pixel 1 it is
    // 1.15, one stroke.
    const double deviceWidth = width / pixel;
    const int strokes = std::max(1, static_cast<int>(std::lround(deviceWidth)));
    const auto strokeAll = [&](QPainter& target, QColor penColour) {
        // Flat caps keep dashes at their set length; solid lines get square caps so their ends
        // reach the endpoints.
        QPen pen(penColour, 1, Qt::SolidLine, dashes ? Qt::FlatCap : Qt::SquareCap, Qt::MiterJoin);
        pen.setCosmetic(true);
        if (dashes)
            pen.setDashPattern({dashes->first / pixel, dashes->second / pixel});
        target.setPen(pen);
        target.setBrush(Qt::NoBrush);
        // The outermost strokes lie deviceWidth − 1 device pixels apart, so together their pixels
        // cover about deviceWidth.
        const double spread = (deviceWidth - 1) * pixel;
        for (int index = 0; index < strokes; ++index) {
            // Offsets run evenly from −spread/2 to +spread/2: at 2.3 device pixels and pixel 0.5,
            // spread is 0.65 points and the two strokes sit at −0.325 and +0.325 on both axes.
            const double offset = strokes == 1 ? 0 : spread * (static_cast<double>(index) / (strokes - 1) - 0.5);
            target.save();
            // An equal shift on both axes thickens horizontal and vertical lines alike.
            target.translate(offset, offset);
            draw(target);
            target.restore();
        }
    };
    // A single stroke has no sibling strokes to overlap, and overlapping opaque strokes look the
    // same as one, so both cases draw directly.
    if (strokes == 1 || colour.alpha() == 255) {
        strokeAll(painter, colour);
        return;
    }
    // Whole device pixels, so the layer lands on the canvas's pixels unresampled.
    const int reach = static_cast<int>(std::ceil(deviceWidth)) + 2;
    // Bounds go from points to device pixels, widen to whole pixels, gain the margin and are
    // clipped to the canvas.
    const QRect area = QRectF(bounds.topLeft() / pixel, bounds.size() / pixel)
                           .toAlignedRect()
                           .adjusted(-reach, -reach, reach, reach)
                           .intersected(deviceRect(scene));
    // Bounds wholly off the canvas leave nothing visible to draw.
    if (area.isEmpty())
        return;
    QImage layer = transparentImage(area.size(), pixel);
    // The layer's top-left in points, used both to shift the layer painter and to place the
    // finished image.
    const QPointF corner = QPointF(area.topLeft()) * pixel;
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        // Shifting by −corner lets draw() use the same point coordinates as on the canvas.
        layerPainter.translate(-corner);
        QColor opaque = colour;
        // Opaque strokes overlap without building up; the colour's alpha is applied once, when the
        // layer is laid on.
        opaque.setAlpha(255);
        strokeAll(layerPainter, opaque);
    }
    painter.save();
    // Multiplied into the painter's current opacity so any opacity already set still applies.
    painter.setOpacity(painter.opacity() * colour.alphaF());
    painter.drawImage(corner, layer);
    painter.restore();
}

// The union, in points, of everything strokePolylines draws; strokeThin uses it to size its layer
// image.
QRectF boundsOf(const BedPaths::Polylines& polylines)
{
    QRectF bounds;
    for (const auto* chunks : {&polylines.paths, &polylines.lines}) {
        for (const QPainterPath& path : *chunks)
            bounds |= path.controlPointRect();
    }
    for (const QLineF& mark : polylines.marks)
        bounds |= QRectF(mark.p1(), mark.p2()).normalized();
    for (const QPointF& dot : polylines.dots)
        bounds |= QRectF(dot, QSizeF(0, 0));
    return bounds;
}

// Dense polylines with one-pixel pens; the few of long segments (fill lines) with the general
// stroker at full width, which costs them less than walking their pixels.
void strokePolylines(QPainter& painter, const BedScene::Scene& scene, const BedPaths::Polylines& polylines,
    const QPen& wide, Dashes dashes = std::nullopt)
{
    // Long fill lines go straight to the painter with the full-width pen, outside strokeThin and
    // its layer.
    for (const QPainterPath& path : polylines.lines)
        painter.strokePath(path, wide);
    // Only long lines here, so there is nothing for the one-pixel strokes to draw.
    if (polylines.paths.empty() && polylines.marks.empty() && polylines.dots.empty())
        return;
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
    // The same condition under which strokeThin builds a layer (more than one stroke, translucent
    // colour), so bounds are computed only when they will be used.
    const bool layered = std::lround(wide.widthF() / scene.pixel) > 1 && wide.color().alpha() < 255;
    strokeThin(painter, scene, wide.color(), wide.widthF(), draw, layered ? boundsOf(polylines) : QRectF(), dashes);
}

void paintLayer(QPainter& painter, const BedScene::Scene& scene, const BedScene::LayerItem& layer)
{
    if (layer.focused)
        painter.fillRect(layer.rect, Theme::grey(focusedFillLevel));
    if (!layer.image.isNull()) {
        painter.save();
        // Held within save/restore so the unsmoothed setting of an engraving preview does not
        // carry over to later drawing.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, layer.smooth);
        painter.drawImage(layer.rect, layer.image);
        painter.restore();
    }
    // The fill goes first so the outline stroke lies on top of it.
    if (layer.fill)
        painter.fillPath(layer.outline, *layer.fill);
    if (layer.stroke)
        strokeThin(
            painter, scene, *layer.stroke, layer.strokeWidth, [&](QPainter& target) { target.drawPath(layer.outline); },
            layer.outline.controlPointRect());
    if (layer.selected) {
        painter.setBrush(Qt::NoBrush);
        // A 1-point teal frame, 4 points on and 3 off, drawn over the image and the outline.
        painter.setPen(dashedPen(Theme::teal(), 1, frameDashOn, frameDashOff));
        painter.drawRect(layer.rect);
    }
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

// Images compare by cacheKey: a copy of the same QImage matches, while a new image with equal
// pixels counts as a change and redraws the backdrop.
bool sameLayer(const BedScene::LayerItem& a, const BedScene::LayerItem& b)
{
    return a.id == b.id && a.rect == b.rect && a.focused == b.focused && a.selected == b.selected
        && a.image.cacheKey() == b.image.cacheKey() && a.smooth == b.smooth && a.fill == b.fill && a.stroke == b.stroke
        && a.strokeWidth == b.strokeWidth && a.outline == b.outline;
}

} // namespace

bool BedPicture::Backdrop::operator==(const Backdrop& other) const
{
    // Layer lists of different lengths are unequal; otherwise layers are compared pairwise with
    // sameLayer.
    return mode == other.mode && size == other.size && pixel == other.pixel && background == other.background
        && clipToBed == other.clipToBed && bedRect == other.bedRect && grid == other.grid
        && std::equal(layers.begin(), layers.end(), other.layers.begin(), other.layers.end(), sameLayer);
}

template <typename Draw>
void BedPicture::layOn(QPainter& painter, Stroked& stroked, const BedScene::Scene& scene, const BedPaths* paths,
    std::initializer_list<BedPaths::Path> drawn, QRgb colour, const Draw& draw)
{
    // No paths of this kind this pass: the image is released, so memory goes with the path kind.
    if (paths == nullptr) {
        stroked = {};
        return;
    }
    const QSize size = deviceRect(scene).size();
    // A canvas of the same size but another device pixel ratio still needs a new image.
    const bool sameCanvas = stroked.image.size() == size && stroked.image.devicePixelRatio() == 1 / scene.pixel;
    // A different BedPaths identity or colour makes everything drawn stale; the marks restart so
    // each path is drawn from its beginning.
    if (!sameCanvas || stroked.identity != paths->identity() || stroked.colour != colour) {
        // The image memory is reused when only the content is stale.
        if (sameCanvas)
            stroked.image.fill(Qt::transparent);
        else
            stroked.image = transparentImage(size, scene.pixel);
        stroked.identity = paths->identity();
        stroked.colour = colour;
        stroked.marks = {};
        stroked.blank = true;
    }
    std::optional<QPainter> imagePainter;
    for (const BedPaths::Path path : drawn) {
        const BedPaths::Polylines& polylines = paths->polylines(path);
        BedPaths::Mark& mark = stroked.marks[static_cast<std::size_t>(path)];
        const BedPaths::Mark now = polylines.mark();
        // Nothing has been added to this path since the last pass.
        if (now == mark)
            continue;
        // Only the polylines past the old mark; the mark advances even when they are empty, so
        // they are not examined again.
        const BedPaths::Polylines added = polylines.after(mark);
        mark = now;
        if (added.empty())
            continue;
        // The painter opens only once something is drawn, so a pass with no additions leaves the
        // image untouched.
        if (!imagePainter) {
            imagePainter.emplace(&stroked.image);
            imagePainter->setRenderHint(QPainter::Antialiasing);
        }
        draw(*imagePainter, path, added);
        stroked.blank = false;
    }
    // The image painter must end before the image itself is drawn onto the canvas.
    imagePainter.reset();
    if (!stroked.blank)
        painter.drawImage(QPointF(0, 0), stroked.image);
    // These pieces are drawn onto the canvas every pass and never kept, since the image holds only
    // what the marks have passed.
    for (const BedPaths::Path path : drawn) {
        if (const QPainterPath* open = paths->polylines(path).openLines()) {
            BedPaths::Polylines filling;
            filling.lines = {*open};
            draw(painter, path, filling);
        }
        const BedPaths::Polylines chain = paths->openChain(path);
        if (!chain.empty())
            draw(painter, path, chain);
    }
}

qsizetype BedPicture::heldBytes() const
{
    // Counts the backdrop and all three stroke images; a released image adds nothing.
    qsizetype bytes = backdropImage_.sizeInBytes();
    for (const Stroked* stroked : {&rapids_, &bands_, &done_})
        bytes += stroked->image.sizeInBytes();
    return bytes;
}

void BedPicture::paint(QPainter& painter, const BedScene::Scene& scene)
{
    // A zero-sized canvas has nothing to draw on.
    const QSize size = deviceRect(scene).size();
    if (size.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);

    // Built every pass, layers included, to compare against the backdrop last drawn.
    Backdrop backdrop{
        scene.mode, scene.viewport.size, scene.pixel, scene.background, scene.clipToBed, scene.bedRect, scene.grid,
        scene.layers};
    // On the first pass the image is null and 0 × 0, so the backdrop is always drawn then.
    if (backdropImage_.size() != size || !(backdrop == backdrop_)) {
        backdropImage_ = transparentImage(size, scene.pixel);
        QPainter target(&backdropImage_);
        target.setRenderHint(QPainter::Antialiasing);
        if (scene.background)
            target.fillRect(*scene.background, Theme::grey(bedFillLevel));
        // The clip is set after the background, so it limits only the grid and the layers.
        if (scene.clipToBed)
            target.setClipRect(scene.bedRect);
        if (!scene.grid.isEmpty())
            target.strokePath(scene.grid, QPen(Theme::withOpacity(Theme::gray(), gridOpacity), gridWidth));
        for (const BedScene::LayerItem& layer : scene.layers)
            paintLayer(target, scene, layer);
        backdrop_ = std::move(backdrop);
    }
    painter.drawImage(QPointF(0, 0), backdropImage_);

    // save/restore confines the bed clip to the three path images and the head.
    painter.save();
    if (scene.clipToBed)
        painter.setClipRect(scene.bedRect);
    const auto drawRapids = [&](QPainter& target, BedPaths::Path, const BedPaths::Polylines& added) {
        // The dashed pen serves the long lines drawn by the general stroker; the pair sets the
        // dashes of the one-pixel strokes.
        strokePolylines(target, scene, added, dashedPen(rapidColour(), rapidWidth, rapidDash, rapidDash),
            std::pair{rapidDash, rapidDash});
    };
    layOn(painter, rapids_, scene, scene.paths, {BedPaths::rapids}, rapidColour().rgba(), drawRapids);
    // The bands share a colour, so the order in which their strokes accumulate does not show.
    const auto drawBand = [&](QPainter& target, BedPaths::Path path, const BedPaths::Polylines& added) {
        strokePolylines(target, scene, added, QPen(bandColour(path), bandWidth));
    };
    layOn(painter, bands_, scene, scene.paths,
        {BedPaths::band0, BedPaths::band1, BedPaths::band2, BedPaths::band3, BedPaths::band4, BedPaths::band5},
        Theme::orange().rgba(), drawBand);
    // The head is drawn between the bands and the done path, so the done path covers it.
    if (scene.head) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::teal());
        painter.drawEllipse(*scene.head, headDiameter / 2, headDiameter / 2);
    }
    // A change of powered changes the colour and so clears and redraws the done image.
    const QColor doneColour = scene.poweredDone ? Theme::green() : Theme::blue();
    const auto drawDone = [&](QPainter& target, BedPaths::Path, const BedPaths::Polylines& added) {
        strokePolylines(target, scene, added, QPen(doneColour, doneWidth));
    };
    // scene.done is null before any move is finished, and the done image is then released.
    layOn(painter, done_, scene, scene.done, {BedPaths::done}, doneColour.rgba(), drawDone);
    painter.restore();

    // Drawn after restore, so the frame is not clipped by the bed.
    if (scene.bedFrame) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::gray(), 1));
        painter.drawRect(scene.bedRect);
    }
    if (scene.origin)
        paintOrigin(painter, *scene.origin);
}

} // namespace kestrune
