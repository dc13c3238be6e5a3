#include "LaserCore/Artwork/Relief.hpp"

namespace laser {

// Stand-in until the depth-map renderer lands, so that the planner links: the source passes
// through unshaded. The renderer's own Relief.cpp replaces this file whole.
Raster Relief::render(const Raster& source, const std::optional<Raster>&, const std::optional<Raster>&,
    const ReliefOptions&)
{
    return source;
}

} // namespace laser
