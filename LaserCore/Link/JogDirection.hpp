#pragma once

#include "LaserCore/Model/Point.hpp"

#include <array>
#include <string_view>

namespace laser {

// The eight jog directions: the outer cells of a 3 × 3 grid read row by row from the top.
class JogDirection {
public:
    enum Value { northwest, north, northeast, west, east, southwest, south, southeast };

    constexpr JogDirection(Value value) : value_(value) { }
    constexpr operator Value() const { return value_; }

    static const std::array<JogDirection, 8> allCases;

    std::string_view arrow() const;
    std::string_view title() const;

    // Displacement of one jog of the given length (mm); diagonals move step in total.
    Point offset(double step) const;

private:
    Value value_;
};

} // namespace laser
