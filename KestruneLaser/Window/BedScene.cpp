/*
 * Turns the store's state, the preview mode and the simulation fraction into a Scene for
 * BedPicture to paint. build first drops cached paths and bounds of plans the store no longer
 * holds, picks the plan for the mode, and frames the viewport on the bed, the plan's bounds or the
 * selected layer. It then lists layer items, whose images come from the layer's raster or a
 * matching engraving preview, and extends the cached BedPaths up to the visible and finished move
 * counts, resetting them when they were built for something else. The static helpers for bed size,
 * grid, drawability and hit testing work from the project and viewport alone.
 */
#include "KestruneLaser/Window/BedScene.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/GreyImage.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Outline widths in points: the focused layer in artwork mode, and layers in the workspace.
constexpr double focusedStrokeWidth = 1.6;
constexpr double strokeWidth = 1.0;

// Layer sides that can be drawn: from the planner's smallest layer to the largest bed, mm.
constexpr laser::Range<double> drawableSide{laser::Layer::minSide, laser::Machine::sideRange.highest};

QRectF layerBox(const laser::Layer& layer)
{
    return {layer.position.x, layer.position.y, layer.width, layer.height};
}

// Each contour becomes one subpath, closed when the contour is; with even-odd fill, nested
// contours become holes. A contour with any non-finite placed point is left out whole rather than
// drawn in part.
QPainterPath outline(const laser::Layer& layer, const Viewport& viewport)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const laser::Contour& contour : layer.contours) {
        // front() on an empty contour would be undefined.
        if (contour.points.empty())
            continue;
        bool finite = true;
        for (const laser::Point& point : contour.points) {
            const laser::Point placed = layer.placed(point);
            finite = finite && std::isfinite(placed.x) && std::isfinite(placed.y);
        }
        if (!finite)
            continue;
        path.moveTo(viewport.map(layer.placed(contour.points.front())));
        for (std::size_t index = 1; index < contour.points.size(); ++index)
            path.lineTo(viewport.map(layer.placed(contour.points[index])));
        if (contour.closed)
            path.closeSubpath();
    }
    return path;
}

} // namespace

// The pointers refer into the store; engravingPreview is null when the store holds none.
BedScene::Input BedScene::input(
    const StudioStore& store, PreviewMode mode, double fraction, bool showOriginal, QSizeF size, double pixel)
{
    Input result;
    result.mode = mode;
    result.fraction = fraction;
    result.showOriginal = showOriginal;
    result.size = size;
    result.pixel = pixel;
    result.project = &store.project();
    result.selected = store.selected();
    result.plan = store.plan();
    result.positionedPlan = store.positionedPlan();
    result.finishedMoves = store.finishedMoves();
    result.powered = store.powered();
    result.busy = store.busy();
    result.engravingPreview = store.engravingPreview() ? &*store.engravingPreview() : nullptr;
    return result;
}

QSizeF BedScene::bedSize(const laser::Machine& machine)
{
    // Each side is checked separately: a 6000 × 300 mm machine gives a 100 × 300 mm bed.
    const auto side = [](double value) { return laser::Machine::sideRange.contains(value) ? value : defaultBedSide; };
    return {side(machine.width), side(machine.height)};
}

double BedScene::gridStep(QSizeF bed)
{
    // The longest side in steps of 500 mm: 300 mm gives ceil(0.6) × 10 = 10 mm, 600 mm gives 20
    // mm; the max keeps a zero-sized bed at 10 mm.
    return std::max(std::ceil(std::max(bed.width(), bed.height()) / 500) * 10, 10.0);
}

QPainterPath BedScene::grid(QSizeF bed, const Viewport& viewport)
{
    const double step = gridStep(bed);
    QPainterPath path;
    // Multiples of the step rather than a running sum, so the last line is not lost to rounding.
    for (int index = 0; index * step <= bed.width(); ++index) {
        path.moveTo(viewport.map(index * step, 0));
        path.lineTo(viewport.map(index * step, bed.height()));
    }
    for (int index = 0; index * step <= bed.height(); ++index) {
        path.moveTo(viewport.map(0, index * step));
        path.lineTo(viewport.map(bed.width(), index * step));
    }
    return path;
}

bool BedScene::drawable(const laser::Layer& layer)
{
    // Both sides must lie within drawableSide and each coordinate of the position under
    // maximumLayerPosition in magnitude.
    return drawableSide.contains(layer.width) && drawableSide.contains(layer.height)
        && std::abs(layer.position.x) < maximumLayerPosition && std::abs(layer.position.y) < maximumLayerPosition;
}

