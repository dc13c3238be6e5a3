#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/ProductMark.hpp"

#include <benchmark/benchmark.h>

#include <string>

// The engraving sheet rebuilds its thumbnail on every pause in typing: a short inscription must
// come back well within a frame or two.
static void shortInscription(benchmark::State& state)
{
    const laser::Lettering lettering{"Ручная работа\nс любовью", "Helvetica", true, true};
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Artwork::text(lettering));
}
BENCHMARK(shortInscription)->Unit(benchmark::kMillisecond);

// Twelve lines, close to the 100,000-point limit of a drawing.
static void twelveLines(benchmark::State& state)
{
    std::string body;
    for (int line = 0; line < 12; ++line)
        body += "Мастерская Orvik 24\n";
    const laser::Lettering lettering{body, "Menlo", false, true};
    for (auto _ : state)
        benchmark::DoNotOptimize(laser::Artwork::text(lettering));
}
BENCHMARK(twelveLines)->Unit(benchmark::kMillisecond);

static void productMarkWithQr(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            laser::ProductMark::layers("OR-2024-0017", "https://orvik3.ru/catalog/product/chopping-board-oak-40"));
}
BENCHMARK(productMarkWithQr)->Unit(benchmark::kMillisecond);
