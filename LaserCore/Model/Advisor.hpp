#pragma once

#include "LaserCore/Model/Calibration.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Project.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace laser {

// Turns the user's successful material tests into power recommendations. Pure functions; any thread.
// The rated power, passes and interval it accepts are the model's ranges (Machine::wattsRange,
// Layer::passesRange, Layer::intervalRange).
struct Advisor {
    static constexpr double minThickness = 0.01; // mm
    static constexpr double maxThickness = 100;
    static constexpr double minFeed = 1; // mm/min; the upper end is the machine's maxFeed
    static constexpr double minPower = 0.01; // percent
    static constexpr double maxPower = 100;

    // Rasters above this many bytes are sampled at a stride rather than byte by byte.
    static constexpr std::size_t darknessSamples = 4096;

    // Matching tolerances of a saved test. They are decimal quantities: compared with
    // decimalSlack on the side that keeps 3.0 vs 3.05 mm apart and 0.5 vs 0.65 together,
    // whatever binary doubles make of the differences.
    static constexpr double thicknessTolerance = 0.05; // mm, strictly below
    static constexpr double intervalTolerance = 0.001; // mm, strictly below
    static constexpr double darknessTolerance = 0.15; // at most
    static constexpr double decimalSlack = 1e-9;

    // A saved test of the machine profile and this layer; refuses an incomplete description.
    static Calibration sample(const Project& project, const Layer& layer);

    // The share of the layer's area that burns, 0…1: 1 for line and fill, the mean coverage
    // of the raster's tones otherwise; none for a raster operation without pixels.
    static std::optional<double> darkness(const Layer& layer);

    // The saved test of the same laser, material, thickness, operation and interval whose
    // darkness is nearest the layer's (the earlier one on a tie); none when nothing matches.
    static std::optional<Calibration> recommend(const Project& project, const Layer& layer);
};

} // namespace laser
