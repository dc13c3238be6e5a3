#pragma once

#include "LaserCore/Model/Point.hpp"

#include <cstdint>
#include <optional>

namespace laser {

// One step of the laser head.
struct Move {
    Point point; // target, mm: machine coordinates before anchoring, work coordinates after
    std::optional<double> feed; // mm/min; none is a rapid travel
    std::int64_t pwm = 0; // spindle S value; 0 is off

    Move() = default;
    Move(Point point, std::optional<double> feed, std::int64_t pwm)
        : point(point)
        , feed(feed)
        , pwm(pwm)
    {
    }

    bool operator==(const Move&) const = default;
};

} // namespace laser
