// Writes projects into the folder given, as the studio saves them, for the desktop's file type to
// tell by their content:
//
//     SavedProjects DIR
//
// DIR/Заказ.kslaser: a new project saved from the studio's save panel under the name "Заказ";
// DIR/layers, DIR/anchor, DIR/calibration: projects whose first key is each one the writer can
// put first; DIR/NAME-indented: each of these as another program indenting it would leave it.

#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Model/Project.hpp"
#include "LaserCore/Model/ProjectFile.hpp"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The writer's text, and the same document indented by four spaces.
void writeBoth(const fs::path& folder, const char* name, const laser::Project& project)
{
    const std::string text = laser::ProjectFile::encode(project);
    write(folder / name, text);
    write(folder / (std::string(name) + "-indented"), nlohmann::json::parse(text).dump(4));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: SavedProjects DIR\n");
        return 2;
    }
    const fs::path folder = argv[1];

    auto prompts = std::make_shared<kestrune::ScriptedPrompts>();
    kestrune::StudioStore store(prompts);
    prompts->panelAnswers = {folder / "Заказ"};
    if (!store.save()) {
        std::fprintf(stderr, "the studio did not save: %s\n", qPrintable(store.notice()));
        return 1;
    }
    writeBoth(folder, "new", store.project());

    laser::Project project;
    project.layers.push_back(laser::Layer::rectangle());
    writeBoth(folder, "layers", project);
    project.jobAnchor = laser::JobAnchor::center;
    writeBoth(folder, "anchor", project);
    project.calibration = std::vector<laser::Calibration>{laser::Calibration()};
    writeBoth(folder, "calibration", project);
    return 0;
}
