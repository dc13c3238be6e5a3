/*
 * Checks that a raster's sides are in range and match its pixel count, and resamples its bytes by
 * nearest neighbour into a row-major grid of floats from 0 to 1.
 */
#include "LaserCore/Raster.hpp"

#include <algorithm>

namespace laser {

bool Raster::valid() const
{
    // Ranges first: the product of unchecked sizes could overflow.
    if (columns < 1 || columns > maxSide || rows < 1 || rows > maxSide)
        return false;
    return pixels.size() == static_cast<std::size_t>(columns * rows);
}

std::vector<float> Raster::resampled(std::int64_t width, std::int64_t height) const
{
    // A non-positive size or an invalid raster yields an empty vector.
    if (width <= 0 || height <= 0 || !valid())
        return {};
    std::vector<float> values(static_cast<std::size_t>(width * height));
    for (std::int64_t y = 0; y < height; ++y) {
        // Each target cell samples the source pixel under its centre: rows 4 into height 2 picks
        // source rows 1 and 3, and the min keeps the index inside the raster.
        const std::int64_t sy = std::min((2 * y + 1) * rows / (2 * height), rows - 1);
        for (std::int64_t x = 0; x < width; ++x) {
            const std::int64_t sx = std::min((2 * x + 1) * columns / (2 * width), columns - 1);
            values[static_cast<std::size_t>(y * width + x)] = static_cast<float>(pixels[static_cast<std::size_t>(sy * columns + sx)]) / 255.0f;
        }
    }
    return values;
}

} // namespace laser
