/*
 * Times ImageTrace::layer on a fixed 2048 × 2048 grey layer at threshold 128. It reports the
 * contour and point counts of the last trace. detailedPicture adds grain from a fixed-seed
 * generator to two interfering waves, so every run traces the same pixels.
 */
#include "LaserCore/Artwork/ImageTrace.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A 2048 × 2048 picture with photo-like detail: interfering waves that break into thousands of
// blobs and holes at the 512-pixel grid, with grain from a fixed generator so runs repeat.
laser::Layer detailedPicture()
{
    constexpr std::int64_t side = 2048;
    laser::Raster raster{side, side, std::vector<std::uint8_t>(side * side)};
    std::vector<std::uint8_t>& pixels = raster.pixels.mutableBytes();
    std::uint32_t state = 12345;
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top eight bits, scaled to grain from -20 to 20.
            const double grain = static_cast<double>(state >> 24) / 255.0 * 40 - 20;
            const double wave = 60 * std::sin(static_cast<double>(x) * 0.05 + 3 * std::sin(static_cast<double>(y) * 0.011))
                + 60 * std::cos(static_cast<double>(y) * 0.043 + 2 * std::sin(static_cast<double>(x) * 0.007));
            // Centred on 127.5, so waves of up to ±120 cross the threshold 128 again and again.
            pixels[static_cast<std::size_t>(y * side + x)] = static_cast<std::uint8_t>(std::clamp(127.5 + wave + grain, 0.0, 255.0));
        }
    return laser::Layer("Фото", 100, 100, {}, std::move(raster));
}

} // namespace

static void traceDetailedPicture(benchmark::State& state)
{
    const laser::Layer source = detailedPicture();
    std::size_t contours = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        const laser::Layer traced = laser::ImageTrace::layer(source, 128, 1, false);
        contours = traced.contours.size();
        // Reset on each iteration, so the counters hold one trace and not a sum.
        points = 0;
        for (const laser::Contour& contour : traced.contours)
            points += contour.points.size();
        benchmark::DoNotOptimize(traced);
    }
    state.counters["contours"] = static_cast<double>(contours);
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(traceDetailedPicture)->Unit(benchmark::kMillisecond);
