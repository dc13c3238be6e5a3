#include "ShotScene.hpp"

#include "KestruneLaser/Panels/ReliefForm.hpp"
#include "KestruneLaser/Toolkit/DisclosureGroup.hpp"
#include "KestruneLaser/Window/Studio.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace kestrune::shots {

namespace {

// The fixture project opened, its lettering layer selected.
void openFixture(ShotScene& scene)
{
    scene.store().setProject(fixtureProject());
    scene.store().setSelected(scene.store().project().layers[1].id);
}

// Opens the fixture with an optional edit of the layer at this index, selects that layer and
// shows its inspector.
void inspectLayer(ShotScene& scene, std::size_t index, const std::function<void(laser::Layer&)>& edit = {})
{
    openFixture(scene);
    const laser::Uuid id = scene.store().project().layers[index].id;
    if (edit)
        scene.store().updateLayer(id, edit);
    scene.store().setSelected(id);
    scene.studio().setTab(Studio::layerTab());
    scene.settle();
}

// Scrolls the side panel so that this widget of it starts near the top.
void scrollSidePanelTo(ShotScene& scene, QWidget* widget)
{
    constexpr int above = 16; // px of what comes before, so the widget reads in its place
    auto* panel = scene.window().findChild<QScrollArea*>(QStringLiteral("sidePanel"));
    if (panel == nullptr || widget == nullptr)
        return;
    QCoreApplication::processEvents();
    const int top = widget->mapTo(panel->widget(), QPoint(0, 0)).y();
    panel->verticalScrollBar()->setValue(top - above);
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
        {"machine-tab-report",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.connectController();
                scene.studio().setTab(Studio::machineTab());
                if (auto* parameters = scene.window().findChild<DisclosureGroup*>(QStringLiteral("reportParameters")))
                    parameters->setExpanded(true);
            }},
        {"motion-tab-ready",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.controller().machine([](laser::test::GRBLMachine& grbl) {
                    grbl.timeScale = 0;
                    grbl.coordinateSystems[0] = {-150, -100, 0};
                    grbl.setPosition({-100, -100, 0});
                });
                scene.connectController();
                scene.store().setJobAnchor(laser::JobAnchor::center);
                scene.studio().setTab(Studio::motionTab());
                scene.store().move(laser::MachineAction::jog(laser::JogDirection::northeast, 12.5, 600));
                StudioStore& store = scene.store();
                ShotScene::waitFor([&] { return !store.busy() && store.machinePosition().has_value(); }, 20'000);
            }},
        {"layer-vector", [](ShotScene& scene) { inspectLayer(scene, 0); }},
        {"layer-lettering", [](ShotScene& scene) { inspectLayer(scene, 1); }},
        {"layer-raster-relief",
            [](ShotScene& scene) {
                inspectLayer(scene, 3, [](laser::Layer& layer) { layer.relief = laser::ReliefOptions(); });
                auto* form = scene.window().findChild<ReliefForm*>();
                if (form != nullptr) {
                    form->group()->setExpanded(true);
                    scrollSidePanelTo(scene, form->group());
                }
            }},
        {"layer-raster-preview",
            [](ShotScene& scene) {
                inspectLayer(scene, 3);
                scrollSidePanelTo(scene, scene.window().findChild<QWidget*>(QStringLiteral("powerBlock")));
            }},
    };
}

} // namespace kestrune::shots
