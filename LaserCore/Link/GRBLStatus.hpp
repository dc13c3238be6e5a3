#pragma once

#include "LaserCore/Model/Point.hpp"

#include <optional>
#include <string_view>

namespace laser {

// One GRBL 1.1 status report, the answer to the real-time byte "?": "<", the state, then fields
// separated by "|", each a name, ":" and comma-separated numbers, and ">", for example
// <Idle|MPos:-140.000,-95.000,0.000|FS:0,0|WCO:-150.000,-100.000,0.000>. GRBL sends either the
// machine or the work position, as its $10 asks; positions are in the unit $13 asks for.
struct GRBLStatus {
    // The state names of GRBL 1.1; a sub-state such as the 0 of "Hold:0" is not kept.
    enum class State { idle, run, hold, jog, alarm, door, check, home, sleep, unknown };

    State state = State::unknown;
    std::optional<Point> machine; // x and y of the first "MPos" field of three finite numbers
    std::optional<Point> work; // x and y of the first "WPos" field of three finite numbers

    // True for a line that starts with "<" and ends with ">".
    static bool isReport(std::string_view line);
    // The state and positions of a report; a line that is no report gives an unknown state and
    // no position.
    static GRBLStatus parse(std::string_view line);

    bool operator==(const GRBLStatus&) const = default;
};

} // namespace laser
