/*
 * Traces a raster layer into closed outlines that run along pixel edges, without smoothing. inkMap
 * resamples the raster, and its mask if any, onto a grid whose longer side is at most maxGridSide
 * and marks each ink pixel. addBoundary turns every ink-pixel side that borders non-ink into a
 * directed edge on a Lattice. traceLoops then walks those edges into closed loops, removing each
 * edge as it goes, and keeps the loops that are large enough as unit-square contours.
 * ImageTrace::layer checks its input and runs these steps in that order, since tracing consumes
 * the edges that addBoundary wrote.
 */
#include "LaserCore/Artwork/ImageTrace.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/RasterTone.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace laser {

namespace {

// Texts of the LaserError exceptions thrown below, plus the suffix added to the traced layer's
// name.
constexpr const char* parametersMessage = "Выберите растр и корректные параметры трассировки.";
constexpr const char* silhouetteMessage = "Для силуэта сначала добавьте маску фона.";
constexpr const char* unclosedMessage = "Не удалось замкнуть контур растра.";
constexpr const char* nothingMessage = "Контуры не найдены. Измените порог или уменьшите отсев мелких деталей.";
constexpr const char* nameSuffix = " · контуры";

// Lattice step directions, in the order their bits sit in an edge-map entry.
enum Direction : int { east = 0, south = 1, west = 2, north = 3 };
// Marks a vertex that had outgoing edges before tracing began: the start vertices.
constexpr std::uint8_t startMark = 1 << 4;
// Only the four direction bits, so hasAny() ignores startMark, which stays set after a vertex's
// edges are removed.
constexpr std::uint8_t edgeBits = 0x0F;

// The corners of the grid pixels, y growing downwards. Each vertex keeps one bit per outgoing
// boundary edge; a vertex has at most two (where two ink pixels touch only at a corner).
class Lattice {
public:
    // A grid of columns × rows pixels has (columns + 1) × (rows + 1) corners; for example 2 × 1
    // pixels give 3 × 2 = 6 vertices with stride 3.
    Lattice(std::int64_t columns, std::int64_t rows)
        : columns_(columns)
        , rows_(rows)
        , stride_(columns + 1)
        , edges_(static_cast<std::size_t>((columns + 1) * (rows + 1)), 0)
    {
    }

    std::int64_t columns() const { return columns_; }
    std::int64_t rows() const { return rows_; }
    std::int64_t vertexCount() const { return static_cast<std::int64_t>(edges_.size()); }
    std::int64_t x(std::int64_t vertex) const { return vertex % stride_; }
    std::int64_t y(std::int64_t vertex) const { return vertex / stride_; }
    std::int64_t vertex(std::int64_t x, std::int64_t y) const { return y * stride_ + x; }

    // East adds 1, south adds one row, west subtracts 1 and north subtracts one row, with no
    // bounds check; callers only follow edges that addBoundary recorded, and those stay inside the
    // lattice.
    std::int64_t step(std::int64_t vertex, int direction) const
    {
        const std::array<std::int64_t, 4> offsets{1, stride_, -1, -stride_};
        return vertex + offsets[static_cast<std::size_t>(direction)];
    }

