/*
 * Compiles a project into a Plan. The machine profile is checked once. Each enabled layer in turn
 * is stop-tested and validated, and gets its relief rendering in place of the raster when it has
 * one. It is then turned into moves by contourPath, fill or raster. Those moves go into the reused
 * layerMoves buffer and are copied once per repeat into plan.moves, each copy recorded as a Pass
 * with its half-open range. The move limit is enforced both while a layer is generated and when
 * its repeats are appended, and the time estimate is taken last, over the finished move list.
 */
#include "LaserCore/Plan/Planner.hpp"

#include "LaserCore/Artwork/Relief.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace laser {

namespace {

constexpr const char* profileMessage = "Некорректный профиль станка";

std::string layerMessage(const Layer& layer)
{
    return "Слой «" + layer.name + "» выходит за рабочее поле или содержит неверные параметры";
}

std::string coordinatesMessage(const Layer& layer)
{
    return "Некорректные координаты в слое «" + layer.name + "»";
}

std::string fillMessage(const Layer& layer)
{
    return "Для заливки замкните все контуры слоя «" + layer.name + "»";
}

// Written so that NaN is out of range.
template <typename T>
bool within(T value, T lowest, T highest)
{
    // Both ends are inclusive, so within(1.0, 0.0, 1.0) is true.
    return lowest <= value && value <= highest;
}

void checkProfile(const Project& project)
{
    const Machine& machine = project.machine;
    // The layer count is checked here with the profile, so a project with too many layers fails
    // before any layer is validated or generated.
    if (!(Machine::sideRange.contains(machine.width) && Machine::sideRange.contains(machine.height)
            && Machine::maxFeedRange.contains(machine.maxFeed) && Machine::maxPWMRange.contains(machine.maxPWM)
            && project.layers.size() <= Project::maxLayers))
        throw LaserError::invalid(profileMessage);
}

// Each contour as drawn: a rapid to its first point, then cutting moves, closed ones back to the start.
void contourPath(const Layer& layer, std::int64_t pwm, std::vector<Move>& moves)
{
    for (const Contour& contour : layer.contours) {
        // A contour of fewer than two points has nothing to cut and is skipped without even a
        // rapid.
        if (contour.points.size() < 2)
            continue;
        // The rapid carries no feed and pwm 0; Plan::estimate times it at the machine's maxFeed.
        moves.emplace_back(layer.placed(contour.points.front()), std::nullopt, 0);
        for (std::size_t i = 1; i < contour.points.size(); ++i)
            moves.emplace_back(layer.placed(contour.points[i]), layer.feed, pwm);
        // A closed triangle thus yields four moves: one rapid, two cuts, and a third cut back to
        // its first point.
        if (contour.closed)
            moves.emplace_back(layer.placed(contour.points.front()), layer.feed, pwm);
    }
}

} // namespace

Plan Planner::make(const Project& project, std::stop_token stop)
{
    // Passing false means plans from make never carry engravingRaster, whatever the layers.
    return compile(project, false, stop);
}

Machine Planner::plannedProfile(const Machine& machine)
{
    // Starts from a default Machine, so any fields beyond these four keep their defaults, and two
    // profiles that differ only there give equal results.
    Machine planned;
    planned.width = machine.width;
    planned.height = machine.height;
    planned.maxFeed = machine.maxFeed;
    planned.maxPWM = machine.maxPWM;
    return planned;
}

Plan Planner::preview(const Layer& layer, const Machine& machine, std::stop_token stop)
{
    Project project;
    project.machine = machine;
    Layer alone = layer;
    // Enabled is forced so compile does not skip the layer, and position zero leaves validate's
    // box test to the layer's width and height against the machine's.
    alone.enabled = true;
    alone.position = {0, 0};
    project.layers.push_back(std::move(alone));
    // Passing true asks raster() for the predicted burn, which lands in plan.engravingRaster.
    return compile(project, true, stop);
}

