// A long session in the real window: a 60 mm photograph engraved at 0.1 mm, its power edited 200
// times, each edit waited for until the canvas has painted the new plan and preview, in one canvas
// mode per run, and then "Новый проект". What the process holds is read after the first 10 edits,
// after all 200 and after the new project: memory that a window keeps per edit shows as growth
// between the first two, memory that outlives the project as the distance of the last from a
// fresh window. With KESTRUNE_SOAK_EXIT_AFTER_EDITS=N it ends the process right after edit N, so
// that a heap profiler reports what the window holds then as never freed.
#include "Support/ProcessMemory.hpp"

#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Window/Bed.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"
#include "KestruneLaser/Window/Studio.hpp"

#include "LaserCore/Model/Project.hpp"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace kestrune;
using bench::heapMegabytes;
using bench::residentMegabytes;

constexpr int edits = 200;
constexpr int earlyEdits = 10;
constexpr double layerSide = 60; // mm
constexpr double lineInterval = 0.1; // mm
constexpr qint64 waitBound = 120'000; // ms; an edit takes well under a second

// A grey portrait: a lit face-like oval over a shaded backdrop with fine texture, posterised to
// steps of 16 grey levels (about a hundred power changes per scan line), one pixel per scan line
// and per 0.1 mm along it.
laser::Raster portrait()
{
    const auto side = static_cast<std::int64_t>(std::lround(layerSide / lineInterval));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side));
    for (std::int64_t y = 0; y < side; ++y) {
        for (std::int64_t x = 0; x < side; ++x) {
            const double dx = (static_cast<double>(x) / side - 0.5) / 0.3;
            const double dy = (static_cast<double>(y) / side - 0.45) / 0.4;
            const double inside = std::max(0.0, 1 - dx * dx - dy * dy);
            const double texture = 18 * std::sin(x * 0.37) * std::sin(y * 0.29);
            const double value = 60 + 120 * static_cast<double>(y) / side + 90 * inside + texture;
            const auto level = static_cast<int>(std::clamp(value, 0.0, 255.0));
            pixels[static_cast<std::size_t>(y * side + x)] = static_cast<std::uint8_t>(level / 16 * 16);
        }
    }
    return {side, side, std::move(pixels)};
}

laser::Project rasterProject()
{
    laser::Layer layer("Портрет", layerSide, layerSide, {}, portrait());
    layer.operation = laser::Operation::grayscale;
    layer.interval = lineInterval;
    layer.position = {20, 20};
    laser::Project project;
    project.layers = {std::move(layer)};
    project.jobAnchor = laser::JobAnchor::bottomLeft;
    return project;
}

// Counts the canvas's paint events.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// One turn of the studio's event loop. processEvents() alone never deletes what was let go with
// deleteLater() (a replaced side panel, a finished animation); the running event loop does.
void turn(int waitMilliseconds)
{
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, waitMilliseconds);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until `done` holds; false after the bound.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > waitBound)
            return false;
        turn(50);
    }
    return true;
}

// Lets the window settle: the timers that a change started run out and their paints happen.
void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2 * StudioStore::planSettleMilliseconds)
        turn(20);
}

