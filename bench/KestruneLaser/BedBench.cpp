#include "KestruneLaser/Window/BedPicture.hpp"
#include "KestruneLaser/Window/BedScene.hpp"

#include "LaserCore/Plan/Planner.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace {

using namespace kestrune;

const QSize canvas(1320, 800);

// A grey photograph-like raster: a gradient with ripples, so the power changes every few cells.
laser::Raster photograph(std::int64_t columns, std::int64_t rows)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns * rows));
    for (std::int64_t y = 0; y < rows; ++y) {
        for (std::int64_t x = 0; x < columns; ++x) {
            const double ripple = std::sin(x * 0.21) * std::cos(y * 0.17) * 60;
            const double value = 255.0 * x / columns * 0.7 + ripple + 40;
            pixels[static_cast<std::size_t>(y * columns + x)] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
        }
    }
    return {columns, rows, std::move(pixels)};
}

// A grayscale raster layer planned by the planner, as many scan lines of 0.1 mm as keep it just
// under the 250,000-move cap.
std::shared_ptr<const laser::Plan> rasterPlan()
{
    const auto planOf = [](double height) {
        laser::Project project;
        project.machine.width = 300;
        project.machine.height = 200;
        laser::Layer layer("Фото", 100, height, {}, photograph(1000, static_cast<std::int64_t>(height * 10)));
        layer.operation = laser::Operation::grayscale;
        layer.power = 100; // every band in use
        layer.interval = 0.1;
        layer.position = {20, 20};
        project.layers = {layer};
        project.jobAnchor = laser::JobAnchor::bottomLeft;
        const laser::Plan plan = laser::Planner::make(project);
        return std::make_shared<const laser::Plan>(plan.positioned(project.jobAnchor));
    };
    const double movesPerMillimetre = static_cast<double>(planOf(2)->moves.size()) / 2;
    return planOf(std::floor(0.98 * static_cast<double>(laser::Plan::maxMoves) / movesPerMillimetre));
}

// 125,000 long fill lines (a rapid and a burn each) across a 250 mm wide layer, 0.1 mm apart:
// every segment spans hundreds of pixels.
std::shared_ptr<const laser::Plan> hatchPlan()
{
    auto plan = std::make_shared<laser::Plan>();
    plan->machine.maxPWM = 1000;
    for (int line = 0; line < 125'000; ++line) {
        const double y = 10 + line * 0.0015;
        const bool forward = line % 2 == 0;
        plan->moves.emplace_back(laser::Point{forward ? 10.0 : 260.0, y}, std::nullopt, 0);
        plan->moves.emplace_back(laser::Point{forward ? 260.0 : 10.0, y}, 1500.0, 1 + line % 1000);
    }
    return plan;
}

// A grid of 125 × 100 squares of 1.5 mm, 2 mm apart, cut in four passes: each pass a rapid to a
// square's corner and four cuts around it, square after square: 250,000 moves of small closed
// shapes, the same contour drawn again by every pass.
std::shared_ptr<const laser::Plan> gridPlan()
{
    auto plan = std::make_shared<laser::Plan>();
    plan->machine.maxPWM = 1000;
    for (int pass = 0; pass < 4; ++pass) {
        for (int row = 0; row < 100; ++row) {
            for (int column = 0; column < 125; ++column) {
                const double x = 10 + column * 2.0;
                const double y = 10 + row * 2.0;
                const std::int64_t pwm = 1 + (row * 125 + column) % 1000;
                plan->moves.emplace_back(laser::Point{x, y}, std::nullopt, 0);
                plan->moves.emplace_back(laser::Point{x + 1.5, y}, 600.0, pwm);
                plan->moves.emplace_back(laser::Point{x + 1.5, y + 1.5}, 600.0, pwm);
                plan->moves.emplace_back(laser::Point{x, y + 1.5}, 600.0, pwm);
                plan->moves.emplace_back(laser::Point{x, y}, 600.0, pwm);
            }
        }
    }
    return plan;
}

enum Kind { raster, hatch, grid };

const std::shared_ptr<const laser::Plan>& planFor(std::int64_t kind)
{
    static const std::shared_ptr<const laser::Plan> plans[] = {rasterPlan(), hatchPlan(), gridPlan()};
    return plans[kind];
}

BedScene::Input toolpathInput(const laser::Project& project, const std::shared_ptr<const laser::Plan>& plan, double fraction)
{
    BedScene::Input input;
    input.mode = PreviewMode::toolpath;
    input.fraction = fraction;
    input.size = QSizeF(canvas);
    input.project = &project;
    input.plan = plan;
    input.positionedPlan = plan;
    return input;
}

laser::Project projectWithOneLayer()
{
    laser::Project project;
    project.jobAnchor = laser::JobAnchor::bottomLeft;
    project.layers.emplace_back("Фото", 10, 10, std::vector<laser::Contour>{});
    return project;
}

// The canvas as the window paints it: its background, then the scene.
void paintCanvas(QImage& image, BedPicture& picture, const BedScene::Scene& scene)
{
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    picture.paint(painter, scene);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
}

