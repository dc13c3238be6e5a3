#pragma once

#include "LaserCore/Model/Layer.hpp"

#include <cstddef>
#include <cstdint>
#include <stop_token>

namespace laser {

// Turns a raster layer into a line layer of closed pixel-edge outlines (no smoothing).
struct ImageTrace {
    static constexpr std::int64_t maxGridSide = 512; // pixels on the longer side of the traced grid
    static constexpr double minThreshold = 0;
    static constexpr double maxThreshold = 255;
    static constexpr std::int64_t minMinimumArea = 1; // grid pixels
    static constexpr std::int64_t maxMinimumArea = 100;
    static constexpr std::size_t maxPoints = 100'000;
    static constexpr std::size_t maxContours = 20'000;
    // Mask values below this exclude a pixel from tone tracing (16 of 255 lets it through).
    static constexpr float minMaskCoverage = 0.0625f;
    static constexpr std::size_t startsPerCancellationCheck = 512;

    // Outlines of the pixels whose tone (after the source's brightness, contrast and inversion)
    // lies below threshold, or with silhouette of the pixels whose mask reaches threshold.
    // minimumArea drops outlines and holes smaller than that many grid pixels. The result keeps
    // the source's box, feed and power. Synchronous; checks stop per grid row and while tracing.
    static Layer layer(const Layer& from, double threshold, std::int64_t minimumArea, bool silhouette,
        std::stop_token stop = {});
};

} // namespace laser
