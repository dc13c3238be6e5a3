/*
 * Backs JogDirection with a table indexed by its enum value, so the rows must stay in the order of
 * the Value enumerators: arrow, title and offset each read the row of value_.
 */
#include "LaserCore/Link/JogDirection.hpp"

namespace laser {

namespace {

struct DirectionInfo {
    std::string_view arrow;
    std::string_view title;
    double x;
    double y;
};

constexpr std::array<DirectionInfo, 8> directions{{
    {"↖", "Вверх и влево", -1, 1},
    {"↑", "Вверх (+Y)", 0, 1},
    {"↗", "Вверх и вправо", 1, 1},
    {"←", "Влево (−X)", -1, 0},
    {"→", "Вправо (+X)", 1, 0},
    {"↙", "Вниз и влево", -1, -1},
    {"↓", "Вниз (−Y)", 0, -1},
    {"↘", "Вниз и вправо", 1, -1},
}};

constexpr double squareRootOfTwo = 1.4142135623730951;

} // namespace

const std::array<JogDirection, 8> JogDirection::allCases{
    northwest, north, northeast, west, east, southwest, south, southeast};

std::string_view JogDirection::arrow() const { return directions[value_].arrow; }

std::string_view JogDirection::title() const { return directions[value_].title; }

Point JogDirection::offset(double step) const
{
    const DirectionInfo& unit = directions[value_];
    // Diagonal rows have ±1 on both axes, so each component is scaled by step/√2 to keep the total
    // move at step: step 10 gives about 7.071 on x and on y.
    const double length = unit.x != 0 && unit.y != 0 ? step / squareRootOfTwo : step;
    return {unit.x * length, unit.y * length};
}

} // namespace laser
