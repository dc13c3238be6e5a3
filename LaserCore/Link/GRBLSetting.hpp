#pragma once

#include <map>
#include <optional>

namespace laser {

// The GRBL 1.1 settings the controller link relies on, by their "$$" numbers, and look-ups in the
// settings a "$$" reply gives (setting number to value, as in ControllerReport::settings).
struct GRBLSetting {
    using Map = std::map<int, double>;

    static constexpr int reportInches = 13; // 1: positions and offsets are reported in inches
    static constexpr int softLimits = 20; // 1: moves beyond the travel are refused
    static constexpr int homingCycle = 22; // 1: "$H" homes against the limit switches
    static constexpr int maxSpindleSpeed = 30; // the S value of full laser power
    static constexpr int minSpindleSpeed = 31; // the S value of the lowest laser power
    static constexpr int laserMode = 32; // 1: laser mode, the beam follows the motion
    static constexpr int maxRateX = 110; // mm/min
    static constexpr int maxRateY = 111; // mm/min
    static constexpr int maxTravelX = 130; // mm; machine x runs from −$130 to 0 after homing
    static constexpr int maxTravelY = 131; // mm; machine y runs from −$131 to 0 after homing

    // The value of one setting, when the controller reported it.
    static std::optional<double> value(const Map& settings, int number);
    // True when the setting is present and equal to `expected`.
    static bool is(const Map& settings, int number, double expected);
};

} // namespace laser