    void add(std::int64_t vertex, Direction direction)
    {
        // Adding an edge also sets startMark, so traceLoops still visits the vertex after later
        // walks have cleared its edge bits.
        edges_[static_cast<std::size_t>(vertex)] |= static_cast<std::uint8_t>(startMark | (1 << direction));
    }
    bool isStart(std::int64_t vertex) const { return (edges_[static_cast<std::size_t>(vertex)] & startMark) != 0; }
    bool has(std::int64_t vertex, int direction) const
    {
        return (edges_[static_cast<std::size_t>(vertex)] & (1 << direction)) != 0;
    }
    bool hasAny(std::int64_t vertex) const { return (edges_[static_cast<std::size_t>(vertex)] & edgeBits) != 0; }
    void remove(std::int64_t vertex, int direction)
    {
        edges_[static_cast<std::size_t>(vertex)] &= static_cast<std::uint8_t>(~(1 << direction));
    }

private:
    std::int64_t columns_;
    std::int64_t rows_;
    std::int64_t stride_;
    std::vector<std::uint8_t> edges_;
};

// One byte per grid pixel, row by row. With silhouette a pixel is ink where mask × 255 reaches
// threshold: a mask of 0.5 against threshold 128 gives 127.5, so the pixel is not ink. Otherwise a
// pixel is ink where its mask is at least minMaskCoverage and its tone lies below threshold.
std::vector<std::uint8_t> inkMap(const Layer& from, double threshold, bool silhouette, std::int64_t columns,
    std::int64_t rows)
{
    const std::vector<float> values = from.raster->resampled(columns, rows);
    // Without a mask, every pixel counts as fully covered (m = 1).
    const std::vector<float> mask = from.mask ? from.mask->resampled(columns, rows) : std::vector<float>();
    std::vector<std::uint8_t> ink(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float m = mask.empty() ? 1.0f : mask[i];
        if (silhouette)
            ink[i] = threshold <= static_cast<double>(m) * 255;
        else
            ink[i] = m >= ImageTrace::minMaskCoverage
                && threshold > RasterTone::of(static_cast<double>(values[i]) * 255, from);
    }
    return ink;
}

// Every side between an ink pixel and non-ink or the grid's border, clockwise on screen, so
// the ink lies to the right of each edge.
void addBoundary(Lattice& lattice, const std::vector<std::uint8_t>& ink, const std::stop_token& stop)
{
    const std::int64_t columns = lattice.columns();
    const std::int64_t rows = lattice.rows();
    const auto isInk = [&](std::int64_t x, std::int64_t y) {
        return ink[static_cast<std::size_t>(y * columns + x)] != 0;
    };
    for (std::int64_t y = 0; y < rows; ++y) {
        throwIfStopped(stop);
        for (std::int64_t x = 0; x < columns; ++x) {
            if (!isInk(x, y))
                continue;
            // The top side runs east from corner c, the right side runs south from c + 1, the
            // bottom runs west from below + 1, and the left runs north from below. For pixel (0,
            // 0) with stride 3 this gives 0→1→4→3→0.
            const std::int64_t c = lattice.vertex(x, y);
            const std::int64_t below = lattice.vertex(x, y + 1);
            if (y == 0 || !isInk(x, y - 1))
                lattice.add(c, east);
            if (x == columns - 1 || !isInk(x + 1, y))
                lattice.add(c + 1, south);
            if (y == rows - 1 || !isInk(x, y + 1))
                lattice.add(below + 1, west);
            if (x == 0 || !isInk(x - 1, y))
                lattice.add(below, north);
        }
    }
}

// The successor of lowest rank after a step in direction `heading`: right turn, straight on,
// left turn, back. Keeps regions that meet only at a corner apart.
std::optional<int> nextDirection(const Lattice& lattice, std::int64_t vertex, int heading)
{
    // Directions number clockwise, so adding 1, 0, 3 and 2 means right, straight, left and back.
    // With heading east (0), the tries are south, east, north and west.
    for (int turn : {1, 0, 3, 2}) {
        const int direction = (heading + turn) % 4;
        if (lattice.has(vertex, direction))
            return direction;
    }
    return std::nullopt;
}

// The first step from a start vertex goes to its numerically smallest successor.
int firstDirection(const Lattice& lattice, std::int64_t vertex)
{
    // This order follows the offsets from step(): north (−stride), west (−1), east (+1), south
    // (+stride). walkLoop only calls it while the start vertex has an edge.
    for (int direction : {north, west, east, south})
        if (lattice.has(vertex, direction))
            return direction;
    return east;
}

// Walks one closed loop from start, consuming its edges; loop receives its vertices.
void walkLoop(Lattice& lattice, std::int64_t start, std::vector<std::int64_t>& loop)
{
    loop.clear();
    loop.push_back(start);
    int heading = firstDirection(lattice, start);
    // Each edge is removed once it is walked, so it belongs to one loop only. The loop ends on
    // returning to start, which is not stored twice.
    lattice.remove(start, heading);
    std::int64_t current = lattice.step(start, heading);
    loop.push_back(current);
    for (;;) {
        const std::optional<int> direction = nextDirection(lattice, current, heading);
        // A vertex with no outgoing edge left means the boundary could not close.
        if (!direction)
            throw LaserError::invalid(unclosedMessage);
        lattice.remove(current, *direction);
        heading = *direction;
        current = lattice.step(current, heading);
        if (current == start)
            return;
        loop.push_back(current);
    }
}

// Twice the signed area in grid pixels; positive for loops clockwise on screen.
std::int64_t doubledArea(const Lattice& lattice, const std::vector<std::int64_t>& loop)
{
    // Shoelace sum. The single pixel 0,1,4,3 (stride 3) has corners (0,0), (1,0), (1,1), (0,1),
    // giving 0 + 1 + 1 + 0 = 2, which is twice one pixel.
    std::int64_t area = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const std::int64_t a = loop[i];
        const std::int64_t b = loop[(i + 1) % loop.size()];
        area += lattice.x(a) * lattice.y(b) - lattice.x(b) * lattice.y(a);
    }
    return area;
}

