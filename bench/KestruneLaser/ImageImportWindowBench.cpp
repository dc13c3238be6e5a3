// Importing images in the real window while the helper decodes them: the window's longest
// event-loop turn meanwhile, how long a cancel takes to end the helper, and the studio's own peak
// memory. The hostile file would take half a minute to decode; it is cancelled after two seconds.
#include "Support/ProcessMemory.hpp"

#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"

#include "Support/ChildProcesses.hpp"
#include "Support/HostileImages.hpp"
#include "Support/ImageFiles.hpp"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace kestrune;

void importAndCancel(benchmark::State& state, const std::string& bytes, bool cancel)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kestrune-window-import.jpg";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    for (auto _ : state) {
        auto prompts = std::make_shared<ScriptedPrompts>();
        StudioStore store(prompts);
        MainWindow window(store, false);
        window.show();
        QApplication::processEvents();

        prompts->panelAnswers = {file};
        QElapsedTimer clock;
        clock.start();
        store.importArtwork();
        double longestTurn = 0;
        QElapsedTimer turn;
        const auto spin = [&](auto done) {
            while (!done()) {
                turn.restart();
                QApplication::processEvents();
                window.repaint();
                longestTurn = std::max(longestTurn, static_cast<double>(turn.nsecsElapsed()) / 1e6);
                QThread::msleep(1);
            }
        };
        const auto importing = [&store] { return !store.document().importing.isEmpty(); };
        spin([&] { return !importing() || (cancel && clock.elapsed() > 2000); });
        double cancelled = 0;
        if (cancel) {
            clock.restart();
            window.findChild<QAction*>(QStringLiteral("cancelImport"))->trigger();
            spin([&] { return laser::test::childProcesses().empty(); });
            cancelled = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            spin([&] { return !importing(); });
        }
        state.counters["longest_turn_ms"] = longestTurn;
        state.counters["cancel_ends_helper_ms"] = cancelled;
        state.counters["studio_peak_MB"] = bench::peakResidentMegabytes();
        state.counters["layers"] = static_cast<double>(store.project().layers.size());
    }
}

void scansCancelled(benchmark::State& state)
{
    importAndCancel(state, laser::test::progressiveJpeg(12000, 13), true);
}

void photograph(benchmark::State& state)
{
    laser::test::TestImage image = laser::test::TestImage::filled(4000, 3000, {120, 90, 60});
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; x += 7)
            image.set(x, y, {static_cast<std::uint16_t>(x % 256), static_cast<std::uint16_t>(y % 256), 30});
    importAndCancel(state, laser::test::encodedImage(image, ".jpg[Q=90]"), false);
}

BENCHMARK(scansCancelled)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(photograph)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
