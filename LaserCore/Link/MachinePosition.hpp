#pragma once

#include "LaserCore/Model/Point.hpp"

namespace laser {

// Where the carriage is, as read back after a manual action (mm).
struct MachinePosition {
    Point machine;
    Point work; // relative to the G54 work zero

    bool operator==(const MachinePosition&) const = default;
};

} // namespace laser
