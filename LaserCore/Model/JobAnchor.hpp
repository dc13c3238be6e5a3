#pragma once

#include "LaserCore/Model/Point.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace laser {

// Which point of the job's bounding box is placed at the work zero. A 3 × 3 grid read row by
// row from the bottom; stored in the project file as its integer raw value.
class JobAnchor {
public:
    enum Value : std::int64_t { bottomLeft, bottom, bottomRight, left, center, right, topLeft, top, topRight };

    constexpr JobAnchor(Value value) : value_(value) { }
    constexpr operator Value() const { return value_; }

    static std::optional<JobAnchor> fromRawValue(std::int64_t raw);
    static const std::array<JobAnchor, 9> allCases;

    std::int64_t rawValue() const { return value_; }
    std::string_view title() const;

    // The anchor's point of the box min…max (the box need not be ordered).
    Point point(Point min, Point max) const;

private:
    Value value_;
};

} // namespace laser
