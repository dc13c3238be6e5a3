/*
 * Lists every named window state and the steps that reach each one, driving the store, the studio
 * and the sheets' widgets the way a user would. States start from the fixture project and pick
 * layers by their index in it. Sheets are found as the active modal widget, and their controls are
 * found by object name. A missing sheet or control stops the run through qFatal. Every wait is
 * bounded, so a result that never arrives still leaves a picture of the window as it is.
 */
#include "ShotScene.hpp"

#include "KestruneLaser/Panels/ReliefForm.hpp"
#include "KestruneLaser/Sheets/EngravingSheet.hpp"
#include "KestruneLaser/Sheets/TraceSheet.hpp"
#include "KestruneLaser/Toolkit/DisclosureGroup.hpp"
#include "KestruneLaser/Window/Studio.hpp"
#include "KestruneLaser/Window/WidgetPrompts.hpp"
#include "Support/SimulatedGRBL.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <filesystem>

namespace kestrune::shots {

namespace {

// The fixture project opened, its lettering layer selected.
void openFixture(ShotScene& scene)
{
    // Layer 1 of the fixture is its lettering, so the picture opens with that layer's inspector
    // content.
    kestrune::test::setProject(scene.store(), fixtureProject());
    scene.store().setSelected(scene.store().project().layers[1].id);
}

// The fixture's laser job started without homing on the simulated controller, its motion taking
// timeScale wall seconds a machine second.
void startLaserJob(ShotScene& scene, double timeScale)
{
    openFixture(scene);
    // The simulator is created and configured here, on first use, before connectController reads
    // its endpoint, so the time scale is already in force for the whole session.
    scene.controller().machine([timeScale](laser::test::GRBLMachine& grbl) { grbl.timeScale = timeScale; });
    // Waits for the fixture's plan and preview before the controller is connected and the job is
    // started.
    scene.settle();
    scene.connectController();
    scene.store().setHome(false);
    // Queued before start(), because alerts are answered in order and an alert with no queued
    // answer is dismissed.
    scene.prompts().alertAnswers.push_back(QStringLiteral("Запустить"));
    scene.store().start(StudioStore::RunMode::laser);
}

// Opens the fixture with an optional edit of the layer at this index, selects that layer and
// shows its inspector.
void inspectLayer(ShotScene& scene, std::size_t index, const std::function<void(laser::Layer&)>& edit = {})
{
    openFixture(scene);
    const laser::Uuid id = scene.store().project().layers[index].id;
    // The edit goes in before the layer is selected and its tab shown, so the inspector opens on
    // the edited layer.
    if (edit)
        scene.store().updateLayer(id, edit);
    scene.store().setSelected(id);
    scene.studio().setTab(SideTab::layer);
    scene.settle();
}

// Scrolls the side panel so that this widget of it starts near the top.
void scrollSidePanelTo(ShotScene& scene, QWidget* widget)
{
    constexpr int above = 16; // px of what comes before, so the widget reads in its place
    auto* panel = scene.window().findChild<QScrollArea*>(QStringLiteral("sidePanel"));
    if (panel == nullptr || widget == nullptr)
        return;
    // Lets pending layout run first; without it, mapTo could read the widget's position from
    // before the panel was laid out.
    QApplication::processEvents();
    const int top = widget->mapTo(panel->widget(), QPoint(0, 0)).y();
    // QScrollBar clamps the value to its range, so a widget that is already near the top leaves
    // the panel scrolled to 0.
    panel->verticalScrollBar()->setValue(top - above);
}

// The sheet the window has open, once its first background result has landed.
EngravingSheet& engravingSheet()
{
    auto* sheet = qobject_cast<EngravingSheet*>(QApplication::activeModalWidget());
    if (!sheet)
        qFatal("the engraving sheet is not open");
    // The wait gives up after the default 5 s and returns the sheet even if no preview has come
    // yet.
    ShotScene::waitFor([sheet] { return sheet->preview().has_value(); });
    return *sheet;
}

TraceSheet& traceSheet()
{
    auto* sheet = qobject_cast<TraceSheet*>(QApplication::activeModalWidget());
    if (!sheet)
        qFatal("the tracing sheet is not open");
    // An error message also ends the wait, so a failed trace is shown rather than waited out.
    ShotScene::waitFor([sheet] { return sheet->trace().has_value() || !sheet->error().isEmpty(); });
    return *sheet;
}

// Looks a control up among the sheet's descendants by object name; a missing one stops the run, so
// a renamed widget fails loudly.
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
    // Polls rather than looking once, since the inspector's buttons may appear only after the
    // selection change has been processed; the button must also be visible.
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
    // setCurrentIndex alone does not emit activated, and activated is the user-interaction signal
    // the sheet listens to, so it is emitted by hand.
    const int index = picker.findData(static_cast<int>(laser::Operation::Value(operation)));
    picker.setCurrentIndex(index);
    emit picker.activated(index);
    traceSheet();
}

// One lettering per featured font, each typed and set in its font through the engraving sheet
// as the user would, then laid out in two columns on the bed so the faces can be compared.
void letterEveryFeaturedFont(ShotScene& scene)
{
    // mm on the 300 × 200 bed
    constexpr double width = 135;
    // Worked layout: index 0 goes to x 10, y 190 − 38 · 1 = 152; index 4 goes to y 190 − 38 · 5 =
    // 0; index 5 starts the second column at x 155, y 152.
    constexpr double left[] = {10, 155};
    constexpr double rowPitch = 38;
    constexpr double top = 190;
    constexpr std::size_t rows = 5;
    std::size_t index = 0;
    for (std::string_view font : EngravingSheet::featured) {
        // Each font gets its own sheet, opened fresh and closed by its save.
        scene.studio().presentEngravingSheet(EngravingPreset::inscription);
        auto* sheet = qobject_cast<EngravingSheet*>(QApplication::activeModalWidget());
        if (!sheet)
            qFatal("the engraving sheet is not open");
        const QString name = QString::fromUtf8(font.data(), static_cast<qsizetype>(font.size()));
        part<QPlainTextEdit>(*sheet, "body").setPlainText(name + QStringLiteral("\nС благодарностью, Ёжик"));
        auto& picker = part<QComboBox>(*sheet, "font");
        const int entry = picker.findData(name);
        picker.setCurrentIndex(entry);
        // Emitted by hand for the same reason as in traceRings: the sheet reacts to activated, not
        // to the index change.
        emit picker.activated(entry);
        part<QPushButton>(*sheet, "save").click();
        // The saved lettering is taken to be the last layer of the project.
        const laser::Uuid id = scene.store().project().layers.back().id;
        scene.store().updateLayer(id, [&](laser::Layer& layer) {
            // The height is scaled by the old width before the width is replaced, which keeps the
            // proportions; for example, 90 × 20 mm becomes 135 × 30 mm.
            layer.height *= width / layer.width;
            layer.width = width;
            layer.position = {left[index / rows], top - rowPitch * static_cast<double>(index % rows + 1)};
        });
        ++index;
    }
    // With nothing selected, no lettering is highlighted in the workspace view.
    scene.store().setSelected(std::nullopt);
    scene.studio().setPreview(PreviewMode::workspace);
}

} // namespace

