// Opening the heaviest project the file limits allow in the real window: how long the parse takes,
// how long the window's longest event-loop turn after it takes, and how much memory stays once
// another project is open.
#include "Support/ProcessMemory.hpp"

#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"

#include "LaserCore/Model/Project.hpp"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace kestrune;
using bench::residentMegabytes;

std::string cyrillic(std::size_t letters)
{
    std::string text;
    for (std::size_t index = 0; index < letters; ++index)
        text += "ж";
    return text;
}

// 256 layers whose every free text is as long as the bound allows (Cyrillic: two bytes per
// letter), and noise rasters filling the rest of the 32 MiB.
laser::Project worstProject()
{
    const std::string longest = cyrillic(laser::Project::maxTextLength);
    laser::Project project;
    project.machine.laser = laser::LaserModel::custom;
    project.machine.customModel = longest;
    project.machine.material = longest;
    for (std::size_t index = 0; index < laser::Project::maxLayers; ++index) {
        laser::Layer layer = laser::Layer::rectangle();
        layer.name = longest;
        layer.lettering = laser::Lettering{longest, longest, false, false};
        project.layers.push_back(std::move(layer));
    }
    std::mt19937 random(5);
    for (std::size_t index = 0; index < 4; ++index) {
        laser::Raster raster{2048, 2048, std::vector<std::uint8_t>(2048 * 2048)};
        for (auto& pixel : raster.pixels.mutableBytes())
            pixel = static_cast<std::uint8_t>(random());
        project.layers[index].raster = std::move(raster);
        project.layers[index].operation = laser::Operation::dither;
    }
    return project;
}

void openWorstProject(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kestrune-open-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path worst = folder / "worst.kslaser";
    const std::filesystem::path small = folder / "small.kslaser";
    worstProject().save(worst);
    laser::Project smallProject;
    smallProject.layers = {laser::Layer::rectangle(), laser::Layer::ellipse()};
    smallProject.save(small);
    const double fileMegabytes = static_cast<double>(std::filesystem::file_size(worst)) / (1024.0 * 1024.0);

    for (auto _ : state) {
        auto prompts = std::make_shared<ScriptedPrompts>();
        StudioStore store(prompts);
        MainWindow window(store, false);
        window.show();
        QApplication::processEvents();
        const double before = residentMegabytes();

        // The parse alone, the better of two (the first also pays for reading the file cold).
        QElapsedTimer timer;
        double parse = 1e300;
        for (int round = 0; round < 2; ++round) {
            timer.restart();
            (void)laser::Project::load(worst);
            parse = std::min(parse, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }

        // The open itself (parse, replace, every view told) and then each turn of the event loop
        // with a full repaint, until the window has settled.
        prompts->panelAnswers = {worst};
        timer.restart();
        store.openProject();
        const double open = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        double longestTurn = 0;
        for (int turn = 0; turn < 40; ++turn) {
            timer.restart();
            QApplication::processEvents();
            window.repaint();
            longestTurn = std::max(longestTurn, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        if (store.project().layers.size() != laser::Project::maxLayers)
            state.SkipWithError("the worst project did not open");
        const double opened = residentMegabytes() - before;

        prompts->panelAnswers = {small};
        store.openProject();
        for (int turn = 0; turn < 10; ++turn) {
            QApplication::processEvents();
            window.repaint();
        }
        const double after = residentMegabytes() - before;

        state.counters["file_MB"] = fileMegabytes;
        state.counters["parse_ms"] = parse;
        state.counters["open_beyond_parse_ms"] = open - parse;
        state.counters["longest_turn_ms"] = longestTurn;
        state.counters["rss_open_MB"] = opened;
        state.counters["rss_after_other_MB"] = after;

        // One 31.5 MB layer name, under the file cap but far over the text bound: refused while
        // parsing, the open project kept.
        {
            std::ofstream file(folder / "long-name.kslaser", std::ios::binary);
            file << R"({"layers":[{"brightness":0,"contours":[],"contrast":1,"enabled":true,"feed":800,"height":20,)"
                 << R"("id":"6E1B7C3A-2F4D-4B8E-9A1C-0D2E3F405162","interval":0.2,"invert":false,"name":")"
                 << std::string(31'500'000, 'n')
                 << R"(","operation":"line","passes":1,"position":{"x":5,"y":5},"power":10,"threshold":128,"width":30}],)"
                 << R"("machine":{"height":200,"maxFeed":3000,"maxPWM":1000,"width":300},"version":1})";
        }
        prompts->panelAnswers = {folder / "long-name.kslaser"};
        timer.restart();
        store.openProject();
        state.counters["long_name_refused_ms"] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (store.project().layers.size() != smallProject.layers.size())
            state.SkipWithError("the long name was not refused");
    }
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(openWorstProject)->Unit(benchmark::kMillisecond)->Iterations(1);