std::optional<laser::Uuid> BedScene::hit(const laser::Project& project, const Viewport& viewport, QPointF location,
    const std::optional<laser::Uuid>& selected)
{
    // The selected layer is tried first and without hitMargin, so it wins over layers drawn above
    // it.
    if (selected) {
        const laser::Layer* layer = project.find(*selected);
        if (layer != nullptr && layer->enabled && drawable(*layer) && viewport.map(layerBox(*layer)).contains(location))
            return layer->id;
    }
    // Later layers are drawn on top, so the list is walked from its end.
    for (auto layer = project.layers.rbegin(); layer != project.layers.rend(); ++layer) {
        if (!layer->enabled || !drawable(*layer))
            continue;
        const QRectF rect = viewport.map(layerBox(*layer)).adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin);
        if (rect.contains(location))
            return layer->id;
    }
    return std::nullopt;
}

std::int64_t BedScene::visibleMoves(std::int64_t moves, const Input& input)
{
    // Outside toolpath mode, or while busy, every move is visible whatever the fraction.
    if (input.mode != PreviewMode::toolpath || input.busy)
        return moves;
    // NaN counts as 0; 1000 moves at fraction 0.2555 gives 255.5, which the cast truncates to 255.
    const double fraction = std::clamp(std::isnan(input.fraction) ? 0.0 : input.fraction, 0.0, 1.0);
    return std::min(moves, static_cast<std::int64_t>(static_cast<double>(moves) * fraction));
}

BedScene::Overlay BedScene::overlay(const Input& input)
{
    // Checked in this order, so an empty project shows the import prompt in every mode.
    if (input.project->layers.empty())
        return Overlay::importPrompt;
    if (input.mode == PreviewMode::toolpath && (!input.plan || input.plan->moves.empty()))
        return Overlay::planMessage;
    // The selected id must still name a layer in the project.
    if (input.mode == PreviewMode::artwork && !(input.selected && input.project->find(*input.selected)))
        return Overlay::chooseLayer;
    return Overlay::none;
}

BedScene::LayerItem BedScene::layerItem(
    const laser::Layer& layer, const Input& input, const Viewport& viewport, bool focused)
{
    LayerItem item;
    item.id = layer.id;
    item.rect = viewport.map(layerBox(layer));
    item.focused = focused;
    item.selected = input.selected == layer.id;

    // In workspace mode the selected layer always uses a preview; in other modes only while the
    // original is not requested.
    const bool usePreview = item.selected && (input.mode == PreviewMode::workspace || !input.showOriginal);
    // Only the selected layer can use a preview, so the full comparison runs for one layer at most.
    const EngravingPreviewResult* preview = nullptr;
    // The preview counts only when it was made for this very layer and the project's current
    // machine, so a stale one is not shown.
    if (usePreview && input.engravingPreview != nullptr && input.engravingPreview->request.layer == layer
        && input.engravingPreview->request.machine == input.project->machine)
        preview = input.engravingPreview;

    if (layer.raster) {
        // The predicted raster replaces the layer's own, unsmoothed.
        if (preview != nullptr && preview->raster) {
            item.image = GreyImage::image(*preview->raster);
            item.smooth = false;
        } else {
            item.image = GreyImage::image(*layer.raster);
        }
    }

    item.outline = outline(layer, viewport);
    std::optional<QColor> tone;
    // A preview with a time gives its shade, 0–255, as a grey tone from 0 to 1.
    if (preview != nullptr && preview->seconds)
        tone = Theme::grey(preview->shade / 255.0);
    // Fill layers get the tone or translucent black, and an outline only without a tone; other
    // operations are only stroked.
    if (layer.operation == laser::Operation::fill) {
        item.fill = tone.value_or(Theme::withOpacity(Theme::black(), 0.2));
        if (!tone)
            item.stroke = Theme::withOpacity(Theme::black(), 0.8);
    } else {
        item.stroke = tone.value_or(Theme::withOpacity(Theme::black(), 0.8));
    }
    item.strokeWidth = focused ? focusedStrokeWidth : strokeWidth;
    return item;
}

const std::optional<laser::Plan::Bounds>& BedScene::Cache::boundsOf(const std::shared_ptr<const laser::Plan>& plan)
{
    // Keyed on the plan pointer: the same plan reuses its bounds, and a null plan gives none.
    if (plan != boundsPlan) {
        boundsPlan = plan;
        bounds = plan ? plan->bounds() : std::nullopt;
    }
    return bounds;
}

void BedScene::Cache::forgetOutdated(const Input& input)
{
    // A plan is outdated when one is held and it is neither of the store's current plans.
    const auto outdated = [&](const std::shared_ptr<const laser::Plan>& plan) {
        return plan && plan != input.plan && plan != input.positionedPlan;
    };
    for (BedPaths* built : {&paths, &done}) {
        // Resetting to a null plan lets go of the old plan and the paths built for it.
        if (outdated(built->plan()))
            built->reset(nullptr, {}, {}, 1);
    }
    if (outdated(boundsPlan)) {
        boundsPlan.reset();
        bounds.reset();
    }
    GreyImage::dropUnused();
}

