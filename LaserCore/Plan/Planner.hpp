#pragma once

#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Machine.hpp"
#include "LaserCore/Plan/Move.hpp"
#include "LaserCore/Plan/Plan.hpp"
#include "LaserCore/Model/Project.hpp"
#include "LaserCore/Model/Raster.hpp"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace laser {

// Turns layers into moves. Synchronous and pure: callers run it on a background task and may
// stop it through the token, answered per layer and every 32 scan lines with Cancelled.
// Failures throw LaserError (or the relief renderer's own error); no partial plan is returned.
struct Planner {
    // The profile and layer ranges are the model's (Machine, Layer); these are the planner's own.
    static constexpr double minContrast = 0.1;
    static constexpr double maxContrast = 5;
    static constexpr std::size_t maxContours = 20'000; // per layer
    static constexpr std::size_t maxPoints = 100'000; // per layer, all contours together
    static constexpr double maxFillLines = 40'000; // per layer
    static constexpr double maxFillWork = 8'000'000; // points × scan lines of one layer
    static constexpr double maxRasterCells = 1'000'000; // grid cells of one raster layer
    static constexpr std::int64_t maxPreviewSide = 2048; // pixels of the engraving preview
    static constexpr std::int64_t cancellationStride = 32; // scan lines between stop tests

    // The plan of every enabled layer, in project order; never carries an engraving preview.
    // It reads the project's layers and of its machine profile only what plannedProfile() keeps.
    static Plan make(const Project& project, std::stop_token stop = {});
    // The part of a profile the planner reads: the working area, maxFeed and maxPWM. The laser's
    // model and power, the material and its thickness keep their defaults; no plan depends on them.
    static Machine plannedProfile(const Machine& machine);
    // One layer alone, enabled and moved to the origin, with the engraving preview of a raster layer.
    static Plan preview(const Layer& layer, const Machine& machine, std::stop_token stop = {});

private:
    static Plan compile(const Project& project, bool includeEngravingRaster, const std::stop_token& stop);
    static void validate(const Layer& layer, const Machine& machine);
    static void fill(const Layer& layer, std::int64_t pwm, std::vector<Move>& moves, const std::stop_token& stop);
    // Appends the row scans of a raster layer; returns its predicted burn when includePreview is set.
    static std::optional<Raster> raster(const Layer& layer, std::int64_t pwm, std::int64_t maxPWM,
        bool includePreview, std::vector<Move>& moves, const std::stop_token& stop);
};

} // namespace laser
