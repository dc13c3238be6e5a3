// Quitting the real window while "Убрать фон" works on a full-size photograph, 0.3 s after the
// press, with the cut well under way. quitDuringBackgroundRemoval: from the window's close to the
// store's end, in this process. quitProcessDuringBackgroundRemoval: from the window's close to
// the end of a process of its own (this program again, running quitOnceAsChild), which is what
// the user waits for: nothing may join a computation whose result nobody will see.
#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"

#include "LaserCore/Model/Project.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace kestrune;

constexpr int pressToClose = 300; // ms
constexpr int childBound = 120'000; // ms; a child that takes longer has failed
constexpr const char* childVariable = "KESTRUNE_QUIT_BENCH_CHILD";
constexpr const char* closingLine = "closing";

enum Photo {
    grainy, // a grey subject on a grainy backdrop, 2048 × 2048
    noisy, // the same under heavy sensor noise: the cut's first iteration takes longest
    photograph, // a scene as a camera takes it, 2048 × 1357
};

const char* photoName(Photo photo)
{
    switch (photo) {
    case grainy: return "grainy";
    case noisy: return "noisy";
    case photograph: return "photograph";
    }
    return "";
}

// A linear congruential generator's next value, 0 … 1.
double uniform(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
}

// Value noise: a lattice of random levels every `cell` pixels, blended smoothly between.
class ValueNoise {
public:
    ValueNoise(int cell, std::uint32_t seed) : cell_(cell), seed_(seed) { }
    double at(double x, double y) const
    {
        const double gx = x / cell_;
        const double gy = y / cell_;
        const auto ix = static_cast<std::int64_t>(std::floor(gx));
        const auto iy = static_cast<std::int64_t>(std::floor(gy));
        const double fx = smooth(gx - static_cast<double>(ix));
        const double fy = smooth(gy - static_cast<double>(iy));
        const double top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx;
        const double bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx;
        return top + (bottom - top) * fy; // 0 … 1
    }

private:
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    double lattice(std::int64_t x, std::int64_t y) const
    {
        auto hash = static_cast<std::uint32_t>(x * 73856093 ^ y * 19349663) ^ seed_;
        hash ^= hash >> 13;
        hash *= 0x5bd1e995u;
        hash ^= hash >> 15;
        return static_cast<double>(hash & 0xffffu) / 65535.0;
    }
    int cell_;
    std::uint32_t seed_;
};

laser::Raster photo(Photo kind)
{
    const std::int64_t columns = 2048;
    const std::int64_t rows = kind == photograph ? 1357 : 2048;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns * rows));
    std::uint32_t grain = 17;
    const ValueNoise foliage(6, 1);
    const ValueNoise clouds(180, 2);
    const ValueNoise fabric(3, 3);
    const ValueNoise speckle(5, 4);
    for (std::int64_t y = 0; y < rows; ++y) {
        for (std::int64_t x = 0; x < columns; ++x) {
            const double u = static_cast<double>(x) / static_cast<double>(columns);
            const double v = static_cast<double>(y) / static_cast<double>(rows);
            double value = 0;
            if (kind == photograph) {
                // Sky over a hedge, a lit figure in front, lens falloff and sensor noise.
                const double horizon = 0.42 + 0.04 * std::sin(u * 9);
                if (v < horizon)
                    value = 200 - 60 * v + 30 * clouds.at(static_cast<double>(x), static_cast<double>(y));
                else
                    value = 70 + 70 * foliage.at(static_cast<double>(x), static_cast<double>(y))
                        + 30 * clouds.at(static_cast<double>(y), static_cast<double>(x));
                const double dx = (u - 0.52) / 0.16;
                const double head = std::hypot(dx, (v - 0.3) / 0.1);
                const double body = std::hypot((u - 0.52) / 0.24, (v - 0.78) / 0.42);
                const double figure = std::min(head, body);
                if (figure < 1.05) {
                    const double light = 0.5 + 0.5 * std::cos(std::min(figure, 1.0) * 1.5);
                    const double cloth = 25 * fabric.at(static_cast<double>(x), static_cast<double>(y));
                    const double inside = 90 + 110 * light + cloth;
                    const double edge = std::clamp((1.05 - figure) / 0.05, 0.0, 1.0);
                    value = value + (inside - value) * edge;
                }
                const double falloff = std::hypot(u - 0.5, v - 0.5);
                value *= 1 - 0.35 * falloff * falloff;
                value += (uniform(grain) + uniform(grain) + uniform(grain) - 1.5) * 14;
            } else {
                const double dx = (u - 0.5) / 0.3;
                const double dy = (v - 0.5) / 0.38;
                const bool inside = dx * dx + dy * dy <= 1;
                if (kind == noisy) // blotches of a few pixels, which outlive the cut's downscaling
                    value = (inside ? 110 : 150) + (speckle.at(static_cast<double>(x), static_cast<double>(y)) - 0.5) * 220
                        + (uniform(grain) - 0.5) * 60;
                else
                    value = (inside ? 70 : 185) + uniform(grain) * 31;
            }
            pixels[static_cast<std::size_t>(y * columns + x)]
                = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
        }
    }
    return {columns, rows, std::move(pixels)};
}

