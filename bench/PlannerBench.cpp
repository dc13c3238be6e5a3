#include "LaserCore/Plan/Planner.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

laser::Machine largeMachine()
{
    laser::Machine machine;
    machine.width = 1000;
    machine.height = 1000;
    return machine;
}

laser::Project projectOf(laser::Layer layer)
{
    laser::Project project;
    project.machine = largeMachine();
    project.layers = {std::move(layer)};
    return project;
}

// A ring of 200 points hatched at the finest interval: 400 points × 20,000 lines, exactly the
// fill work limit.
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

// 12,500 small closed squares (50,000 points, 62,500 moves) cut four times: exactly the move limit.
laser::Layer largestLineLayer()
{
    std::vector<laser::Contour> squares;
    squares.reserve(12'500);
    for (int row = 0; row < 100; ++row)
        for (int column = 0; column < 125; ++column) {
            const double x = column / 125.0;
            const double y = row / 100.0;
            squares.push_back({{{x, y}, {x + 0.004, y}, {x + 0.004, y + 0.005}, {x, y + 0.005}}, true});
        }
    laser::Layer layer("Сетка", 500, 400, std::move(squares));
    layer.position = {0, 0};
    layer.passes = 4;
    return layer;
}

// The largest raster, scanned at the cell limit (1000 × 1000 cells of 0.025 mm). A black ring on
// white and a grey ramp across the lower sixth: long runs in most rows, busy rows in the ramp, so
// even a dithered scan stays inside the move limit.
laser::Layer largestRasterLayer(laser::Operation operation)
{
    constexpr std::int64_t side = 2048;
    laser::Raster raster{side, side, std::vector<std::uint8_t>(side * side, 255)};
    std::vector<std::uint8_t>& pixels = raster.pixels.mutableBytes();
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x) {
            const double radius = std::hypot(static_cast<double>(x - 1024), static_cast<double>(y - 900));
            std::uint8_t& pixel = pixels[static_cast<std::size_t>(y * side + x)];
            if (y >= 1700)
                pixel = static_cast<std::uint8_t>(x / 8);
            else if (radius >= 300 && radius <= 600)
                pixel = 0;
        }
    laser::Layer layer("Фото", 25, 25, {}, raster);
    layer.operation = operation;
    layer.interval = 0.025;
    layer.position = {0, 0};
    return layer;
}

void fillAtWorkLimit(benchmark::State& state)
{
    const laser::Project project = projectOf(finestFillLayer());
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Planner::make(project));
}
BENCHMARK(fillAtWorkLimit)->Unit(benchmark::kMillisecond);

void lineLayerAtMoveLimit(benchmark::State& state)
{
    const laser::Project project = projectOf(largestLineLayer());
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Planner::make(project));
    state.counters["moves"] = static_cast<double>(laser::Planner::make(project).moves.size());
}
BENCHMARK(lineLayerAtMoveLimit)->Unit(benchmark::kMillisecond);

// The text of a plan at the move limit, as the export writes it and the job run streams it.
void gcodeAtMoveLimit(benchmark::State& state)
{
    const laser::Plan plan = laser::Planner::make(projectOf(largestLineLayer()));
    for (auto _ : state)
        benchmark::DoNotOptimize(plan.gcode());
    state.counters["bytes"] = static_cast<double>(plan.gcode().size());
}
BENCHMARK(gcodeAtMoveLimit)->Unit(benchmark::kMillisecond);

void commandBlocksAtMoveLimit(benchmark::State& state)
{
    const laser::Plan plan = laser::Planner::make(projectOf(largestLineLayer()));
    for (auto _ : state)
        benchmark::DoNotOptimize(plan.commandBlocks());
}
BENCHMARK(commandBlocksAtMoveLimit)->Unit(benchmark::kMillisecond);

// Planning, anchoring and writing out the largest job, as the store and the export do in turn.
void planAndGCodeAtMoveLimit(benchmark::State& state)
{
    const laser::Project project = projectOf(largestLineLayer());
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Planner::make(project).positioned(laser::JobAnchor::center).gcode());
}
BENCHMARK(planAndGCodeAtMoveLimit)->Unit(benchmark::kMillisecond);

// Planner::make of one raster layer at the cell limit.
void rasterLayerAtCellLimit(benchmark::State& state)
{
    const laser::Project project = projectOf(largestRasterLayer(static_cast<laser::Operation::Value>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Planner::make(project));
    state.counters["moves"] = static_cast<double>(laser::Planner::make(project).moves.size());
}

// Planner::preview of the same layer: the scan plus the engraving preview raster.
void rasterPreviewAtCellLimit(benchmark::State& state)
{
    const laser::Layer layer = largestRasterLayer(static_cast<laser::Operation::Value>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Planner::preview(layer, largeMachine()));
}

void rasterOperations(benchmark::internal::Benchmark* benchmark)
{
    for (laser::Operation operation : {laser::Operation::dither, laser::Operation::atkinson, laser::Operation::stucki,
             laser::Operation::jarvis, laser::Operation::grayscale, laser::Operation::bayer})
        benchmark->Arg(operation);
    benchmark->Unit(benchmark::kMillisecond);
}
BENCHMARK(rasterLayerAtCellLimit)->Apply(rasterOperations);
BENCHMARK(rasterPreviewAtCellLimit)->Apply(rasterOperations);

} // namespace
