#pragma once

#include "LaserCore/Model/PixelBuffer.hpp"

#include <cstdint>
#include <vector>

namespace laser {

// An 8-bit grey image: row-major, row 0 at the top, 0 black, 255 white.
// The record accepts any size; consumers test valid() before relying on it. Copies share the
// pixel bytes until one of them writes (see PixelBuffer).
struct Raster {
    static constexpr std::int64_t maxSide = 2048;

    std::int64_t columns = 0;
    std::int64_t rows = 0;
    PixelBuffer pixels;

    bool valid() const;

    // Nearest sample at the centres of the target cells, values 0…1, row-major, top row first.
    // Expects a valid raster and positive sizes; an invalid raster, or sizes whose product no buffer
    // can hold, give an empty list rather than an access out of bounds.
    std::vector<float> resampled(std::int64_t width, std::int64_t height) const;

    bool operator==(const Raster&) const = default;
};

} // namespace laser
