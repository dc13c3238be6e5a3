#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Project.hpp"

#include <benchmark/benchmark.h>

// Project copies travel into every background task; a copy with a full-size raster must stay cheap.
static void projectCopyWithLargeRaster(benchmark::State& state)
{
    laser::Project project;
    laser::Raster raster{2048, 2048, std::vector<std::uint8_t>(2048 * 2048, 128)};
    project.layers.push_back(laser::Layer("Фото", 50, 50, {}, raster));
    for (auto _ : state) {
        laser::Project copy = project;
        benchmark::DoNotOptimize(copy == project);
    }
}
BENCHMARK(projectCopyWithLargeRaster);
