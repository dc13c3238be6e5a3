/*
 * Wraps the four manual commands in one variant, so a caller passes a single value and dispatches
 * on its alternative. The static makers build each case; only Jog carries data, a direction with
 * its step in mm and feed in mm/min.
 */
#pragma once

#include "LaserCore/Link/JogDirection.hpp"

#include <variant>

namespace laser {

// One manual machine command.
struct MachineAction {
    struct Jog {
        JogDirection direction;
        double step; // mm
        double feed; // mm/min
    };
    struct Home { };
    struct GoToOrigin { };
    struct SetOrigin { };

    std::variant<Jog, Home, GoToOrigin, SetOrigin> value;

    static MachineAction jog(JogDirection direction, double step, double feed) { return {Jog{direction, step, feed}}; }
    static MachineAction home() { return {Home{}}; }
    static MachineAction goToOrigin() { return {GoToOrigin{}}; }
    static MachineAction setOrigin() { return {SetOrigin{}}; }
};

} // namespace laser
