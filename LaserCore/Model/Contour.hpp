#pragma once

#include "LaserCore/Model/Point.hpp"

#include <vector>

namespace laser {

// One polyline of a layer, normalised to the layer box.
struct Contour {
    std::vector<Point> points;
    bool closed = false;

    bool operator==(const Contour&) const = default;
};

} // namespace laser
