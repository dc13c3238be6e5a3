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
#include <sstream>
#include <string>

namespace {

using namespace kestrune;

// Of the helpers this process has started, the one that has used the most processor time: the one
// decoding, not the one started ahead for the next file.
std::filesystem::path busiestHelper()
{
    std::istringstream ids(laser::test::childProcesses());
    std::filesystem::path busiest;
    long most = -1;
    for (std::string id; ids >> id;) {
        const std::filesystem::path process = std::filesystem::path("/proc") / id;
        std::ifstream in(process / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // After the command's closing parenthesis: state is field 3, user and system time 14 and 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index)
            if (index >= 14)
                ticks += std::stol(field);
        if (ticks > most) {
            most = ticks;
            busiest = process;
        }
    }
    return busiest;
}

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
            const std::filesystem::path decoding = busiestHelper();
            clock.restart();
            window.findChild<QAction*>(QStringLiteral("cancelImport"))->trigger();
            // Gone once the studio has waited for it; the helper for the next file stays.
            spin([&] { return decoding.empty() || !std::filesystem::exists(decoding); });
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
