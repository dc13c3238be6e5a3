#pragma once

#include <cmath>

namespace laser {

// Millimetres on the bed (x right, y up), or 0…1 across a layer box inside a contour.
struct Point {
    double x = 0;
    double y = 0;

    double distance(Point other) const { return std::hypot(x - other.x, y - other.y); }

    bool operator==(const Point&) const = default;
};

} // namespace laser
