#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/ImageDecoder.hpp"
#include "LaserCore/Base/BoundedRead.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include "KestruneLaser/Support/ProcessMemory.hpp"
#include "Support/CraftedImages.hpp"
#include "Support/HeifFiles.hpp"
#include "Support/HostileImages.hpp"
#include "Support/ImageFiles.hpp"
#include "Support/TestData.hpp"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Importing a photograph, the heaviest legal picture, and files whose structure asks much of a
// decoder, as the studio imports them: decoded by the helper program beside this one. Each file
// is made once and kept in the temporary folder as kestrune-bench-<name>. The counters give the
// helper's processor time and peak memory (of the last run) and this process's peak.
namespace {

namespace files = laser::test;

// Encoded by libvips from interleaved samples.
std::string encoded(const std::vector<std::uint8_t>& samples, int columns, int rows, int bands, VipsBandFormat format,
    VipsInterpretation interpretation, const char* suffix)
{
    if (VIPS_INIT("ImageImportBench") != 0)
        throw std::runtime_error(vips_error_buffer());
    VipsImage* image = vips_image_new_from_memory(samples.data(), samples.size(), columns, rows, bands, format);
    VipsImage* tagged = nullptr;
    if (!image || vips_copy(image, &tagged, "interpretation", interpretation, nullptr) != 0)
        throw std::runtime_error(vips_error_buffer());
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_image_write_to_buffer(tagged, suffix, &buffer, &length, nullptr) != 0)
        throw std::runtime_error(vips_error_buffer());
    g_object_unref(tagged);
    g_object_unref(image);
    std::string file(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return file;
}

// A 4000 × 3000 colour JPEG with photograph-like content: smooth shading, edges and sensor noise.
std::string photograph()
{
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
    return encoded(pixels, columns, rows, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, ".jpg[Q=90]");
}

// The largest picture a PNG may hold to be imported: 5792 × 5792 16-bit RGBA (just under the
// streamed-decoding cap), smooth enough to fit the file-size cap.
std::string largestPng()
{
    constexpr int side = 5792;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(side) * side * 4 * 2);
    auto* sixteen = reinterpret_cast<std::uint16_t*>(samples.data());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint16_t* pixel = sixteen + (static_cast<std::size_t>(y) * side + x) * 4;
            const auto shade = static_cast<std::uint16_t>(32768 + 30000 * std::sin(x / 300.0) * std::cos(y / 200.0));
            pixel[0] = static_cast<std::uint16_t>(shade & 0xff00);
            pixel[1] = static_cast<std::uint16_t>(x * 11);
            pixel[2] = static_cast<std::uint16_t>(y * 11);
            pixel[3] = static_cast<std::uint16_t>((x / 64 + y / 64) % 2 ? 65535 : 40000);
        }
    return encoded(samples, side, side, 4, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16, ".png[filter=all]");
}

std::string smallPng()
{
    return files::encodedImage(files::TestImage::filled(64, 64, {90, 120, 150}), ".png");
}

// Ten compressed text chunks of 2 GB each.
std::string pngTextBombs()
{
    const std::string text = files::pngChunk("zTXt", std::string("Comment\0\0", 9) + files::zeroStream(std::uint64_t{2} << 30));
    std::string chunks;
    for (int i = 0; i < 10; ++i)
        chunks += text;
    return files::withChunksAfterHeader(smallPng(), chunks);
}

std::string pngEmptyChunks(std::size_t count)
{
    const std::string chunk = files::pngChunk("prIv", "");
    std::string chunks;
    chunks.reserve(count * chunk.size());
    for (std::size_t i = 0; i < count; ++i)
        chunks += chunk;
    return files::withChunksAfterHeader(smallPng(), chunks);
}

using Maker = std::function<std::string()>;

// Well above the helper's start-up on a busy machine (a few tenths of a second).
constexpr std::chrono::seconds userChoosingAFile{1};

