#pragma once

#include "LaserCore/Base/Range.hpp"
#include "LaserCore/Model/LaserModel.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace laser {

// The machine profile. The record accepts any values; the planner, the controller link and the
// advisor check the ranges they need.
struct Machine {
    // The profile the planner accepts; a controller's report is copied into it only within these.
    static constexpr Range<double> sideRange{1, 5000}; // mm, width and height
    static constexpr Range<double> maxFeedRange{1, 50000}; // mm/min
    static constexpr Range<std::int64_t> maxPWMRange{1, 65535};
    // Optical power a controller may report, a laser run needs and the advisor accepts, W.
    static constexpr Range<double> wattsRange{0.1, 1000};

    double width = 300; // working area along x, mm
    double height = 200; // working area along y, mm
    double maxFeed = 3000; // mm/min
    std::int64_t maxPWM = 1000; // S value of full laser power
    std::optional<LaserModel> laser;
    std::optional<std::string> customModel;
    std::optional<double> customWatts; // optical power, W; overrides the catalogue
    std::optional<std::string> material;
    std::optional<double> thickness; // mm

    // Empty without a model; the trimmed custom name for custom; else the catalogue title.
    std::string modelName() const;
    // customWatts when given, else the catalogue's nominal power.
    std::optional<double> ratedWatts() const;
    // The S value of a power in percent of maxPWM: percent / 100 × maxPWM rounded half away from
    // zero. Meant for a power within Layer::powerRange and a maxPWM within maxPWMRange.
    std::int64_t pwm(double percent) const;

    bool operator==(const Machine&) const = default;
};

} // namespace laser
