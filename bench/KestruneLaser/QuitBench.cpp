// Quitting the real window while "Убрать фон" works on a full-size photograph: from the window's
// close to the store's end, which waits for the background work to stop, as the application's
// quit does before the process exits.
#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"

#include "LaserCore/Model/Project.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

using namespace kestrune;

constexpr std::int64_t photoSide = 2048; // px

// A grey subject on a grainy backdrop, the largest raster a layer holds.
laser::Raster photograph()
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(photoSide * photoSide));
    std::uint32_t grain = 17;
    for (std::int64_t y = 0; y < photoSide; ++y) {
        for (std::int64_t x = 0; x < photoSide; ++x) {
            grain = grain * 1664525u + 1013904223u;
            const double dx = (static_cast<double>(x) / photoSide - 0.5) / 0.3;
            const double dy = (static_cast<double>(y) / photoSide - 0.5) / 0.38;
            const double base = dx * dx + dy * dy <= 1 ? 70 : 185;
            pixels[static_cast<std::size_t>(y * photoSide + x)] = static_cast<std::uint8_t>(base + (grain >> 27));
        }
    }
    return {photoSide, photoSide, std::move(pixels)};
}

// Runs the event loop for a while.
void runFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

void quitDuringBackgroundRemoval(benchmark::State& state)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kestrune-quit-bench.kslaser";
    {
        laser::Project project;
        project.layers = {laser::Layer("Фото", 50, 50, {}, photograph())};
        project.save(file);
    }
    for (auto _ : state) {
        auto prompts = std::make_shared<ScriptedPrompts>();
        auto store = std::make_unique<StudioStore>(prompts);
        auto window = std::make_unique<MainWindow>(*store, false);
        window->show();
        prompts->panelAnswers = {file};
        store->openProject();
        runFor(100);
        auto* removeBackground = window->findChild<QPushButton*>(QStringLiteral("removeBackground"));
        if (removeBackground == nullptr) {
            state.SkipWithError("no background removal in the inspector");
            break;
        }
        removeBackground->click();
        // Well into the cut, which alone takes some hundreds of milliseconds.
        runFor(150);
        if (removeBackground->isEnabled()) {
            state.SkipWithError("the removal is not running");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        window->close();
        window.reset();
        store.reset();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    std::filesystem::remove(file);
}
BENCHMARK(quitDuringBackgroundRemoval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