BedScene::Scene BedScene::build(const Input& input, Cache& cache)
{
    // Runs first, so the memory of replaced plans is released before this pass builds anything.
    cache.forgetOutdated(input);
    const laser::Project& project = *input.project;
    Scene scene;
    scene.mode = input.mode;
    scene.bedSize = bedSize(project.machine);
    scene.overlay = overlay(input);
    const QRectF bed(QPointF(0, 0), scene.bedSize);
    const laser::Layer* selected = input.selected ? project.find(*input.selected) : nullptr;

    // Toolpath mode draws the positioned plan, workspace the plain plan, and artwork none.
    std::shared_ptr<const laser::Plan> plan;
    if (input.mode == PreviewMode::toolpath)
        plan = input.positionedPlan;
    else if (input.mode == PreviewMode::workspace)
        plan = input.plan;
    const std::optional<laser::Plan::Bounds>& bounds = cache.boundsOf(plan);
    QRectF area = bed;
    // The toolpath frames the plan's bounds, artwork frames the drawable selected layer, and
    // anything else frames the bed.
    if (input.mode == PreviewMode::toolpath && bounds)
        area = QRectF(bounds->min.x, bounds->min.y, bounds->max.x - bounds->min.x, bounds->max.y - bounds->min.y);
    else if (input.mode == PreviewMode::artwork && selected != nullptr && drawable(*selected))
        area = layerBox(*selected);
    scene.viewport = Viewport(area, input.size);
    scene.bedRect = scene.viewport.map(bed);
    scene.pixel = input.pixel;

    switch (input.mode) {
    case PreviewMode::workspace:
        // The workspace fills only the bed and clips to it; the toolpath fills the whole canvas.
        scene.background = scene.bedRect;
        scene.clipToBed = true;
        scene.grid = grid(scene.bedSize, scene.viewport);
        for (const laser::Layer& layer : project.layers) {
            if (layer.enabled && drawable(layer))
                scene.layers.push_back(layerItem(layer, input, scene.viewport, false));
        }
        break;
    case PreviewMode::toolpath: scene.background = QRectF(QPointF(0, 0), input.size); break;
    case PreviewMode::artwork:
        if (selected != nullptr && drawable(*selected))
            scene.layers.push_back(layerItem(*selected, input, scene.viewport, true));
        // Artwork mode stops here: no paths, head, frame or origin.
        return scene;
    }

    const bool toolpath = input.mode == PreviewMode::toolpath;
    // The toolpath always draws its plan; the workspace draws the done path only once moves are
    // finished.
    if (plan && (toolpath || input.finishedMoves > 0)) {
        const auto moves = static_cast<std::int64_t>(plan->moves.size());
        const std::int64_t visible = visibleMoves(moves, input);
        const auto extend = [&](BedPaths& paths, BedPaths::Rules rules, std::int64_t count) {
            // Rebuilt when built for another plan, viewport, rules or pixel, or when the count
            // went back (the simulation rewound), since extend only adds moves.
            if (!paths.builtFor(plan, scene.viewport, rules, input.pixel) || paths.built() > count)
                paths.reset(plan, scene.viewport, rules, input.pixel);
            paths.extend(count);
            return &paths;
        };
        if (toolpath) {
            scene.paths = extend(cache.paths, {true, false}, visible);
            scene.toolpathStyles = true;
            // The head sits on the last visible move, shown only mid-simulation: not at 0 moves
            // and not when all are visible.
            if (visible > 0 && moves > 0 && visible < moves)
                scene.head = scene.viewport.map(plan->moves[static_cast<std::size_t>(visible - 1)].point);
        }
        // Progress only extends the done path; the bands under it stay as they are.
        const std::int64_t finished = std::min(visible, input.finishedMoves);
        if (finished > 0)
            scene.done = extend(cache.done, {false, input.powered}, finished);
        scene.poweredDone = input.powered;
    }

    if (input.mode == PreviewMode::workspace) {
        scene.bedFrame = true;
        // The workspace places the origin at the job anchor's point within the plan bounds; the
        // toolpath places it at the bed's (0, 0).
        if (project.jobAnchor && bounds)
            scene.origin = scene.viewport.map(project.jobAnchor->point(bounds->min, bounds->max));
    } else if (project.jobAnchor && bounds) {
        scene.origin = scene.viewport.map(0, 0);
    }
    return scene;
}

} // namespace kestrune
