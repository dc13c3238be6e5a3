/*
 * Builds layers. The general constructor picks dither when a raster is given and line otherwise.
 * Two factories make default shapes in the unit square, which `placed` stretches over the layer's
 * box on the bed.
 */
#include "LaserCore/Model/Layer.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace laser {

Layer::Layer(std::string name, double width, double height, std::vector<Contour> contours,
    std::optional<Raster> raster)
    : name(std::move(name))
    , width(width)
    , height(height)
    , contours(std::move(contours))
    , raster(std::move(raster))
    , operation(this->raster ? Operation::dither : Operation::line)
{
}

Layer Layer::rectangle()
{
    return Layer("Прямоугольник", 30, 20, {Contour{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true}});
}

Layer Layer::ellipse()
{
    constexpr int pointCount = 128;
    Contour circle{{}, true};
    circle.points.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        // 128 evenly spaced angles on a circle of radius 0.5 around (0.5, 0.5), touching each side
        // of the unit square.
        const double t = 2 * i * std::numbers::pi / pointCount;
        circle.points.push_back({0.5 + 0.5 * std::cos(t), 0.5 + 0.5 * std::sin(t)});
    }
    return Layer("Эллипс", 25, 25, {std::move(circle)});
}

Point Layer::placed(Point normalised) const
{
    // Example: position (5, 5), width 30, height 20 and point (1, 0.5) give (35, 15).
    return {position.x + width * normalised.x, position.y + height * normalised.y};
}

} // namespace laser
