#include "LaserCore/Model/Raster.hpp"

#include <algorithm>
#include <array>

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
    if (width <= 0 || height <= 0 || !valid())
        return {};
    // A product that does not fit would wrap to a small buffer. Once the values are allocated the
    // sizes are bounded by real memory, so the index arithmetic below cannot overflow either.
    const auto maxValues = static_cast<std::int64_t>(std::vector<float>().max_size());
    if (height > maxValues / width)
        return {};
    std::vector<float> values(static_cast<std::size_t>(width * height));

    // Every row samples the same columns, and every sample is one of 256 values.
    std::vector<std::int64_t> sourceColumns(static_cast<std::size_t>(width));
    for (std::int64_t x = 0; x < width; ++x)
        sourceColumns[static_cast<std::size_t>(x)] = std::min((2 * x + 1) * columns / (2 * width), columns - 1);
    std::array<float, 256> unit;
    for (std::size_t byte = 0; byte < unit.size(); ++byte)
        unit[byte] = static_cast<float>(byte) / 255.0f;

    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t sy = std::min((2 * y + 1) * rows / (2 * height), rows - 1);
        const std::uint8_t* source = pixels.data() + sy * columns;
        float* out = values.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x)
            out[x] = unit[source[sourceColumns[static_cast<std::size_t>(x)]]];
    }
    return values;
}

} // namespace laser