void windowSoak(benchmark::State& state, PreviewMode mode)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kestrune-soak-bench.kslaser";
    rasterProject().save(file);

    for (auto _ : state) {
        auto prompts = std::make_shared<ScriptedPrompts>();
        StudioStore store(prompts);
        MainWindow window(store, false);
        window.show();
        Bed& bed = *window.findChild<Bed*>(QStringLiteral("bed"));
        PaintCounter counter(bed);
        // The paint count when the plan or the preview last changed: a paint after it shows them.
        int paintsAtChange = 0;
        QObject::connect(&store, &StudioStore::changed, &store, [&] {
            if (store.announces(StudioStore::Record::planning))
                paintsAtChange = counter.paints;
        });
        const auto painted = [&] {
            const auto& request = store.engravingRequest();
            const auto& preview = store.engravingPreview();
            return store.plan() && store.compiled() == store.project() && request && preview
                && preview->request == *request && counter.paints > paintsAtChange;
        };
        settle();
        const double freshResident = residentMegabytes();
        const double freshHeap = heapMegabytes();

        prompts->panelAnswers = {file};
        store.openProject();
        window.studio().setPreview(mode);
        if (!waitUntil(painted)) {
            state.SkipWithError("the project's plan was not painted");
            break;
        }
        const auto moves = static_cast<double>(store.plan()->moves.size());
        const laser::Uuid id = store.project().layers.front().id;
        const int exitAfterEdits = qEnvironmentVariableIntValue("KESTRUNE_SOAK_EXIT_AFTER_EDITS");
        double earlyResident = 0;
        double earlyHeap = 0;
        bool stalled = false;
        for (int edit = 1; edit <= edits && !stalled; ++edit) {
            // 21…99 % and round again: every edit a change from the one before.
            store.updateLayer(id, [&](laser::Layer& layer) { layer.power = 21 + edit % 79; });
            stalled = !waitUntil(painted);
            // For a heap profiler: what is still allocated at exit is what the window held after
            // this edit (the window and the store are never destroyed).
            if (edit == exitAfterEdits)
                std::exit(0);
            if (edit == earlyEdits) {
                earlyResident = residentMegabytes();
                earlyHeap = heapMegabytes();
            }
        }
        if (stalled || window.studio().preview() != mode) {
            state.SkipWithError("an edit was not painted");
            break;
        }
        const double lateResident = residentMegabytes();
        const double lateHeap = heapMegabytes();

        prompts->alertAnswers = {QStringLiteral("Закрыть без сохранения")};
        window.findChild<QAction*>(QStringLiteral("newProject"))->trigger();
        if (!store.project().layers.empty()) {
            state.SkipWithError("the new project was not installed");
            break;
        }
        waitUntil([&] { return store.plan() && store.compiled() == store.project(); });
        settle();
        const double newResident = residentMegabytes();
        const double newHeap = heapMegabytes();

        state.counters["fresh_rss_MB"] = freshResident;
        state.counters["fresh_heap_MB"] = freshHeap;
        state.counters["edit10_rss_MB"] = earlyResident;
        state.counters["edit10_heap_MB"] = earlyHeap;
        state.counters["edit200_rss_MB"] = lateResident;
        state.counters["edit200_heap_MB"] = lateHeap;
        state.counters["growth_rss_MB"] = lateResident - earlyResident;
        state.counters["growth_heap_MB"] = lateHeap - earlyHeap;
        state.counters["new_rss_MB"] = newResident;
        state.counters["new_heap_MB"] = newHeap;
        state.counters["new_over_fresh_rss_MB"] = newResident - freshResident;
        state.counters["new_over_fresh_heap_MB"] = newHeap - freshHeap;
        state.counters["moves"] = moves;
    }
    std::filesystem::remove(file);
}

// The window at 1600 × 1000 with every canvas mode shown, then back at its default size: what
// the canvas kept for the larger size must go.
void windowShrink(benchmark::State& state)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kestrune-shrink-bench.kslaser";
    rasterProject().save(file);
    for (auto _ : state) {
        auto prompts = std::make_shared<ScriptedPrompts>();
        StudioStore store(prompts);
        MainWindow window(store, false);
        const QSize defaultSize = window.size();
        window.show();
        Bed& bed = *window.findChild<Bed*>(QStringLiteral("bed"));
        PaintCounter counter(bed);
        prompts->panelAnswers = {file};
        store.openProject();
        if (!waitUntil([&] { return store.plan() && store.compiled() == store.project(); })) {
            state.SkipWithError("the project was not planned");
            break;
        }
        const auto showEveryMode = [&] {
            for (const PreviewMode mode : {PreviewMode::workspace, PreviewMode::artwork, PreviewMode::toolpath}) {
                window.studio().setPreview(mode);
                const int before = counter.paints;
                waitUntil([&] { return counter.paints > before; });
            }
            settle();
        };
        showEveryMode();
        const double defaultResident = residentMegabytes();
        const double defaultHeap = heapMegabytes();
        window.resize(1600, 1000);
        showEveryMode();
        const double largeResident = residentMegabytes();
        const double largeHeap = heapMegabytes();
        window.resize(defaultSize);
        showEveryMode();
        state.counters["default_rss_MB"] = defaultResident;
        state.counters["default_heap_MB"] = defaultHeap;
        state.counters["large_rss_MB"] = largeResident;
        state.counters["large_heap_MB"] = largeHeap;
        state.counters["shrunk_rss_MB"] = residentMegabytes();
        state.counters["shrunk_heap_MB"] = heapMegabytes();
    }
    std::filesystem::remove(file);
}
BENCHMARK(windowShrink)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_CAPTURE(windowSoak, artwork, PreviewMode::artwork)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(windowSoak, toolpath, PreviewMode::toolpath)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(windowSoak, workspace, PreviewMode::workspace)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
