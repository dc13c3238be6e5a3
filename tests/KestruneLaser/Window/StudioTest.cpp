/*
 * Checks how the Studio and its ViewState react to the store and to the user. Adding, installing
 * or selecting layers picks the preview mode and side tab, and a change of mode or project stops
 * the simulation at the end. The side panel rebuilds only for another tab or layer, while the
 * pickers and run bar buttons write the view state. Port watching and planning wait until the
 * window is shown, and a mode switch paints the canvas once. Each case builds its own TestWindow
 * and shows it where timers, plans or visibility matter; PaintLog and settle serve the paint-count
 * test.
 */
#include "TestWindow.hpp"

#include "KestruneLaser/Toolkit/SegmentedControl.hpp"
#include "KestruneLaser/Window/RunBar.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

using test::TestWindow;

// The sizes at which a widget painted, in order.
class PaintLog : public QObject {
public:
    // The filter stays on the widget until the PaintLog is destroyed; Qt drops it then, so each
    // log only sees its own span.
    explicit PaintLog(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }

    std::vector<QSize> sizes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The size is read as the paint starts; returning false lets the widget still handle the
        // event and paint.
        if (watched == widget_ && event->type() == QEvent::Paint)
            sizes.push_back(widget_->size());
        return false;
    }

private:
    QWidget* widget_;
};

// Delivers whatever the window has posted (layouts, updates) until nothing more comes.
void settle()
{
    // A fixed twenty rounds bound the loop; events posted while one round runs are delivered in
    // the next.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

laser::Project twoLayers()
{
    laser::Project project;
    laser::Layer first = laser::Layer::rectangle();
    laser::Layer second = laser::Layer::ellipse();
    second.position = {60, 40};
    project.layers = {first, second};
    return project;
}

// The widget the side panel shows under its tab picker.
QWidget* panelContent(TestWindow& bench)
{
    auto* panel = bench.find<QScrollArea>("sidePanel");
    // Only direct children count, so widgets nested inside the content are never taken for it; the
    // result is nullptr when the picker stands alone.
    const auto children = panel->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->objectName() != QStringLiteral("tabPicker"))
            return child;
    }
    return nullptr;
}

TEST(StudioTest, AnAddedLayerShowsItsArtworkInTheLayerTab)
{
    TestWindow bench;
    Studio& studio = bench.studio();
    studio.setPreview(PreviewMode::workspace);
    studio.setTab(SideTab::machine);
    // Adding a layer moves the view from workspace to artwork and the tab from machine to layer.
    bench.store.add(laser::Layer::rectangle());
    EXPECT_EQ(studio.preview(), PreviewMode::artwork);
    EXPECT_EQ(studio.tab(), SideTab::layer);

    // Installing a project does the same.
    studio.setPreview(PreviewMode::toolpath);
    studio.setTab(SideTab::motion);
    // The added layer leaves unsaved changes, so the new project prompts; the scripted answer
    // discards them.
    bench.prompts->alertAnswers.push_back(QStringLiteral("Закрыть без сохранения"));
    bench.store.newProject();
    EXPECT_EQ(studio.preview(), PreviewMode::artwork);
    EXPECT_EQ(studio.tab(), SideTab::layer);
}

TEST(StudioTest, ASelectionKeepsTheWorkspaceViewAndOtherwiseShowsTheArtwork)
{
    const struct {
        PreviewMode before;
        PreviewMode after;
    } cases[] = {
        {PreviewMode::workspace, PreviewMode::workspace},
        {PreviewMode::toolpath, PreviewMode::artwork},
        {PreviewMode::artwork, PreviewMode::artwork},
    };
    // Only the workspace view survives a selection. Every case also clears the show-original
    // choice and opens the layer tab.
    for (const auto& each : cases) {
        SCOPED_TRACE(previewModeText(each.before).toStdString());
        // A fresh window per case keeps one case's state out of the next.
        TestWindow bench;
        Studio& studio = bench.studio();
        kestrune::test::setProject(bench.store, twoLayers());
        studio.setPreview(each.before);
        studio.setShowOriginal(true);
        studio.setTab(SideTab::machine);
        bench.store.setSelected(bench.store.project().layers[1].id);
        EXPECT_EQ(studio.preview(), each.after);
        EXPECT_FALSE(studio.showOriginal());
        EXPECT_EQ(studio.tab(), SideTab::layer);
    }
}