Plan Planner::compile(const Project& project, bool includeEngravingRaster, const std::stop_token& stop)
{
    checkProfile(project);
    const Machine& machine = project.machine;

    Plan plan;
    plan.machine = machine;
    // Reused across layers and cleared before each, so only one layer's moves are held here before
    // being copied.
    std::vector<Move> layerMoves;
    for (const Layer& original : project.layers) {
        if (!original.enabled)
            continue;
        // Cancellation is tested once per enabled layer here; fill and raster also test within the
        // layer every cancellationStride lines.
        throwIfStopped(stop);
        validate(original, machine);

        // The relief rendering stands in for the raster from here on; the project keeps its own.
        std::optional<Layer> rendered;
        // Only a layer with both a raster and a relief is copied. The copy carries the rendering
        // and the project's layer is left untouched. insert_or_assign keeps the last rendering if
        // two layers share an id.
        if (original.raster && original.relief) {
            rendered = original;
            rendered->raster = Relief::render(*original.raster, original.depth, original.mask, *original.relief);
            plan.reliefPreviews.insert_or_assign(original.id, *rendered->raster);
        }
        const Layer& layer = rendered ? *rendered : original;

        const std::int64_t pwm = machine.pwm(layer.power);
        layerMoves.clear();
        if (layer.operation == Operation::line) {
            contourPath(layer, pwm, layerMoves);
        } else if (layer.operation == Operation::fill) {
            fill(layer, pwm, layerMoves, stop);
        } else if (std::optional<Raster> preview
                   = raster(layer, pwm, machine.maxPWM, includeEngravingRaster, layerMoves, stop)) {
            // Only raster() can return a preview, and only when includeEngravingRaster is set; a
            // later raster layer's preview would replace an earlier one.
            plan.engravingRaster = std::move(preview);
        }

        const std::size_t count = layerMoves.size();
        const auto repeats = static_cast<std::size_t>(layer.passes);
        // Checked before the empty-layer skip, counting every repeat: 1,000 moves × 3 passes on
        // top of 249,000 gives 252,000, over maxMoves, so the whole plan fails.
        if (plan.moves.size() + count * repeats > Plan::maxMoves)
            throw LaserError::limit();
        // A layer that produced no moves adds no Pass entries, so passes list only layers with
        // moves.
        if (count == 0)
            continue;
        const std::size_t needed = plan.moves.size() + count * repeats;
        // Growing to at least double the capacity keeps successive layers from reallocating the
        // whole move list each time.
        if (needed > plan.moves.capacity())
            plan.moves.reserve(std::max(needed, 2 * plan.moves.capacity()));
        // Each repeat is an identical copy with a 1-based index: 10 moves and 2 passes starting at
        // 0 give ranges {0, 10} and {10, 20}.
        for (std::int64_t k = 1; k <= layer.passes; ++k) {
            const auto begin = static_cast<std::int64_t>(plan.moves.size());
            plan.moves.insert(plan.moves.end(), layerMoves.begin(), layerMoves.end());
            plan.passes.push_back({layer.id, layer.name, k, layer.passes, {begin, static_cast<std::int64_t>(plan.moves.size())}});
        }
    }
    // Taken over every repeat, so a layer with 3 passes counts three times.
    plan.estimatedSeconds = Plan::estimate(plan.moves, machine);
    return plan;
}

void Planner::validate(const Layer& layer, const Machine& machine)
{
    // Every comparison fails on NaN, so a NaN size, position, feed or tone setting rejects the
    // layer; the layer box must lie wholly inside the machine's width and height.
    const bool settingsFit = std::isfinite(layer.width) && layer.height >= Layer::minSide && layer.width >= Layer::minSide
        && std::isfinite(layer.height) && layer.position.x >= 0 && layer.position.y >= 0
        && layer.position.x + layer.width <= machine.width && layer.position.y + layer.height <= machine.height
        && within(layer.feed, 1.0, machine.maxFeed) && Layer::powerRange.contains(layer.power)
        && Layer::passesRange.contains(layer.passes) && Layer::intervalRange.contains(layer.interval)
        && within(layer.threshold, 0.0, 255.0) && within(layer.brightness, -255.0, 255.0)
        && within(layer.contrast, minContrast, maxContrast);
    if (!settingsFit)
        throw LaserError::invalid(layerMessage(layer));

    // The contour count is checked first; the point total is then checked as it accumulates, so an
    // oversized layer fails without summing every contour.
    if (layer.contours.size() > maxContours)
        throw LaserError::limit();
    std::size_t points = 0;
    for (const Contour& contour : layer.contours) {
        points += contour.points.size();
        if (points > maxPoints)
            throw LaserError::limit();
        // Contour points are normalised to the layer box, both axes within 0…1 inclusive.
        for (const Point& p : contour.points)
            if (!(within(p.x, 0.0, 1.0) && within(p.y, 0.0, 1.0)))
                throw LaserError::invalid(coordinatesMessage(layer));
    }
}

