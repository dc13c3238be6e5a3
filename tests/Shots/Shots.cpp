#include "ShotScene.hpp"

#include "KestruneLaser/Window/Studio.hpp"
#include "Support/SimulatedGRBL.hpp"

namespace kestrune::shots {

namespace {

// The fixture project opened, its lettering layer selected.
void openFixture(ShotScene& scene)
{
    scene.store().setProject(fixtureProject());
    scene.store().setSelected(scene.store().project().layers[1].id);
}

} // namespace

// The named states. A helper adding a state appends a row: a name (the file's name) and what
// brings a freshly shown window into that state.
std::vector<Shot> shots()
{
    return {
        {"empty", [](ShotScene&) { }},
        {"artwork",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().setPreview(PreviewMode::artwork);
            }},
        {"artwork-raster",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.store().setSelected(scene.store().project().layers[3].id);
            }},
        {"workspace",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().setPreview(PreviewMode::workspace);
            }},
        {"toolpath",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().setPreview(PreviewMode::toolpath);
            }},
        {"toolpath-half",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().setPreview(PreviewMode::toolpath);
                scene.studio().setFraction(0.5);
            }},
        {"run",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.controller().machine([](laser::test::GRBLMachine& grbl) { grbl.timeScale = 0.02; });
                scene.settle();
                scene.connectController();
                scene.store().setHome(false);
                scene.prompts().alertAnswers.push_back(QStringLiteral("Запустить"));
                scene.store().start(StudioStore::RunMode::laser);
                StudioStore& store = scene.store();
                ShotScene::waitFor([&] { return store.finishedMoves() > 0 && store.accepted() * 2 >= store.total(); },
                    60'000);
            }},
        {"busy",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.controller().machine([](laser::test::GRBLMachine& grbl) { grbl.timeScale = 1; });
                scene.connectController();
                scene.studio().setTab(Studio::motionTab());
                scene.prompts().alertAnswers.push_back(QStringLiteral("Выполнить"));
                scene.store().move(laser::MachineAction::home());
            }},
        {"design-sheet",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().presentDesignSheet(EngravingPreset::dedication);
            }},
        {"machine-tab",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().setTab(Studio::machineTab());
            }},
        {"motion-tab",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().setTab(Studio::motionTab());
            }},
    };
}

} // namespace kestrune::shots
