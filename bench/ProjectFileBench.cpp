#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/Project.hpp"
#include "LaserCore/Model/ProjectFile.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

// Projects near the 32 MiB cap, of the two kinds that fill it: full-size rasters, or long
// contours. Run one benchmark at a time under /usr/bin/time -v to read its peak memory.
namespace {

constexpr int rasterLayers = 5; // 2048 × 2048 rasters of noise: about 28.4 MB of text
constexpr int contourLayers = 8; // 80,000 random points each: about 31 MB of text
constexpr std::int64_t side = 2048;

laser::Layer rasterLayer(std::mt19937_64& random)
{
    laser::Raster raster{side, side, std::vector<std::uint8_t>(side * side)};
    for (auto& pixel : raster.pixels.mutableBytes())
        pixel = static_cast<std::uint8_t>(random());
    return laser::Layer("Фото", 100, 100, {}, std::move(raster));
}

laser::Layer contourLayer(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    laser::Contour contour{{}, true};
    for (int index = 0; index < 80'000; ++index)
        contour.points.push_back({unit(random), unit(random)});
    return laser::Layer("Контур", 100, 100, {contour});
}

using LayerMaker = std::function<laser::Layer(std::mt19937_64&)>;

class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void report(benchmark::State& state, const std::filesystem::path& path)
{
    const auto size = std::filesystem::file_size(path);
    state.counters["fileMiB"] = double(size) / (1 << 20);
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}

// Saving holds the whole project, as the application does.
void save(benchmark::State& state, int layers, const LayerMaker& make)
{
    std::mt19937_64 random(1);
    laser::Project project;
    for (int index = 0; index < layers; ++index)
        project.layers.push_back(make(random));
    const Folder folder;
    const auto path = folder / "big.kslaser";
    for (auto _ : state)
        project.save(path);
    report(state, path);
}

// Loads the file once an iteration; the refused kinds are measured too.
void loadEach(benchmark::State& state, const std::filesystem::path& path)
{
    for (auto _ : state) {
        try {
            laser::Project project = laser::Project::load(path);
            benchmark::DoNotOptimize(project);
        } catch (const laser::LaserError&) {
        }
    }
    report(state, path);
}

// The file is put together one layer at a time, so that the peak memory of this benchmark is
// that of loading.
void load(benchmark::State& state, int layers, const LayerMaker& make)
{
    const Folder folder;
    const auto path = folder / "big.kslaser";
    {
        std::mt19937_64 random(1);
        std::ofstream file(path, std::ios::binary);
        const std::string head = "{\"layers\":[";
        file << head;
        for (int index = 0; index < layers; ++index) {
            laser::Project single;
            single.layers.push_back(make(random));
            const std::string text = laser::ProjectFile::encode(single);
            const std::size_t end = text.rfind("],\"machine\"");
            file << (index > 0 ? "," : "") << std::string_view(text).substr(head.size(), end - head.size());
        }
        file << "],\"machine\":{\"height\":200,\"maxFeed\":3000,\"maxPWM\":1000,\"width\":300},\"version\":1}";
    }
    loadEach(state, path);
}

// One text of nearly the whole cap under a key no record declares: skipped, not read.
void loadUnknownText(benchmark::State& state)
{
    const Folder folder;
    const auto path = folder / "unknown.kslaser";
    const std::string project = R"("layers":[],"machine":{"height":200,"maxFeed":3000,"maxPWM":1000,"width":300},"version":1})";
    const std::string head = R"({"note":")";
    std::ofstream(path, std::ios::binary)
        << head << std::string(static_cast<std::size_t>(laser::Project::maxFileBytes) - head.size() - 2 - project.size(), 'n') << "\"," << project;
    loadEach(state, path);
}

// A file one byte over the cap: refused by its size.
void loadOverTheCap(benchmark::State& state)
{
    const Folder folder;
    const auto path = folder / "over.kslaser";
    std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(laser::Project::maxFileBytes) + 1, ' ');
    loadEach(state, path);
}

BENCHMARK_CAPTURE(save, rasters, rasterLayers, rasterLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(load, rasters, rasterLayers, rasterLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, contours, contourLayers, contourLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(load, contours, contourLayers, contourLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadUnknownText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadOverTheCap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
