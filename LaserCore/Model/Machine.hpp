#pragma once

#include "LaserCore/Model/LaserModel.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace laser {

// The machine profile. The record accepts any values; the planner, the controller link and the
// advisor check the ranges they need.
struct Machine {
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

    bool operator==(const Machine&) const = default;
};

} // namespace laser
