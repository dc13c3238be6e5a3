#pragma once

#include "LaserCore/Model/Raster.hpp"
#include "LaserCore/Model/ReliefOptions.hpp"

#include <optional>
#include <stop_token>

namespace laser {

// Depth-map relief rendering and the automatic foreground mask.
struct Relief {
    // A shaded relief of the source at a working size of at most 1024 pixels on the longer side.
    static Raster render(const Raster& source, const std::optional<Raster>& depth,
        const std::optional<Raster>& mask, const ReliefOptions& options);

    // The subject's coverage at the source's size: 255 subject, 0 background, soft at the edge.
    // Slow (seconds on a large image): callers run it off the GUI thread. A stop requested
    // through `stop` is seen between the steps of the cut and ends it with Cancelled.
    static Raster foregroundMask(const Raster& source, std::stop_token stop = {});
};

} // namespace laser