// Building the whole toolpath scene from nothing and painting it.
void BM_ToolpathScene(benchmark::State& state)
{
    const auto& plan = planFor(state.range(0));
    const laser::Project project = projectWithOneLayer();
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        BedScene::Cache cache;
        BedPicture picture;
        paintCanvas(image, picture, BedScene::build(toolpathInput(project, plan, 1), cache));
    }
    state.counters["moves"] = static_cast<double>(plan->moves.size());
}
BENCHMARK(BM_ToolpathScene)->ArgNames({"plan"})->Arg(raster)->Arg(hatch)->Arg(grid)->Unit(benchmark::kMillisecond);

// One tick of the simulation: the fraction moves on by 0.02 and the canvas is painted again.
void BM_SimulationStep(benchmark::State& state)
{
    const auto& plan = planFor(state.range(0));
    const laser::Project project = projectWithOneLayer();
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    BedScene::Cache cache;
    BedPicture picture;
    // Through the whole job, so that every pass is drawn, not only the repeated ones.
    double fraction = 0;
    paintCanvas(image, picture, BedScene::build(toolpathInput(project, plan, fraction), cache));
    for (auto _ : state) {
        fraction += 0.02;
        if (fraction > 1) {
            state.PauseTiming(); // the simulation starts again from the beginning
            fraction = 0;
            paintCanvas(image, picture, BedScene::build(toolpathInput(project, plan, fraction), cache));
            state.ResumeTiming();
            continue;
        }
        paintCanvas(image, picture, BedScene::build(toolpathInput(project, plan, fraction), cache));
    }
}
BENCHMARK(BM_SimulationStep)->ArgNames({"plan"})->Arg(raster)->Arg(hatch)->Arg(grid)->Unit(benchmark::kMillisecond);

enum Run { frame, dry, laser };

// One progress post of a run in the toolpath view, at 10, 50 or 90 % of the plan: 32 more lines
// finished (a post's worth), the scene built again and painted. The store counts finished moves
// as a laser run (powered moves only) or a dry run (every move) sends them, and none for a frame
// run, which traces a rectangle of its own around the job: its posts repaint the same picture.
// After 1 % more of the plan, the run starts again at its percentage, untimed.
void BM_RunProgress(benchmark::State& state)
{
    const auto& plan = planFor(state.range(0));
    const auto run = static_cast<Run>(state.range(1));
    const laser::Project project = projectWithOneLayer();
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    auto cache = std::make_unique<BedScene::Cache>();
    auto picture = std::make_unique<BedPicture>();
    BedScene::Input input = toolpathInput(project, plan, 1);
    input.busy = true;
    input.powered = run == laser;
    const auto moves = static_cast<std::int64_t>(plan->moves.size());
    const std::int64_t from = moves * state.range(2) / 100;
    const std::int64_t to = from + moves / 100;
    const auto startAgain = [&] {
        cache = std::make_unique<BedScene::Cache>();
        picture = std::make_unique<BedPicture>();
        input.finishedMoves = run == frame ? 0 : from;
        paintCanvas(image, *picture, BedScene::build(input, *cache));
    };
    startAgain();
    for (auto _ : state) {
        if (run != frame)
            input.finishedMoves += 32;
        if (input.finishedMoves > to) {
            state.PauseTiming();
            startAgain();
            state.ResumeTiming();
            continue;
        }
        paintCanvas(image, *picture, BedScene::build(input, *cache));
    }
}
BENCHMARK(BM_RunProgress)
    ->ArgNames({"plan", "run", "percent"})
    ->ArgsProduct({{raster, hatch, grid}, {frame, dry, laser}, {10, 50, 90}})
    ->Unit(benchmark::kMillisecond);

// A power edit in the toolpath view: the plan the store publishes after it has the same moves
// in other power bands, and the canvas, which has drawn the plan before, builds the scene and
// paints it.
void BM_PowerEdit(benchmark::State& state)
{
    const auto& plan = planFor(state.range(0));
    auto edited = std::make_shared<laser::Plan>(*plan);
    for (laser::Move& move : edited->moves) {
        if (move.pwm > 0)
            move.pwm = edited->machine.maxPWM + 1 - move.pwm;
    }
    const std::shared_ptr<const laser::Plan> plans[] = {plan, edited};
    const laser::Project project = projectWithOneLayer();
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    BedScene::Cache cache;
    BedPicture picture;
    paintCanvas(image, picture, BedScene::build(toolpathInput(project, plans[0], 1), cache));
    std::size_t edit = 0;
    for (auto _ : state) {
        edit = 1 - edit;
        paintCanvas(image, picture, BedScene::build(toolpathInput(project, plans[edit], 1), cache));
    }
}
BENCHMARK(BM_PowerEdit)->ArgNames({"plan"})->Arg(raster)->Arg(hatch)->Arg(grid)->Unit(benchmark::kMillisecond);

} // namespace