// The loop's corners in the unit square, y up; vertices halfway along a straight run are left out.
Contour contourOf(const Lattice& lattice, const std::vector<std::int64_t>& loop)
{
    Contour contour{{}, true};
    const std::size_t count = loop.size();
    const double columns = static_cast<double>(lattice.columns());
    const double rows = static_cast<double>(lattice.rows());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t previous = loop[(i + count - 1) % count];
        const std::int64_t next = loop[(i + 1) % count];
        const std::int64_t x = lattice.x(loop[i]);
        const std::int64_t y = lattice.y(loop[i]);
        // Every step is one unit long, so a vertex that is the midpoint of its neighbours lies
        // inside a straight run and is not a corner.
        if (lattice.x(previous) + lattice.x(next) == 2 * x && lattice.y(previous) + lattice.y(next) == 2 * y)
            continue;
        // Flips y so that grid row 0, the top of the raster, becomes 1.
        contour.points.push_back({static_cast<double>(x) / columns, 1 - static_cast<double>(y) / rows});
    }
    return contour;
}

std::vector<Contour> traceLoops(Lattice& lattice, std::int64_t minimumArea, const std::stop_token& stop)
{
    std::vector<Contour> contours;
    std::vector<std::int64_t> loop;
    // A running total over all kept contours, checked against ImageTrace::maxPoints.
    std::size_t points = 0;
    std::size_t starts = 0;
    for (std::int64_t start = 0; start < lattice.vertexCount(); ++start) {
        if (!lattice.isStart(start))
            continue;
        // Checks for cancellation at the first start vertex and at every 512th one after it.
        if (starts++ % ImageTrace::startsPerCancellationCheck == 0)
            throwIfStopped(stop);
        // A vertex where two ink pixels meet only at a corner has two outgoing edges, so it can
        // start two loops.
        while (lattice.hasAny(start)) {
            walkLoop(lattice, start, loop);
            // Holes wind the other way and have negative area, hence the absolute value. With
            // minimumArea 1, a single pixel (doubled area 2) is kept.
            if (loop.size() <= 3 || std::abs(doubledArea(lattice, loop)) < 2 * minimumArea)
                continue;
            Contour contour = contourOf(lattice, loop);
            points += contour.points.size();
            if (points > ImageTrace::maxPoints || contours.size() >= ImageTrace::maxContours)
                throw LaserError::limit();
            contours.push_back(std::move(contour));
        }
    }
    return contours;
}

} // namespace

Layer ImageTrace::layer(const Layer& from, double threshold, std::int64_t minimumArea, bool silhouette,
    std::stop_token stop)
{
    if (!from.raster || !from.raster->valid() || (from.mask && !from.mask->valid())
        || !(minThreshold <= threshold && threshold <= maxThreshold)
        || !(minMinimumArea <= minimumArea && minimumArea <= maxMinimumArea))
        throw LaserError::invalid(parametersMessage);
    if (silhouette && !from.mask)
        throw LaserError::invalid(silhouetteMessage);

    const Raster& raster = *from.raster;
    // Only shrinks. A 2048 × 1024 raster gets scale 0.25 and becomes a 512 × 256 grid; rasters
    // already within 512 stay at scale 1.
    const double scale = std::min(static_cast<double>(maxGridSide) / static_cast<double>(std::max(raster.columns, raster.rows)), 1.0);
    // The cast truncates; the maximum keeps at least one pixel on a very thin side.
    const std::int64_t columns = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(raster.columns) * scale));
    const std::int64_t rows = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(raster.rows) * scale));

    Lattice lattice(columns, rows);
    addBoundary(lattice, inkMap(from, threshold, silhouette, columns, rows), stop);
    std::vector<Contour> contours = traceLoops(lattice, minimumArea, stop);
    if (contours.empty())
        throw LaserError::invalid(nothingMessage);

    // The new layer keeps the source's width and height, since its contours are in the unit
    // square, along with its position, feed and power.
    Layer traced(from.name + nameSuffix, from.width, from.height, std::move(contours));
    traced.position = from.position;
    traced.feed = from.feed;
    traced.power = from.power;
    return traced;
}

} // namespace laser
