/*
 * Benchmarks Relief::foregroundMask on a fixed 2048 × 1536 grey portrait. One case times whole
 * masks and reports the mask's mean coverage. The other measures how long a stop, requested from
 * another thread after a delay, takes to end the work. The same seed always gives the same pixels,
 * so runs compare.
 */
#include "LaserCore/Artwork/Relief.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <stop_token>
#include <thread>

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
            // Linear congruential step; its top four bits minus 8 add grain from -8 to 7.
            noise = noise * 1664525u + 1013904223u;
            const double dx = (x - columns * 0.5) / (columns * 0.25);
            const double dy = (y - rows * 0.55) / (rows * 0.35);
            // Ellipse centred at (1024, 844.8) with half-axes of 512 columns and 537.6 rows.
            const bool subject = dx * dx + dy * dy <= 1;
            // The subject stays near 45 to 95, darker than the backdrop's roughly 155 to 225.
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
    // Each value counts as its share of 255, so partly masked pixels count partly.
    for (std::uint8_t value : mask.pixels)
        covered += value / 255.0;
    state.counters["subject share"] = covered / static_cast<double>(mask.pixels.size());
}
BENCHMARK(foregroundMask)->Unit(benchmark::kMillisecond)->UseRealTime();

// From a stop requested by another thread, the given milliseconds into the work, to the mask's
// end: how long quitting or a new request waits for it.
void foregroundMaskStop(benchmark::State& state)
{
    const laser::Raster source = portrait();
    const auto delay = std::chrono::milliseconds(state.range(0));
    double longest = 0;
    for (auto _ : state) {
        std::stop_source stop;
        // Returns true only when the mask ends by throwing Cancelled.
        auto masking = std::async(std::launch::async, [&] {
            try {
                laser::Relief::foregroundMask(source, stop.get_token());
            } catch (const laser::Cancelled&) {
                return true;
            }
            return false;
        });
        std::this_thread::sleep_for(delay);
        // Timing starts at the request, so the sleep before it is not counted.
        const auto asked = std::chrono::steady_clock::now();
        stop.request_stop();
        // Blocks until the masking thread has ended.
        const bool cancelled = masking.get();
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - asked;
        // With UseManualTime, the reported time is only this wait.
        state.SetIterationTime(waited.count());
        longest = std::max(longest, waited.count() * 1000);
        // A mask that finished first measured no stop, so the case is marked failed.
        if (!cancelled)
            state.SkipWithError("the mask was done before the stop");
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(foregroundMaskStop)->ArgName("after_ms")->Arg(0)->Arg(20)->Arg(60)->Arg(150)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
