#include "LaserCore/Artwork/NonZeroUnion.hpp"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

namespace laser {

namespace {

// Clipper works on integers: the drawing's box is mapped onto 0 … gridSpan on its longer side.
// Below Clipper's low range its products stay exact in 64 bits; above it they take 128.
constexpr double gridSpan = static_cast<double>(ClipperLib::loRange);

// Shapes whose union differs from their even-odd fill by less than this share of their area are
// left as they came: the difference is the rounding of the areas, or a graze no beam could burn.
constexpr double negligibleShare = 1e-6;

struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    bool empty() const { return !(minX <= maxX); }
    void add(Point p)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    void add(const Box& other)
    {
        minX = std::min(minX, other.minX);
        minY = std::min(minY, other.minY);
        maxX = std::max(maxX, other.maxX);
        maxY = std::max(maxY, other.maxY);
    }
    // Touching counts: shapes that meet may need to be joined.
    bool meets(const Box& other) const
    {
        return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY;
    }
};

// Only closed contours with an inside are filled; the rest pass through untouched.
bool fillable(const Contour& contour)
{
    return contour.closed && contour.points.size() > 2;
}

// Twice the signed area, positive when the contour runs anticlockwise (y up).
double doubleArea(const std::vector<Point>& points)
{
    double sum = 0;
    Point previous = points.back();
    for (const Point& p : points) {
        sum += (previous.x - p.x) * (previous.y + p.y);
        previous = p;
    }
    return sum;
}

class Grid {
public:
    Grid(const Box& box)
        : originX_(box.minX)
        , originY_(box.minY)
        , scale_(gridSpan / std::max(box.maxX - box.minX, box.maxY - box.minY))
    {
    }

    // False for a drawing without extent or with a coordinate that is not finite.
    bool usable() const { return std::isfinite(originX_) && std::isfinite(originY_) && std::isfinite(scale_); }

    ClipperLib::IntPoint to(Point p) const
    {
        return {static_cast<ClipperLib::cInt>(std::llround((p.x - originX_) * scale_)),
            static_cast<ClipperLib::cInt>(std::llround((p.y - originY_) * scale_))};
    }
    Point from(const ClipperLib::IntPoint& p) const
    {
        return {static_cast<double>(p.X) / scale_ + originX_, static_cast<double>(p.Y) / scale_ + originY_};
    }

private:
    double originX_;
    double originY_;
    double scale_;
};

// Groups of shapes whose boxes meet, directly or through others.
class Groups {
public:
    explicit Groups(std::size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }

