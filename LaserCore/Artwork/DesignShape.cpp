/*
 * Makes the ready-made frames and ornaments as line layers. Each shape's outline lives in the unit
 * square, either as a fixed point list or generated around the centre. Cartouche and oval get a
 * shrunken inner copy, and the leaf gets an open vein line. Frames are sized 60 × 42 mm and
 * ornaments 10 × 10 mm.
 */
#include "LaserCore/Artwork/DesignShape.hpp"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace laser {

namespace {

// rawValue indexes this array by Value, so its order must match the enum.
constexpr std::array<std::string_view, 7> titles{
    "Картуш", "Щит", "Волнистая рамка", "Овальная рамка", "Розетка", "Лист", "Звезда"};

// mm
constexpr double frameWidth = 60;
constexpr double frameHeight = 42;
constexpr double ornamentSide = 10;

// Fixed outlines are given as unit-square coordinates and are closed when the layer is built.
const std::vector<Point> cartoucheOutline{{0.16, 0}, {0.84, 0}, {0.84, 0.09}, {0.94, 0.16}, {1, 0.31}, {1, 0.69},
    {0.94, 0.84}, {0.84, 0.91}, {0.84, 1}, {0.16, 1}, {0.16, 0.91}, {0.06, 0.84}, {0, 0.69}, {0, 0.31},
    {0.06, 0.16}, {0.16, 0.09}};
const std::vector<Point> shieldOutline{{0.5, 0}, {0.22, 0.14}, {0.05, 0.35}, {0, 0.57}, {0, 0.88}, {0.24, 0.88},
    {0.5, 1}, {0.76, 0.88}, {1, 0.88}, {1, 0.57}, {0.95, 0.35}, {0.78, 0.14}};
const std::vector<Point> leafOutline{{0.04, 0.06}, {0.17, 0.61}, {0.4, 0.82}, {0.96, 0.96}, {0.84, 0.39}, {0.59, 0.17}};
const Contour leafVein{{{0.1, 0.12}, {0.78, 0.79}}, false};

// count points around the centre of the unit square, the first straight above it, counter-clockwise;
// radius gives the distance of point i at angle t.
template <typename Radius>
std::vector<Point> around(int count, Radius radius)
{
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = 2 * std::numbers::pi * i / count;
        const double r = radius(i, t);
        // Adding π/2 puts point 0 at (0.5, 0.5 + r), the largest y, and later points then follow
        // counter-clockwise.
        points.push_back({0.5 + r * std::cos(t + std::numbers::pi / 2), 0.5 + r * std::sin(t + std::numbers::pi / 2)});
    }
    return points;
}

std::vector<Point> mainOutline(DesignShape::Value shape)
{
    switch (shape) {
    case DesignShape::cartouche:
        return cartoucheOutline;
    case DesignShape::shield:
        return shieldOutline;
    case DesignShape::scalloped:
        // The radius swings 0.40 to 0.50 over twelve waves, so the outermost scallops just touch
        // the square's edge.
        return around(192, [](int, double t) { return 0.45 + 0.05 * std::cos(12 * t); });
    case DesignShape::oval:
        return around(128, [](int, double) { return 0.5; });
    case DesignShape::rosette:
        // The radius swings 0.19 to 0.49, giving six petals.
        return around(120, [](int, double t) { return 0.34 + 0.15 * std::cos(6 * t); });
    case DesignShape::leaf:
        return leafOutline;
    case DesignShape::star:
        // Ten points alternating between outer 0.49 and inner 0.21 give a five-pointed star.
        return around(10, [](int i, double) { return i % 2 == 0 ? 0.49 : 0.21; });
    }
    // Only reached for a value outside the enum, which yields an empty outline.
    return {};
}

// The inner line of a double frame.
Contour innerCopy(const std::vector<Point>& outline)
{
    Contour inner{{}, true};
    inner.points.reserve(outline.size());
    for (const Point& p : outline)
        inner.points.push_back({0.84 * p.x + 0.08, 0.8 * p.y + 0.1});
    return inner;
}

} // namespace

const std::array<DesignShape, 7> DesignShape::allCases{cartouche, shield, scalloped, oval, rosette, leaf, star};

// A linear scan over the seven titles.
std::optional<DesignShape> DesignShape::fromRawValue(std::string_view raw)
{
    for (DesignShape shape : allCases)
        if (shape.rawValue() == raw)
            return shape;
    return std::nullopt;
}

std::string_view DesignShape::rawValue() const { return titles[value_]; }

Layer DesignShape::layer() const
{
    std::vector<Point> outline = mainOutline(value_);
    std::vector<Contour> contours;
    // Only cartouche and oval are drawn as double frames. Shield and scalloped stay single.
    if (value_ == cartouche || value_ == oval) {
        Contour inner = innerCopy(outline);
        contours = {{std::move(outline), true}, std::move(inner)};
    } else {
        contours = {{std::move(outline), true}};
        if (value_ == leaf)
            contours.push_back(leafVein);
    }
    // isFrame holds for every value up to oval, which covers the first four.
    const double width = isFrame() ? frameWidth : ornamentSide;
    const double height = isFrame() ? frameHeight : ornamentSide;
    return Layer(std::string(rawValue()), width, height, std::move(contours));
}

} // namespace laser
