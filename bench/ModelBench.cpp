#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Project.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Six full-size rasters: a photograph with depth and mask on a relief layer, three more photographs.
laser::Project largeProject()
{
    constexpr std::int64_t side = laser::Raster::maxSide;
    const auto raster = [](std::uint8_t seed) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 31 + seed);
        return laser::Raster{side, side, std::move(pixels)};
    };
    laser::Project project;
    laser::Layer relief("Рельеф", 50, 50, {}, raster(1));
    relief.relief = laser::ReliefOptions();
    relief.depth = raster(2);
    relief.mask = raster(3);
    project.layers.push_back(std::move(relief));
    for (std::uint8_t seed = 4; seed <= 6; ++seed)
        project.layers.push_back(laser::Layer("Фото", 50, 50, {}, raster(seed)));
    return project;
}

} // namespace

// Every background plan gets its own copy of the project.
static void projectCopy(benchmark::State& state)
{
    const laser::Project project = largeProject();
    for (auto _ : state) {
        laser::Project copy = project;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(projectCopy)->Unit(benchmark::kMicrosecond);

// Every result is applied only while the project it was made from is still the current one.
static void projectCompareCopies(benchmark::State& state)
{
    const laser::Project project = largeProject();
    const laser::Project copy = project;
    for (auto _ : state)
        benchmark::DoNotOptimize(copy == project);
}
BENCHMARK(projectCompareCopies)->Unit(benchmark::kMicrosecond);

// The usual edit between two results: one setting of one layer.
static void projectCompareAfterPowerEdit(benchmark::State& state)
{
    const laser::Project project = largeProject();
    laser::Project edited = project;
    edited.layers.back().power += 5;
    for (auto _ : state)
        benchmark::DoNotOptimize(edited == project);
}
BENCHMARK(projectCompareAfterPowerEdit)->Unit(benchmark::kMicrosecond);
