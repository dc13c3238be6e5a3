#include "ShotScene.hpp"

#include "KestruneLaser/Sheets/EngravingSheet.hpp"
#include "KestruneLaser/Sheets/TraceSheet.hpp"
#include "KestruneLaser/Window/Studio.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kestrune::shots {

namespace {

// The fixture project opened, its lettering layer selected.
void openFixture(ShotScene& scene)
{
    scene.store().setProject(fixtureProject());
    scene.store().setSelected(scene.store().project().layers[1].id);
}

// The sheet the window has open, once its first background result has landed.
EngravingSheet& letteringSheet()
{
    auto* sheet = qobject_cast<EngravingSheet*>(QApplication::activeModalWidget());
    if (!sheet)
        qFatal("the lettering sheet is not open");
    ShotScene::waitFor([sheet] { return sheet->preview().has_value(); });
    return *sheet;
}

TraceSheet& traceSheet()
{
    auto* sheet = qobject_cast<TraceSheet*>(QApplication::activeModalWidget());
    if (!sheet)
        qFatal("the tracing sheet is not open");
    ShotScene::waitFor([sheet] { return sheet->trace().has_value() || !sheet->error().isEmpty(); });
    return *sheet;
}

template <typename Widget>
Widget& part(QWidget& sheet, const char* name)
{
    auto* widget = sheet.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("the sheet has no %s", name);
    return *widget;
}

// Presses a button of the layer inspector of the selected layer, as the user would.
void pressInspectorButton(ShotScene& scene, const char* name)
{
    QPushButton* button = nullptr;
    ShotScene::waitFor([&] {
        button = scene.window().findChild<QPushButton*>(QString::fromLatin1(name));
        return button && button->isVisible();
    });
    if (!button)
        qFatal("the inspector has no %s button", name);
    button->click();
}

// The fixture's rings raster in the tracing sheet, traced as outlines or as a fill.
void traceRings(ShotScene& scene, laser::Operation operation)
{
    openFixture(scene);
    scene.store().setSelected(scene.store().project().layers[3].id);
    pressInspectorButton(scene, "trace");
    QWidget* sheet = QApplication::activeModalWidget();
    if (!sheet)
        qFatal("the tracing sheet is not open");
    auto& picker = part<QComboBox>(*sheet, "operation");
    const int index = picker.findData(static_cast<int>(laser::Operation::Value(operation)));
    picker.setCurrentIndex(index);
    emit picker.activated(index);
    traceSheet();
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
        {"lettering-inscription",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().presentDesignSheet(EngravingPreset::inscription);
                QWidget* sheet = QApplication::activeModalWidget();
                if (!sheet)
                    qFatal("the lettering sheet is not open");
                part<QPlainTextEdit>(*sheet, "body").setPlainText(QStringLiteral("Мастерская\nна Садовой"));
                letteringSheet();
            }},
        {"lettering-reverse",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().presentDesignSheet(EngravingPreset::reverse);
                EngravingSheet& sheet = letteringSheet();
                QLineEdit& code = part<QLineEdit>(sheet, "code");
                QLineEdit& link = part<QLineEdit>(sheet, "productURL");
                code.setText(QStringLiteral("KL-204"));
                emit code.textEdited(code.text());
                link.setText(QStringLiteral("https://orvik3.ru/catalog/product/kl-204"));
                emit link.textEdited(link.text());
            }},
        {"lettering-editing",
            [](ShotScene& scene) {
                openFixture(scene);
                pressInspectorButton(scene, "editText");
                letteringSheet();
            }},
        {"lettering-error",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().presentDesignSheet(EngravingPreset::reverse);
                EngravingSheet& sheet = letteringSheet();
                part<QPushButton>(sheet, "save").click(); // no product code yet
            }},
        {"trace-line", [](ShotScene& scene) { traceRings(scene, laser::Operation::line); }},
        {"trace-fill", [](ShotScene& scene) { traceRings(scene, laser::Operation::fill); }},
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