// The named states. A helper adding a state appends a row: a name (the file's name) and what
// brings a freshly shown window into that state.
std::vector<Shot> shots()
{
    // Each row's name is the name of the picture file, and the rows are made in this order, each
    // on a freshly shown scene.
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
                // Shows the toolpath drawn up to half of the job.
                scene.studio().setFraction(0.5);
            }},
        {"run",
            [](ShotScene& scene) {
                // The simulator runs motion at 0.02 wall seconds per machine second, so the job is
                // well under way within the wait.
                startLaserJob(scene, 0.02);
                StudioStore& store = scene.store();
                // Waits until at least one move has finished and the controller has accepted half
                // of the job, for example 50 of 100 lines, or gives up after 60 s.
                ShotScene::waitFor([&] { return store.finishedMoves() > 0 && store.accepted() * 2 >= store.total(); },
                    60'000);
            }},
        {"busy",
            [](ShotScene& scene) {
                openFixture(scene);
                // Motion in real time keeps the homing cycle running while the picture is taken;
                // the scene's destructor then stops it.
                scene.controller().machine([](laser::test::GRBLMachine& grbl) { grbl.timeScale = 1; });
                scene.connectController();
                scene.studio().setTab(SideTab::motion);
                // Answers the confirmation alert that the home move raises.
                scene.prompts().alertAnswers.push_back(QStringLiteral("Выполнить"));
                scene.store().move(laser::MachineAction::home());
            }},
        {"design-sheet",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().presentEngravingSheet(EngravingPreset::dedication);
            }},
        {"lettering-inscription",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().presentEngravingSheet(EngravingPreset::inscription);
                QWidget* sheet = QApplication::activeModalWidget();
                if (!sheet)
                    qFatal("the engraving sheet is not open");
                part<QPlainTextEdit>(*sheet, "body").setPlainText(QStringLiteral("Мастерская\nна Садовой"));
                engravingSheet();
            }},
        {"lettering-reverse",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().presentEngravingSheet(EngravingPreset::reverse);
                EngravingSheet& sheet = engravingSheet();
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
                engravingSheet();
            }},
        {"lettering-fonts", letterEveryFeaturedFont},
        {"lettering-error",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().presentEngravingSheet(EngravingPreset::reverse);
                EngravingSheet& sheet = engravingSheet();
                part<QPushButton>(sheet, "save").click(); // no product code yet
            }},
        {"trace-line", [](ShotScene& scene) { traceRings(scene, laser::Operation::line); }},
        {"trace-fill", [](ShotScene& scene) { traceRings(scene, laser::Operation::fill); }},
        {"machine-tab",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().setTab(SideTab::machine);
            }},
        {"motion-tab",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.studio().setTab(SideTab::motion);
            }},
        {"machine-tab-report",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.connectController();
                scene.studio().setTab(SideTab::machine);
                // If the group is not found, the report is shown as it is.
                if (auto* parameters = scene.window().findChild<DisclosureGroup*>(QStringLiteral("reportParameters")))
                    parameters->setExpanded(true);
            }},
        {"motion-tab-ready",
            [](ShotScene& scene) {
                openFixture(scene);
                scene.controller().machine([](laser::test::GRBLMachine& grbl) {
                    grbl.timeScale = 0;
                    grbl.coordinateSystems[0] = {-150, -100, 0};
                    // The work position follows as machine position minus work offset: (−100 −
                    // (−150), −100 − (−100)) = (50, 0).
                    grbl.setPosition({-100, -100, 0});
                });
                scene.connectController();
                scene.store().setJobAnchor(laser::JobAnchor::center);
                scene.studio().setTab(SideTab::motion);
                scene.store().move(laser::MachineAction::jog(laser::JogDirection::northeast, 12.5, 600));
                StudioStore& store = scene.store();
                // Waits until the jog has ended and a machine position has been reported, up to 20
                // s.
                ShotScene::waitFor([&] { return !store.busy() && store.machinePosition().has_value(); }, 20'000);
            }},
        // A laser job stopped (the controller goes to Alarm), then started again without homing:
        // the refusal, the connection button and the machine panel's report agree.
        {"refused-after-stop",
            [](ShotScene& scene) {
                startLaserJob(scene, 0.05);
                StudioStore& store = scene.store();
                // The stop is requested only after the controller has accepted at least one line,
                // so the job is really running when it is stopped.
                ShotScene::waitFor([&] { return store.accepted() > 0; }, 20'000);
                store.requestStop();
                ShotScene::waitFor([&] { return !store.busy(); }, 20'000);
                // The second start is confirmed the same way as the first, so it reaches the
                // controller and is refused, since no homing was asked for after the stop.
                scene.prompts().alertAnswers.push_back(QStringLiteral("Запустить"));
                store.start(StudioStore::RunMode::laser);
                ShotScene::waitFor([&] { return !store.busy(); }, 20'000);
                scene.studio().setTab(SideTab::machine);
            }},
        // The empty project saved, then another project opened: no notice of the one left.
        {"notice-after-open",
            [](ShotScene& scene) {
                // Static, so the folder and its files outlive this lambda; QTemporaryDir deletes
                // the folder when it is destroyed, here at program exit.
                static QTemporaryDir folder;
                const std::filesystem::path order = folder.filePath(QStringLiteral("Заказ.kslaser")).toStdString();
                fixtureProject().save(order);
                // The panel answer supplies the file name under which the empty, untitled project
                // is saved.
                scene.prompts().panelAnswers.push_back(
                    folder.filePath(QStringLiteral("Пустой.kslaser")).toStdString());
                scene.store().save();
                // The order file is opened after the save, so no notice about unsaved changes is
                // expected.
                scene.store().openProject(order);
                scene.settle();
            }},
        {"layer-vector", [](ShotScene& scene) { inspectLayer(scene, 0); }},
        {"layer-lettering", [](ShotScene& scene) { inspectLayer(scene, 1); }},
        {"layer-raster-relief",
            [](ShotScene& scene) {
                // Gives the raster a default relief setup so that the inspector shows the relief
                // form.
                inspectLayer(scene, 3, [](laser::Layer& layer) { layer.relief = laser::ReliefOptions(); });
                auto* form = scene.window().findChild<ReliefForm*>();
                if (form != nullptr) {
                    // The relief group is expanded and scrolled into view only if the form exists.
                    form->group()->setExpanded(true);
                    scrollSidePanelTo(scene, form->group());
                }
            }},
        {"layer-raster-preview",
            [](ShotScene& scene) {
                inspectLayer(scene, 3);
                scrollSidePanelTo(scene, scene.window().findChild<QWidget*>(QStringLiteral("powerBlock")));
            }},
        // "Открыть проект…" as Qt's own panel shows it (the desktop's may stand in for it), in
        // the folder of the test projects.
        {"open-panel",
            [](ShotScene& scene) {
                // Parented to the window, so the panel is deleted together with it.
                auto* panel = new QFileDialog(&scene.window());
                WidgetPrompts::setUpOpenPanel(*panel, Prompts::FileKind::project);
                panel->setOption(QFileDialog::DontUseNativeDialog);
                panel->setDirectory(QStringLiteral(KESTRUNE_TEST_DATA "/project"));
                // open() shows the panel window-modally and returns at once, so the state stays up
                // while the picture is taken.
                panel->open();
                ShotScene::waitFor([panel] { return panel->isVisible(); });
            }},
    };
}

} // namespace kestrune::shots