std::filesystem::path projectFile(Photo kind)
{
    return std::filesystem::temp_directory_path() / (std::string("kestrune-quit-bench-") + photoName(kind) + ".kslaser");
}

// The photograph's project, written for a case and removed after it; the child reads its parent's.
class ProjectOnDisk {
public:
    explicit ProjectOnDisk(Photo kind) : file_(projectFile(kind))
    {
        laser::Project project;
        project.layers = {laser::Layer("Фото", 50, 50, {}, photo(kind))};
        project.save(file_);
    }
    ~ProjectOnDisk() { std::filesystem::remove(file_); }
    ProjectOnDisk(const ProjectOnDisk&) = delete;
    ProjectOnDisk& operator=(const ProjectOnDisk&) = delete;

private:
    std::filesystem::path file_;
};

// Runs the event loop for a while.
void runFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// The window with the photograph open, "Убрать фон" pressed a while ago; null when the removal
// does not run, with the reason in `error`.
struct Removing {
    std::unique_ptr<StudioStore> store;
    std::unique_ptr<MainWindow> window;
    std::string error;
};

Removing removing(Photo kind)
{
    Removing result;
    auto prompts = std::make_shared<ScriptedPrompts>();
    result.store = std::make_unique<StudioStore>(prompts);
    result.window = std::make_unique<MainWindow>(*result.store, false);
    result.window->show();
    prompts->panelAnswers = {projectFile(kind)};
    result.store->openProject();
    runFor(100);
    auto* removeBackground = result.window->findChild<QPushButton*>(QStringLiteral("removeBackground"));
    if (removeBackground == nullptr) {
        result.error = "no background removal in the inspector";
        return result;
    }
    removeBackground->click();
    runFor(pressToClose);
    if (removeBackground->isEnabled())
        result.error = "the removal is not running";
    return result;
}

void quitDuringBackgroundRemoval(benchmark::State& state, Photo kind)
{
    const ProjectOnDisk project(kind);
    for (auto _ : state) {
        Removing running = removing(kind);
        if (!running.error.empty()) {
            state.SkipWithError(running.error.c_str());
            break;
        }
        QElapsedTimer timer;
        timer.start();
        running.window->close();
        running.window.reset();
        running.store.reset();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

// The child's part: one quit, announced on standard output just before the window closes; the
// process then ends as the application's does, past the window and the store.
void quitOnceAsChild(benchmark::State& state, Photo kind)
{
    const bool child = qEnvironmentVariableIsSet(childVariable);
    for (auto _ : state) {
        if (!child) {
            state.SkipWithError("runs only as the child of quitProcessDuringBackgroundRemoval");
            break;
        }
        Removing running = removing(kind);
        if (!running.error.empty()) {
            state.SkipWithError(running.error.c_str());
            break;
        }
        std::printf("%s\n", closingLine);
        std::fflush(stdout);
        running.window->close();
        running.window.reset();
        running.store.reset();
    }
}

void quitProcessDuringBackgroundRemoval(benchmark::State& state, Photo kind)
{
    const ProjectOnDisk project(kind);
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--benchmark_filter=^quitOnceAsChild/%1/").arg(QString::fromLatin1(photoName(kind)))});
        QByteArray output;
        QElapsedTimer bound;
        bound.start();
        while (!output.contains(closingLine) && child.state() != QProcess::NotRunning && bound.elapsed() < childBound) {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
        }
        QElapsedTimer timer;
        timer.start();
        const bool ended = child.waitForFinished(childBound);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        output += child.readAllStandardOutput();
        if (!output.contains(closingLine) || !ended || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0 || output.contains("ERROR OCCURRED")) {
            state.SkipWithError("the child did not quit as it should");
            child.kill();
            child.waitForFinished();
            break;
        }
        state.SetIterationTime(seconds);
    }
}

const bool registered = [] {
    for (const Photo kind : {grainy, noisy, photograph}) {
        const std::string name = std::string("/") + photoName(kind);
        benchmark::RegisterBenchmark(("quitDuringBackgroundRemoval" + name).c_str(), quitDuringBackgroundRemoval, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(
            ("quitProcessDuringBackgroundRemoval" + name).c_str(), quitProcessDuringBackgroundRemoval, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("quitOnceAsChild" + name).c_str(), quitOnceAsChild, kind)->Iterations(1);
    }
    return true;
}();

} // namespace