TEST(StudioTest, AChangeOfModeOrProjectStopsTheSimulationAtTheEnd)
{
    TestWindow bench;
    bench.window.show();
    Studio& studio = bench.studio();
    studio.setPreview(PreviewMode::toolpath);
    studio.setFraction(0.3);
    studio.setPlaying(true);
    // Leaving the toolpath view stops the playback and rewinds the fraction to the end, 1.0.
    studio.setPreview(PreviewMode::workspace);
    EXPECT_FALSE(studio.playing());
    EXPECT_EQ(studio.fraction(), 1.0);

    studio.setFraction(0.3);
    studio.setPlaying(true);
    // Adding a layer counts as a project change and stops the simulation the same way.
    bench.store.add(laser::Layer::ellipse());
    EXPECT_FALSE(studio.playing());
    EXPECT_EQ(studio.fraction(), 1.0);
}

TEST(StudioTest, PlayStartsFromTheBeginningAndStopsByItselfAtTheEnd)
{
    TestWindow bench;
    bench.window.show();
    Studio& studio = bench.studio();
    studio.setPreview(PreviewMode::toolpath);
    ASSERT_EQ(studio.fraction(), 1.0);
    // Playing from the end restarts at 0.0.
    studio.setPlaying(true);
    EXPECT_EQ(studio.fraction(), 0.0);

    // Moving the slider while playing continues from there: two ticks to the end.
    studio.setFraction(0.97);
    // The spy is made after the jump to 0.97, so it counts only the timer's ticks up to the end.
    QSignalSpy fractions(&studio.view(), &ViewState::fractionChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !studio.playing(); }, 5'000));
    EXPECT_EQ(studio.fraction(), 1.0);
    EXPECT_EQ(fractions.count(), 2);
}

TEST(StudioTest, TheSidePanelMakesAPanelAnewOnlyForAnotherTabOrLayer)
{
    TestWindow bench;
    Studio& studio = bench.studio();
    // With no layer selected, the panel shows a hint label rather than an inspector.
    auto* hint = qobject_cast<QLabel*>(panelContent(bench));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("Выберите слой или импортируйте изображение."));

    kestrune::test::setProject(bench.store, twoLayers());
    const laser::Uuid first = bench.store.project().layers[0].id;
    bench.store.setSelected(first);
    QWidget* inspector = panelContent(bench);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->objectName(), QStringLiteral("layerInspector"));
    // An edit of the selected layer keeps its inspector, and with it what the user is typing.
    bench.store.updateLayer(first, [](laser::Layer& layer) { layer.name = "Другое"; });
    EXPECT_EQ(panelContent(bench), inspector);
    bench.store.setSelected(bench.store.project().layers[1].id);
    // Another layer gets its own inspector, so a different widget comes back.
    EXPECT_NE(panelContent(bench), inspector);

    // The motion panel starts afresh every time its tab is shown.
    studio.setTab(SideTab::motion);
    QPointer<QWidget> motion = panelContent(bench);
    EXPECT_EQ(motion->objectName(), QStringLiteral("motionPanel"));
    studio.setTab(SideTab::machine);
    // The old panel goes through deferred deletion; delivering those events destroys it, which
    // nulls the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(motion.isNull());
    EXPECT_EQ(panelContent(bench)->objectName(), QStringLiteral("machinePanel"));
    studio.setTab(SideTab::motion);
    // The motion panel comes back as a new widget after the machine panel.
    EXPECT_EQ(panelContent(bench)->objectName(), QStringLiteral("motionPanel"));

    studio.setTab(SideTab::layer);
    // Setting the tab from code also moves the tab picker.
    EXPECT_EQ(bench.find<SegmentedControl>("tabPicker")->value(), QVariant(static_cast<int>(SideTab::layer)));
    EXPECT_EQ(panelContent(bench)->objectName(), QStringLiteral("layerInspector"));
}

