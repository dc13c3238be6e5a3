#include "LaserCore/Artwork/Artwork.hpp"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

// A 4000 × 3000 colour JPEG with photograph-like content: smooth shading, edges and sensor noise.
std::filesystem::path photograph()
{
    static const std::filesystem::path path = [] {
        constexpr int columns = 4000;
        constexpr int rows = 3000;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns) * rows * 3);
        std::uint32_t noise = 12345;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                for (int band = 0; band < 3; ++band) {
                    noise = noise * 1664525u + 1013904223u;
                    const double shade = 128 + 60 * std::sin(x / (150.0 + 40 * band)) * std::cos(y / 90.0)
                        + ((x / 400 + y / 300) % 2 ? 30 : -30) + static_cast<double>(noise >> 28) - 8;
                    pixels[(static_cast<std::size_t>(y) * columns + x) * 3 + band]
                        = static_cast<std::uint8_t>(std::clamp(shade, 0.0, 255.0));
                }
        if (VIPS_INIT("ImageImportBench") != 0)
            throw std::runtime_error(vips_error_buffer());
        VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), columns, rows, 3, VIPS_FORMAT_UCHAR);
        void* buffer = nullptr;
        std::size_t length = 0;
        if (!image || vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, nullptr) != 0)
            throw std::runtime_error(vips_error_buffer());
        g_object_unref(image);
        const auto file = std::filesystem::temp_directory_path() / "kestrune-bench-photograph.jpg";
        std::ofstream(file, std::ios::binary).write(static_cast<const char*>(buffer), static_cast<std::streamsize>(length));
        g_free(buffer);
        return file;
    }();
    return path;
}

void importPhotograph(benchmark::State& state)
{
    const std::filesystem::path path = photograph();
    state.counters["file MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    for (auto _ : state) {
        laser::Layer layer = laser::Artwork::image(path);
        benchmark::DoNotOptimize(layer);
    }
}
BENCHMARK(importPhotograph)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
