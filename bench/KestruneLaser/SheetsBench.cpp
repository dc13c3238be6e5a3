#include "KestruneLaser/Sheets/EngravingPreset.hpp"
#include "KestruneLaser/Sheets/LetteringLayout.hpp"
#include "KestruneLaser/Sheets/TraceOptions.hpp"
#include "KestruneLaser/Sheets/TraceSheet.hpp"
#include "KestruneLaser/Toolkit/ContourPreview.hpp"

#include "LaserCore/Artwork/Artwork.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using kestrune::EngravingPreset;
using kestrune::LetteringLayout;
using kestrune::TraceOptions;
using kestrune::TraceSheet;

// A 2048 × 2048 photograph with photo-like detail: interfering waves that break into thousands
// of blobs and holes on the tracing grid, with grain from a fixed generator so runs repeat.
laser::Layer detailedPhotograph()
{
    constexpr std::int64_t side = 2048;
    std::vector<std::uint8_t> pixels(side * side);
    std::uint32_t state = 12345;
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            const double grain = static_cast<double>(state >> 24) / 255.0 * 40 - 20;
            const double wave
                = 60 * std::sin(static_cast<double>(x) * 0.05 + 3 * std::sin(static_cast<double>(y) * 0.011))
                + 60 * std::cos(static_cast<double>(y) * 0.043 + 2 * std::sin(static_cast<double>(x) * 0.007));
            pixels[static_cast<std::size_t>(y * side + x)]
                = static_cast<std::uint8_t>(std::clamp(127.5 + wave + grain, 0.0, 255.0));
        }
    return laser::Layer("Фото", 100, 100, {}, laser::Raster{side, side, std::move(pixels)});
}

// A 2048 × 2048 logo: a ring of 24 dark discs around a dark ring, on white.
laser::Layer logo()
{
    constexpr std::int64_t side = 2048;
    std::vector<std::uint8_t> pixels(side * side, 255);
    const double centre = side / 2.0;
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x) {
            const double dx = static_cast<double>(x) - centre;
            const double dy = static_cast<double>(y) - centre;
            const double radius = std::hypot(dx, dy);
            bool dark = radius > 500 && radius < 620;
            const double angle = std::atan2(dy, dx);
            const double slot = std::round(angle / (2 * M_PI / 24)) * (2 * M_PI / 24);
            dark = dark || std::hypot(dx - 820 * std::cos(slot), dy - 820 * std::sin(slot)) < 90;
            if (dark)
                pixels[static_cast<std::size_t>(y * side + x)] = 10;
        }
    return laser::Layer("Логотип", 80, 80, {}, laser::Raster{side, side, std::move(pixels)});
}

void round(benchmark::State& state, const laser::Layer& source, laser::Operation operation, std::int64_t minimum = 3)
{
    TraceOptions options = TraceOptions::from(source);
    options.operation = operation;
    options.minimum = minimum;
    const laser::Machine machine;
    std::size_t contours = 0;
    double seconds = 0;
    bool planned = false;
    for (auto _ : state) {
        const TraceSheet::Round result = TraceSheet::traced(source, machine, options);
        if (!result.layer) {
            state.SkipWithError(result.error.toStdString().c_str());
            return;
        }
        contours = result.layer->contours.size();
        // A plan the planner refuses (too much fill work) is a round too: the sheet shows why.
        planned = result.seconds.has_value();
        seconds = result.seconds.value_or(0);
        benchmark::DoNotOptimize(result);
    }
    state.counters["contours"] = static_cast<double>(contours);
    state.counters["planned"] = planned ? 1 : 0;
    state.counters["estimate_s"] = seconds;
}

// Trace, plan preview and estimate of one settings change of the tracing sheet.
void traceRoundPhotographLine(benchmark::State& state) { round(state, detailedPhotograph(), laser::Operation::line); }
void traceRoundPhotographFill(benchmark::State& state) { round(state, detailedPhotograph(), laser::Operation::fill); }
// The finest detail the sheet offers: no specks dropped.
void traceRoundPhotographFinest(benchmark::State& state)
{
    round(state, detailedPhotograph(), laser::Operation::line, 1);
}
void traceRoundLogoLine(benchmark::State& state) { round(state, logo(), laser::Operation::line); }
void traceRoundLogoFill(benchmark::State& state) { round(state, logo(), laser::Operation::fill); }

LetteringLayout::Draft twoLineDedication()
{
    LetteringLayout::Draft draft;
    draft.preset = EngravingPreset::dedication;
    draft.lettering = draft.preset.lettering(); // two lines, drop cap, centred
    draft.frame = draft.preset.frame();
    draft.ornament = draft.preset.ornament();
    return draft;
}

// The engraving sheet's thumbnail: the outline of the lettering and its drawing at the sheet's size.
void letteringThumbnail(benchmark::State& state)
{
    const LetteringLayout::Draft draft = twoLineDedication();
    kestrune::ContourPreview preview;
    preview.resize(255, 195);
    QImage canvas(preview.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        preview.setLayer(laser::Artwork::text(draft.lettering));
        canvas.fill(Qt::transparent);
        preview.render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// What the save button composes: the text, the ornament and the frame, laid out.
void letteringInsert(benchmark::State& state)
{
    const LetteringLayout::Draft draft = twoLineDedication();
    for (auto _ : state)
        benchmark::DoNotOptimize(LetteringLayout::compose(draft));
}

} // namespace

BENCHMARK(traceRoundPhotographLine)->Unit(benchmark::kMillisecond);
BENCHMARK(traceRoundPhotographFill)->Unit(benchmark::kMillisecond);
BENCHMARK(traceRoundPhotographFinest)->Unit(benchmark::kMillisecond);
BENCHMARK(traceRoundLogoLine)->Unit(benchmark::kMillisecond);
BENCHMARK(traceRoundLogoFill)->Unit(benchmark::kMillisecond);
BENCHMARK(letteringThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(letteringInsert)->Unit(benchmark::kMillisecond);