    std::size_t root(std::size_t shape)
    {
        while (parent_[shape] != shape)
            shape = parent_[shape] = parent_[parent_[shape]];
        return shape;
    }
    // The group keeps its lowest shape as its root.
    void join(std::size_t a, std::size_t b)
    {
        a = root(a);
        b = root(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

struct Shape {
    std::size_t begin = 0; // its contours, [begin, end)
    std::size_t end = 0;
    bool overlapsItself = true;
    Box box; // of its fillable contours
};

Box boxOf(const std::vector<Point>& points)
{
    Box box;
    for (const Point& p : points)
        box.add(p);
    return box;
}

// Whether two shapes may overlap: only where a contour of one meets a contour of the other.
bool contoursMeet(const std::vector<Contour>& contours, const Shape& a, const Shape& b)
{
    for (std::size_t i = a.begin; i < a.end; ++i) {
        if (!fillable(contours[i]))
            continue;
        const Box box = boxOf(contours[i].points);
        if (!box.meets(b.box))
            continue;
        for (std::size_t j = b.begin; j < b.end; ++j)
            if (fillable(contours[j]) && box.meets(boxOf(contours[j].points)))
                return true;
    }
    return false;
}

// The outline of the shapes' union on the grid, when it differs from their even-odd fill.
std::optional<ClipperLib::Paths> unionIfOverlapping(
    const std::vector<Contour>& contours, const std::vector<Shape>& shapes, const std::vector<std::size_t>& members, const Grid& grid)
{
    ClipperLib::Paths input;
    double inputArea = 0; // the integral of the winding number: the area if nothing overlaps
    double inputSize = 0;
    for (const std::size_t s : members) {
        // The largest contour of a glyph is an outer one, and its direction is the font's habit.
        // Every shape is turned anticlockwise outside, so shapes from fonts of either habit add up.
        double largest = 0;
        for (std::size_t i = shapes[s].begin; i < shapes[s].end; ++i)
            if (fillable(contours[i]))
                if (const double area = doubleArea(contours[i].points); std::abs(area) > std::abs(largest))
                    largest = area;
        for (std::size_t i = shapes[s].begin; i < shapes[s].end; ++i) {
            if (!fillable(contours[i]))
                continue;
            ClipperLib::Path& path = input.emplace_back();
            path.reserve(contours[i].points.size());
            for (const Point& p : contours[i].points)
                path.push_back(grid.to(p));
            if (largest < 0)
                std::reverse(path.begin(), path.end());
            const double area = ClipperLib::Area(path);
            inputArea += area;
            inputSize += std::abs(area);
        }
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(input, ClipperLib::ptSubject, true);
    ClipperLib::Paths output;
    // A failed union leaves the shapes as the font drew them rather than losing the lettering.
    if (!clipper.Execute(ClipperLib::ctUnion, output, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
        return std::nullopt;
    double unionArea = 0;
    for (const ClipperLib::Path& path : output)
        unionArea += ClipperLib::Area(path);
    // With every outer anticlockwise the winding number is nowhere negative, and its integral
    // exceeds the union's area exactly where contours overlap.
    if (std::abs(inputArea - unionArea) <= negligibleShare * inputSize)
        return std::nullopt;
    return output;
}

} // namespace

std::vector<Contour> nonZeroUnion(std::vector<Contour> contours, const std::vector<FilledShape>& filledShapes)
{
    std::vector<Shape> shapes(filledShapes.size());
    Box drawing;
    for (std::size_t s = 0, begin = 0; s < shapes.size(); begin = filledShapes[s++].end) {
        Shape& shape = shapes[s];
        shape.begin = begin;
        shape.end = filledShapes[s].end;
        shape.overlapsItself = filledShapes[s].overlapsItself;
        for (std::size_t i = begin; i < shape.end; ++i)
            if (fillable(contours[i]))
                for (const Point& p : contours[i].points)
                    shape.box.add(p);
        if (!shape.box.empty())
            drawing.add(shape.box);
    }
    const Grid grid(drawing);
    if (drawing.empty() || !grid.usable())
        return contours;

    // Shapes in the order of their left edges: each meets only those that start before it ends.
    Groups groups(shapes.size());
    std::vector<std::size_t> byLeft;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (!shapes[i].box.empty())
            byLeft.push_back(i);
    std::sort(byLeft.begin(), byLeft.end(), [&](std::size_t a, std::size_t b) { return shapes[a].box.minX < shapes[b].box.minX; });
    // Whether a group may hold overlapping contours: a shape that overlaps itself, or two whose
    // contours meet.
    std::vector<bool> suspect(shapes.size());
    for (std::size_t i = 0; i < byLeft.size(); ++i) {
        const Shape& a = shapes[byLeft[i]];
        if (a.overlapsItself)
            suspect[byLeft[i]] = true;
        for (std::size_t j = i + 1; j < byLeft.size() && shapes[byLeft[j]].box.minX <= a.box.maxX; ++j) {
            const Shape& b = shapes[byLeft[j]];
            if (a.box.meets(b.box) && (a.overlapsItself || b.overlapsItself || contoursMeet(contours, a, b))) {
                groups.join(byLeft[i], byLeft[j]);
                suspect[byLeft[i]] = true;
            }
        }
    }

    // Each suspect group's shapes, listed under the group's first shape.
    std::vector<std::vector<std::size_t>> members(shapes.size());
    bool any = false;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (suspect[i]) {
            suspect[groups.root(i)] = true;
            any = true;
        }
    }
    if (!any)
        return contours;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (!shapes[i].box.empty() && suspect[groups.root(i)])
            members[groups.root(i)].push_back(i);

    // The union of each group whose fill it changes, under the group's first shape.
    std::vector<std::optional<ClipperLib::Paths>> unions(shapes.size());
    std::vector<bool> replaced(shapes.size(), false);
    for (std::size_t first = 0; first < shapes.size(); ++first) {
        if (members[first].empty() || !(unions[first] = unionIfOverlapping(contours, shapes, members[first], grid)))
            continue;
        for (const std::size_t s : members[first])
            replaced[s] = true;
    }

    if (std::none_of(replaced.begin(), replaced.end(), [](bool r) { return r; }))
        return contours;
    std::vector<Contour> result;
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        bool placed = false;
        for (std::size_t i = shapes[s].begin; i < shapes[s].end; ++i) {
            if (!replaced[s] || !fillable(contours[i])) {
                result.push_back(std::move(contours[i]));
                continue;
            }
            if (placed || !unions[s])
                continue;
            for (const ClipperLib::Path& path : *unions[s]) {
                Contour& contour = result.emplace_back(Contour{{}, true});
                contour.points.reserve(path.size());
                for (const ClipperLib::IntPoint& p : path)
                    contour.points.push_back(grid.from(p));
            }
            placed = true;
        }
    }
    return result;
}

bool overlapsItself(const std::vector<Contour>& contours)
{
    Shape shape;
    shape.end = contours.size();
    for (const Contour& contour : contours)
        if (fillable(contour))
            shape.box.add(boxOf(contour.points));
    const Grid grid(shape.box);
    return !shape.box.empty() && grid.usable() && unionIfOverlapping(contours, {shape}, {0}, grid);
}

} // namespace laser
