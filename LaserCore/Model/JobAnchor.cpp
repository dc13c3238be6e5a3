/*
 * Maps the nine anchors, numbered 0…8 row by row from the bottom of a 3 × 3 grid, to titles and to
 * points of a box.
 */
#include "LaserCore/Model/JobAnchor.hpp"

namespace laser {

const std::array<JobAnchor, 9> JobAnchor::allCases{
    bottomLeft, bottom, bottomRight, left, center, right, topLeft, top, topRight};

std::optional<JobAnchor> JobAnchor::fromRawValue(std::int64_t raw)
{
    // bottomLeft is 0 and topRight is 8, so each raw value in 0…8 is a case.
    if (raw < bottomLeft || raw > topRight)
        return std::nullopt;
    return JobAnchor(static_cast<Value>(raw));
}

std::string_view JobAnchor::title() const
{
    static constexpr std::array<std::string_view, 9> titles{
        "Левый нижний угол", "Нижний край", "Правый нижний угол",
        "Левый край", "Центр", "Правый край",
        "Левый верхний угол", "Верхний край", "Правый верхний угол"};
    return titles[static_cast<std::size_t>(value_)];
}

Point JobAnchor::point(Point min, Point max) const
{
    const auto column = static_cast<double>(value_ % 3);
    const auto row = static_cast<double>(value_ / 3);
    // Example: center (4) gives column 1 and row 1, the box midpoint; topRight (8) gives column 2
    // and row 2, the max corner.
    return {min.x + column * 0.5 * (max.x - min.x), min.y + row * 0.5 * (max.y - min.y)};
}

} // namespace laser
