#include "LaserCore/Planner.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

// A grey gradient of the largest raster on a 25 mm square, scanned at cells per side.
laser::Layer largestRasterLayer(laser::Operation operation, std::int64_t cells)
{
    laser::Raster raster{2048, 2048, std::vector<std::uint8_t>(2048 * 2048)};
    for (std::size_t i = 0; i < raster.pixels.size(); ++i)
        raster.pixels[i] = static_cast<std::uint8_t>((i % 2048 + i / 2048) / 16);
    laser::Layer layer("Фото", 25, 25, {}, raster);
    layer.operation = operation;
    layer.interval = 25.0 / static_cast<double>(cells);
    return layer;
}

// A ring of 200 points hatched at the finest interval: 400 points × 20,000 lines, half the work limit.
laser::Layer finestFillLayer()
{
    laser::Contour outer{{}, true};
    laser::Contour inner{{}, true};
    for (int i = 0; i < 200; ++i) {
        const double t = 2 * std::numbers::pi * i / 200;
        outer.points.push_back({0.5 + 0.5 * std::cos(t), 0.5 + 0.5 * std::sin(t)});
        inner.points.push_back({0.5 + 0.25 * std::cos(t), 0.5 + 0.25 * std::sin(t)});
    }
    laser::Layer layer("Кольцо", 100, 500, {outer, inner});
    layer.operation = laser::Operation::fill;
    layer.interval = 0.025;
    layer.position = {0, 0};
    return layer;
}

laser::Machine largeMachine()
{
    laser::Machine machine;
    machine.width = 1000;
    machine.height = 1000;
    return machine;
}

void rasterPreview(benchmark::State& state)
{
    const laser::Layer layer
        = largestRasterLayer(static_cast<laser::Operation::Value>(state.range(0)), state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Planner::preview(layer, laser::Machine{}));
}
// Grey levels change slowly enough for the largest grid; a dithered row changes power at almost
// every cell, so its grid stays below the move limit.
BENCHMARK(rasterPreview)
    ->Args({laser::Operation::grayscale, 1000})
    ->Args({laser::Operation::dither, 400})
    ->Args({laser::Operation::jarvis, 400})
    ->Unit(benchmark::kMillisecond);

void fillHatching(benchmark::State& state)
{
    laser::Project project;
    project.machine = largeMachine();
    project.layers = {finestFillLayer()};
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Planner::make(project));
}
BENCHMARK(fillHatching)->Unit(benchmark::kMillisecond);

// G-code of a plan at the move limit, as the export writes it.
void gcodeOfLargestPlan(benchmark::State& state)
{
    laser::Layer layer = finestFillLayer();
    layer.passes = 4;
    laser::Project project;
    project.machine = largeMachine();
    project.layers = {layer};
    const laser::Plan plan = laser::Planner::make(project);
    state.counters["moves"] = static_cast<double>(plan.moves.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(plan.gcode());
}
BENCHMARK(gcodeOfLargestPlan)->Unit(benchmark::kMillisecond);

} // namespace