std::filesystem::path kept(const std::string& name, const Maker& make)
{
    const auto path = std::filesystem::temp_directory_path() / ("kestrune-bench-" + name);
    if (!std::filesystem::exists(path)) {
        const std::string bytes = make();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return path;
}

void import(benchmark::State& state, const std::string& name, const Maker& make)
{
    const std::filesystem::path path = kept(name, make);
    // As in the studio, the helper for the next file starts while the user chooses it.
    const laser::ImageDecoder decoder(laser::ImageDecoder::besideThisProgram());
    decoder.prepare();
    state.counters["file MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    bool refused = false;
    for (auto _ : state) {
        // A user takes longer to choose a file than the helper takes to start: the import begins
        // with the helper waiting, as it does in the studio.
        state.PauseTiming();
        std::this_thread::sleep_for(userChoosingAFile);
        state.ResumeTiming();
        try {
            laser::Layer layer = decoder.image(path);
            benchmark::DoNotOptimize(layer);
        } catch (const laser::LaserError&) {
            refused = true;
        }
    }
    state.counters["refused"] = refused ? 1 : 0;
    const std::string bytes = laser::readBounded(path, laser::Artwork::maxImageBytes);
    const laser::ImageDecoder::Outcome outcome = decoder.run(bytes);
    state.counters["helper CPU s"] = outcome.cpuSeconds;
    state.counters["helper peak MB"] = static_cast<double>(outcome.peakBytes) / 1e6;
    state.counters["helper signal"] = outcome.signal;
    state.counters["own peak MB"] = kestrune::bench::peakResidentMegabytes();
}

#define IMPORT(name, ...) \
    BENCHMARK_CAPTURE(import, name, #name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)

IMPORT(photograph_jpg, photograph);
IMPORT(largest_png, largestPng);
// Each crafted kind, then its largest form within the import's bounds.
IMPORT(text_bombs_png, pngTextBombs);
IMPORT(unknown_chunks_png, [] { return pngEmptyChunks(1'900'000); });
IMPORT(unknown_chunks_at_bound_png, [] { return pngEmptyChunks(65'000); });
IMPORT(one_row_strips_tif, [] { return files::tiffInOneRowStrips(3'000'000); });
IMPORT(one_row_strips_at_bound_tif, [] { return files::tiffInOneRowStrips(65'536); });
IMPORT(chained_directories_tif, [] { return files::tiffChain(190'000, 200); });
IMPORT(many_grids_heic, [] { return files::heicManyGrids(files::storedTile(), 2047, 1024); });
IMPORT(many_grids_at_bound_heic, [] { return files::heicManyGrids(files::storedTile(), 2047, 2); });
IMPORT(grid_of_one_tile_heic, [] { return files::heicGridOfOneTile(files::storedTile(), 32, 32); });
IMPORT(grid_of_one_tile_at_bound_heic, [] { return files::heicGridOfOneTile(files::storedTile(), 32, 10); });
IMPORT(tiles_sharing_configuration_heic, [] { return files::heicTilesSharingConfiguration(files::storedTile(), 1024, 4000); });
IMPORT(tiles_sharing_configuration_at_bound_heic,
    [] { return files::heicTilesSharingConfiguration(files::storedTile(), 320, 4000); });
IMPORT(overlay_canvas_heic, [] { return files::heicOverlay(files::storedTile(), 8000, 8000, false); });
IMPORT(overlay_canvas_at_bound_heic, [] { return files::heicOverlay(files::storedTile(), 7000, 7000); });
// Files the header checks cannot judge: what bounds them is the helper's limits.
IMPORT(progressive_scans_jpg, [] { return files::progressiveJpeg(12000, 13); });
IMPORT(hidden_pictures_bmp, [] { return files::bmpFollowedByRleImages(5, 4330); });
IMPORT(progressive_jpeg_strips_tif, [] { return files::tiffOfProgressiveJpegStrips(12000, 256, 0); });
IMPORT(unknown_tags_tif, [] { return files::tiffWithUnknownTags(64, 4080); });
IMPORT(grid_thumbnail_heic, [] { return files::heicWithGridThumbnail(31); });
IMPORT(sub_images_tif, [] { return files::tiffWithSubImages(12000); });
IMPORT(coded_larger_than_declared_heic, [] { return files::heicCoding(12288, 12288); });
IMPORT(text_at_the_decoders_cap_png, [] {
    const std::string text = files::pngChunk("zTXt", std::string("Comment\0\0", 9) + files::zeroStream(7'900'000));
    std::string chunks;
    for (int chunk = 0; chunk < 150; ++chunk)
        chunks += text;
    return files::withChunksAfterHeader(smallPng(), chunks);
});

} // namespace