void Planner::fill(const Layer& layer, std::int64_t pwm, std::vector<Move>& moves, const std::stop_token& stop)
{
    std::size_t pointCount = 0;
    for (const Contour& contour : layer.contours) {
        // One open or two-point contour rejects the whole fill layer, since the scan pairs
        // crossings into spans.
        if (!contour.closed || contour.points.size() <= 2)
            throw LaserError::invalid(fillMessage(layer));
        pointCount += contour.points.size();
    }

    // For a 10 mm high layer at a 0.3 mm interval this gives ceil(33.33) = 34 lines.
    const double lineCount = std::ceil(layer.height / layer.interval);
    if (lineCount > maxFillLines)
        throw LaserError::limit();
    // At least one line is scanned even when the ratio rounds to zero.
    const auto lines = std::max<std::int64_t>(1, static_cast<std::int64_t>(lineCount));
    // Work is bounded as points × lines: 1,000 points over 10,000 lines is 10,000,000, over
    // maxFillWork.
    if (static_cast<double>(pointCount) * static_cast<double>(lines) > maxFillWork)
        throw LaserError::limit();

    std::vector<double> crossings;
    // With 4 lines, w runs 0.125, 0.375, 0.625, 0.875.
    for (std::int64_t k = 0; k < lines; ++k) {
        if (k % cancellationStride == 0)
            throwIfStopped(stop);
        // Normalised height of the line: lines sit in the middle of their bands, bottom first.
        const double w = (static_cast<double>(k) + 0.5) / static_cast<double>(lines);

        // Half-open rule: a vertex exactly on the line counts as below it, so an edge is crossed
        // once and a horizontal edge never.
        crossings.clear();
        for (const Contour& contour : layer.contours) {
            const std::vector<Point>& points = contour.points;
            // Starting from the last point makes the closing edge back to the first point take
            // part.
            Point a = points.back();
            for (const Point& b : points) {
                // The endpoints lie on opposite sides of the line, so b.y − a.y is never zero in
                // the division; x is interpolated along the edge at height w.
                if ((a.y > w) != (b.y > w))
                    crossings.push_back(a.x + (b.x - a.x) * (w - a.y) / (b.y - a.y));
                a = b;
            }
        }
        std::sort(crossings.begin(), crossings.end());
        // Odd lines run right to left: crossings 0.2, 0.4, 0.6, 0.8 give spans 0.2→0.4 and
        // 0.6→0.8, reversed into 0.8→0.6 then 0.4→0.2.
        if (k % 2 == 1)
            std::reverse(crossings.begin(), crossings.end());

        const double y = layer.position.y + w * layer.height;
        // The test i + 1 < size leaves an unpaired last crossing unused.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const double from = crossings[i];
            const double to = crossings[i + 1];
            // A zero-length span, such as two contours touching at one point, yields no moves.
            if (from == to)
                continue;
            // Each span is a rapid to its start, then one cut to its end, with the normalised x
            // scaled into the layer box in mm.
            moves.emplace_back(Point{layer.position.x + from * layer.width, y}, std::nullopt, 0);
            moves.emplace_back(Point{layer.position.x + to * layer.width, y}, layer.feed, pwm);
        }
        // Only this layer's moves are counted here, once per line, so a runaway fill stops early;
        // compile checks the plan total with repeats.
        if (moves.size() > Plan::maxMoves)
            throw LaserError::limit();
    }
}

} // namespace laser
