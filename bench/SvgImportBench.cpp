#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/SvgReader.hpp"
#include "LaserCore/Artwork/SvgTokens.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int pathCount = 5;
// "M" and 19,999 coordinate pairs: one token under the cap per path, 99,995 points in all.
constexpr std::size_t pairsPerPath = (laser::SvgTokens::maxTokens - 1) / 2;

// A document of exactly the file cap: five paths of long coordinates near the token cap,
// padded with separators. physical: on a millimetre page, otherwise normalised.
std::string document(bool physical)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string head = physical
        ? R"(<svg xmlns="http://www.w3.org/2000/svg" width="300mm" height="200mm" viewBox="-10000000 -10000000 20000000 20000000">)"
        : R"(<svg xmlns="http://www.w3.org/2000/svg">)";
    std::string paths[pathCount];
    for (std::string& d : paths) {
        d.assign(1, 'M');
        for (std::size_t i = 0; i < 2 * pairsPerPath; ++i) {
            // Seven integer digits and eleven fraction digits, below 1e7 in magnitude.
            d += i % 3 == 0 ? '-' : ' ';
            for (int k = 0; k < 19; ++k)
                d += k == 7 ? '.' : static_cast<char>('0' + digit(random));
            if (i % 2 == 0)
                d += ',';
        }
    }
    std::size_t size = head.size() + std::string("</svg>").size();
    for (const std::string& d : paths)
        size += std::string(R"(<path d=""/>)").size() + d.size();
    if (size > static_cast<std::size_t>(laser::SvgReader::maxFileBytes)) {
        std::fprintf(stderr, "the generated document is over the cap\n");
        std::abort();
    }
    std::size_t padding = laser::SvgReader::maxFileBytes - size;
    std::string text = head;
    for (int i = 0; i < pathCount; ++i) {
        const std::size_t share = i + 1 == pathCount ? padding : padding / pathCount;
        padding -= share;
        text.append(R"(<path d=")").append(paths[i]).append(share, ' ').append(R"("/>)");
    }
    return text.append("</svg>");
}

// The two documents, written once for the whole run and removed at exit.
class Documents {
public:
    Documents()
        : folder_(std::filesystem::temp_directory_path() / ("kestrune-svg-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder_);
        for (bool physical : {false, true}) {
            std::ofstream(path(physical), std::ios::binary) << document(physical);
        }
    }
    ~Documents() { std::filesystem::remove_all(folder_); }

    std::filesystem::path path(bool physical) const { return folder_ / (physical ? "page.svg" : "drawing.svg"); }

private:
    std::filesystem::path folder_;
};

const Documents& documents()
{
    static const Documents instance;
    return instance;
}

} // namespace

// Import of a 4 MiB file of path data near the caps: 200,000 number tokens, 99,995 points.
static void importPathData(benchmark::State& state)
{
    const std::filesystem::path path = documents().path(state.range(0) == 1);
    std::size_t points = 0;
    for (const laser::Contour& contour : laser::Artwork::svg(path).contours)
        points += contour.points.size();
    state.counters["points"] = static_cast<double>(points);
    for (auto _ : state) {
        laser::Layer layer = laser::Artwork::svg(path);
        benchmark::DoNotOptimize(layer);
    }
    state.SetBytesProcessed(state.iterations() * laser::SvgReader::maxFileBytes);
}
BENCHMARK(importPathData)->Arg(0)->Arg(1)->ArgName("physical")->Unit(benchmark::kMillisecond);
