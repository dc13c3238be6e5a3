#include "LaserCore/Artwork/Relief.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A full-size photograph-like raster: smooth shading with a fine texture, so no blur sees flat input.
laser::Raster pattern(unsigned seed)
{
    constexpr std::int64_t side = laser::Raster::maxSide;
    laser::Raster raster{side, side, std::vector<std::uint8_t>(side * side)};
    std::vector<std::uint8_t>& pixels = raster.pixels.mutableBytes();
    std::uint32_t state = seed;
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            pixels[static_cast<std::size_t>(y * side + x)]
                = static_cast<std::uint8_t>((x + y) / 16 + (state >> 28));
        }
    return raster;
}

} // namespace

// The planner renders every relief layer on each plan rebuild: a full-size source with depth and mask.
static void reliefRenderFullSize(benchmark::State& state)
{
    const laser::Raster source = pattern(1);
    const laser::Raster depth = pattern(2);
    laser::Raster mask = pattern(3);
    std::vector<std::uint8_t>& masked = mask.pixels.mutableBytes();
    std::fill(masked.begin(), masked.begin() + static_cast<std::ptrdiff_t>(masked.size() / 4), 0);
    const laser::ReliefOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Relief::render(source, depth, mask, options));
}
BENCHMARK(reliefRenderFullSize)->Unit(benchmark::kMillisecond);