TEST(StudioTest, ThePickersWriteTheViewState)
{
    TestWindow bench;
    Studio& studio = bench.studio();
    bench.window.show();
    auto* modes = bench.find<SegmentedControl>("modePicker");
    auto* images = bench.find<SegmentedControl>("imagePicker");
    auto* tabs = bench.find<SegmentedControl>("tabPicker");
    EXPECT_EQ(modes->accessibleName(), QStringLiteral("Предпросмотр"));
    EXPECT_EQ(images->accessibleName(), QStringLiteral("Изображение"));
    EXPECT_EQ(tabs->accessibleName(), QStringLiteral("Панель"));
    // The image picker belongs to a selected layer's artwork.
    EXPECT_FALSE(images->isVisible());
    bench.store.add(laser::Layer::rectangle());
    EXPECT_TRUE(images->isVisible());

    // Segment 1 of the image picker switches to the original.
    QTest::mouseClick(images->segment(1), Qt::LeftButton);
    EXPECT_TRUE(studio.showOriginal());
    // Segment 2 is the toolpath view, where the image picker hides because it belongs to the
    // artwork view.
    QTest::mouseClick(modes->segment(2), Qt::LeftButton);
    EXPECT_EQ(studio.preview(), PreviewMode::toolpath);
    EXPECT_FALSE(images->isVisible());
    QTest::mouseClick(tabs->segment(2), Qt::LeftButton);
    EXPECT_EQ(studio.tab(), SideTab::motion);

    // The run bar's buttons choose the tab as well.
    bench.find<QPushButton>("connection")->click();
    EXPECT_EQ(studio.tab(), SideTab::machine);
    bench.find<QPushButton>("motion")->click();
    EXPECT_EQ(studio.tab(), SideTab::motion);
    EXPECT_EQ(tabs->value(), QVariant(static_cast<int>(SideTab::motion)));
}

TEST(StudioTest, PortsAreWatchedOnlyWithHardwareDetection)
{
    // A fresh window per flag: the port history is unset before showing and gets set only with
    // detection on.
    for (const bool detect : {false, true}) {
        SCOPED_TRACE(detect);
        TestWindow bench(detect);
        EXPECT_FALSE(bench.store.previousPorts());
        bench.window.show();
        // A short wait lets the port check that follows showing run.
        QTest::qWait(50);
        EXPECT_EQ(bench.store.previousPorts().has_value(), detect);
    }
}

TEST(StudioTest, APlanIsBuiltForEveryProjectOnceTheWindowIsShown)
{
    TestWindow bench;
    kestrune::test::setProject(bench.store, test::rectangleProject());
    // The 400 ms wait gives an early start time to show up; the plan still has to be missing
    // afterwards.
    QTest::qWait(400);
    // Nothing runs before the window is shown.
    EXPECT_FALSE(bench.store.plan());
    bench.window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bench.store.plan() != nullptr; }, 10'000));
    bench.store.setSelected(bench.store.project().layers[0].id);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto& preview = bench.store.engravingPreview();
        // The preview must answer the current request, not an older one, before the test ends.
        return preview && preview->request == *bench.store.engravingRequest();
    }, 10'000));
}

// A switch of the canvas mode shows and hides the rows above and below the canvas (the image
// picker, the simulation controls). The canvas is laid out at its new size before it paints,
// so each switch paints it once, and never at a size it is about to lose.
TEST(StudioTest, ASwitchOfModePaintsTheCanvasOnceAtItsNewSize)
{
    TestWindow bench;
    bench.window.show();
    // Paint events arrive only once the window is exposed, so the test waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bench.window));
    ASSERT_NO_FATAL_FAILURE(bench.open(twoLayers()));
    bench.store.setSelected(bench.store.project().layers[0].id);
    Studio& studio = bench.studio();
    ASSERT_EQ(studio.preview(), PreviewMode::artwork);
    auto* modes = bench.find<SegmentedControl>("modePicker");
    auto* bed = bench.find("bed");
    // The selected layer's engraving preview arrives on its own and repaints the canvas.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& preview = bench.store.engravingPreview();
        return preview && bench.store.engravingRequest() && preview->request == *bench.store.engravingRequest();
    }, 10'000));
    // Paints left over from the preview's arrival are flushed before any log starts.
    settle();

    const PreviewMode order[] = {PreviewMode::toolpath, PreviewMode::artwork, PreviewMode::workspace,
        PreviewMode::toolpath, PreviewMode::workspace, PreviewMode::artwork};
    for (const PreviewMode mode : order) {
        // A new log per switch is destroyed at the end of each pass, so each count covers one
        // switch; segment indices follow PreviewMode's values.
        PaintLog log(bed);
        QTest::mouseClick(modes->segment(static_cast<int>(mode)), Qt::LeftButton);
        ASSERT_EQ(studio.preview(), mode);
        // After the first paint, settle catches any later one, so the count covers every paint the
        // switch caused.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !log.sizes.empty(); }, 10'000));
        settle();
        EXPECT_EQ(log.sizes.size(), 1u) << previewModeText(mode).toStdString();
        EXPECT_EQ(log.sizes.front(), bed->size()) << previewModeText(mode).toStdString();
    }
}

} // namespace
} // namespace kestrune
