#include "LaserCore/Artwork/Relief.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A 2048 × 1536 grey picture: a textured oval subject in front of a shaded, noisy backdrop.
laser::Raster portrait()
{
    constexpr std::int64_t columns = 2048;
    constexpr std::int64_t rows = 1536;
    laser::Raster raster{columns, rows, std::vector<std::uint8_t>(static_cast<std::size_t>(columns * rows))};
    std::vector<std::uint8_t>& pixels = raster.pixels.mutableBytes();
    std::uint32_t noise = 2024;
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double dx = (x - columns * 0.5) / (columns * 0.25);
            const double dy = (y - rows * 0.55) / (rows * 0.35);
            const bool subject = dx * dx + dy * dy <= 1;
            const double shade = subject ? 70 + 25 * std::sin(x / 23.0) * std::sin(y / 31.0)
                                         : 170 + 40.0 * y / rows + 15 * std::sin(x / 200.0);
            pixels[static_cast<std::size_t>(y * columns + x)]
                = static_cast<std::uint8_t>(std::clamp(shade + static_cast<double>(noise >> 28) - 8, 0.0, 255.0));
        }
    return raster;
}

void foregroundMask(benchmark::State& state)
{
    const laser::Raster source = portrait();
    laser::Raster mask;
    for (auto _ : state) {
        mask = laser::Relief::foregroundMask(source);
        benchmark::DoNotOptimize(mask);
    }
    // The oval covers π × 0.25 × 0.35 ≈ 0.275 of the picture.
    double covered = 0;
    for (std::uint8_t value : mask.pixels)
        covered += value / 255.0;
    state.counters["subject share"] = covered / static_cast<double>(mask.pixels.size());
}
BENCHMARK(foregroundMask)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
