// The store's main-thread costs: an edit of one layer in a project of full-size rasters, the
// time from an edit to the applied plan of a project at the move limit, and reading the
// engraving request as the views do on every refresh.

#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Plan/Planner.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

using kestrune::StudioStore;

namespace {

// Five photographs at the largest raster size, 4 MiB of pixels each.
laser::Project rasterProject()
{
    laser::Project project;
    for (int index = 0; index < 5; ++index) {
        std::vector<std::uint8_t> pixels(std::size_t{2048} * 2048);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(index)) & 0xff);
        laser::Raster raster;
        raster.columns = 2048;
        raster.rows = 2048;
        raster.pixels = std::move(pixels);
        laser::Layer layer("Фото", 50, 50, {}, std::move(raster));
        layer.operation = laser::Operation::grayscale;
        project.layers.push_back(std::move(layer));
    }
    return project;
}

// 12,500 small closed squares cut four times: exactly 250,000 moves.
laser::Project moveLimitProject()
{
    std::vector<laser::Contour> squares;
    squares.reserve(12'500);
    for (int row = 0; row < 100; ++row) {
        for (int column = 0; column < 125; ++column) {
            const double x = column / 125.0;
            const double y = row / 100.0;
            squares.push_back({{{x, y}, {x + 0.004, y}, {x + 0.004, y + 0.005}, {x, y + 0.005}}, true});
        }
    }
    laser::Layer layer("Сетка", 500, 400, std::move(squares));
    layer.position = {0, 0};
    layer.passes = 4;
    laser::Project project;
    project.machine.width = 1000;
    project.machine.height = 1000;
    project.layers = {std::move(layer)};
    return project;
}

void togglePower(StudioStore& store, const laser::Uuid& id, std::int64_t iteration)
{
    store.updateLayer(id, [&](laser::Layer& layer) { layer.power = iteration % 2 == 0 ? 20 : 30; });
}

// From the edit to the end of the store's signals, with a listener on the project.
void editOneRasterLayer(benchmark::State& state)
{
    StudioStore store;
    kestrune::test::setProject(store, rasterProject());
    const laser::Uuid id = store.project().layers[2].id;
    store.setSelected(id);
    std::int64_t announced = 0;
    QObject::connect(&store, &StudioStore::documentChanged, [&] { ++announced; });
    std::int64_t iteration = 0;
    for (auto _ : state)
        togglePower(store, id, iteration++);
    benchmark::DoNotOptimize(announced);
    if (announced != iteration)
        state.SkipWithError("an edit was not announced");
}
BENCHMARK(editOneRasterLayer)->Unit(benchmark::kMicrosecond);

// The same edit followed by one turn of the event loop, in which the store's plan and preview
// tasks compare their keys and restart: the whole main-thread cost of one edit.
void editOneRasterLayerWithTasks(benchmark::State& state)
{
    StudioStore store;
    kestrune::test::setProject(store, rasterProject());
    const laser::Uuid id = store.project().layers[2].id;
    store.setSelected(id);
    store.startTasks();
    std::int64_t iteration = 0;
    for (auto _ : state) {
        togglePower(store, id, iteration++);
        QCoreApplication::sendPostedEvents();
    }
    // Let the settle timers run out before the store goes.
    QEventLoop loop;
    QTimer::singleShot(StudioStore::planSettleMilliseconds + 50, &loop, &QEventLoop::quit);
    loop.exec();
}
BENCHMARK(editOneRasterLayerWithTasks)->Unit(benchmark::kMicrosecond)->Iterations(50);

// Waits in the event loop until the store holds the plan of its current project.
void waitForPlan(StudioStore& store)
{
    const auto current = [&] { return store.plan() && store.compiled() && store.compiled()->matches(store.project()); };
    if (current())
        return;
    QEventLoop loop;
    const auto connection = QObject::connect(&store, &StudioStore::planningChanged, &loop, [&] {
        if (current())
            loop.quit();
    });
    loop.exec();
    QObject::disconnect(connection);
}

// From an edit to the applied plan of a 250,000-move project, through the store's keyed task:
// the settle wait, planning and anchoring on the pool, the result's way back and its tests.
void editToAppliedPlan(benchmark::State& state)
{
    StudioStore store;
    kestrune::test::setProject(store, moveLimitProject());
    const laser::Uuid id = store.project().layers[0].id;
    store.startTasks();
    waitForPlan(store);
    if (store.plan()->moves.size() != laser::Plan::maxMoves)
        state.SkipWithError("the project does not plan to the move limit");
    std::int64_t iteration = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        togglePower(store, id, iteration++);
        waitForPlan(store);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
    }
    state.counters["settle_ms"] = StudioStore::planSettleMilliseconds;
}
BENCHMARK(editToAppliedPlan)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The planner and the anchoring alone on that project, for comparison.
void planMoveLimitProject(benchmark::State& state)
{
    const laser::Project project = moveLimitProject();
    for (auto _ : state) {
        const laser::Plan plan = laser::Planner::make(project);
        benchmark::DoNotOptimize(plan.positioned(project.jobAnchor));
    }
}
BENCHMARK(planMoveLimitProject)->Unit(benchmark::kMillisecond);

// 1,000 reads of the engraving request with the 50,000-point layer selected, as the views read
// it while nothing changes.
void readEngravingRequest(benchmark::State& state)
{
    StudioStore store;
    kestrune::test::setProject(store, moveLimitProject());
    store.setSelected(store.project().layers[0].id);
    for (auto _ : state) {
        for (int read = 0; read < 1000; ++read)
            benchmark::DoNotOptimize(store.engravingRequest());
    }
}
BENCHMARK(readEngravingRequest)->Unit(benchmark::kMicrosecond);

// The first read after a change, which copies the selected layer.
void firstEngravingRequestAfterAnEdit(benchmark::State& state)
{
    StudioStore store;
    kestrune::test::setProject(store, moveLimitProject());
    const laser::Uuid id = store.project().layers[0].id;
    store.setSelected(id);
    std::int64_t iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        togglePower(store, id, iteration++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.engravingRequest());
    }
}
BENCHMARK(firstEngravingRequestAfterAnEdit)->Unit(benchmark::kMicrosecond);

} // namespace
