#include "WindowBench.hpp"

#include "KestruneLaser/Window/RunBar.hpp"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace kestrune {
namespace {

using test::WindowBench;

const QString stopping = QStringLiteral("Останавливаю связь со станком…");
const QString stopped = QStringLiteral("Остановка запрошена. Проверьте станок.");

// A window whose controller is approved and whose project is planned, shown.
class BusyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Slow motion: a frame around the rectangle lasts minutes, so the job stays busy until
        // the test stops it.
        test::homedController(bench.controller, 50);
        bench.window.show();
        bench.store.setHome(false);
        ASSERT_NO_FATAL_FAILURE(bench.connectController());
        ASSERT_NO_FATAL_FAILURE(bench.open(test::rectangleProject()));
    }

    void startFrame()
    {
        bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
        bench.find<QPushButton>("frameRun")->click();
        ASSERT_TRUE(bench.store.busy());
        ASSERT_TRUE(bench.store.jobInProgress());
    }

    WindowBench bench;
};

TEST_F(BusyTest, AJobDisablesEditingButNeverTheRunBarWhoseStopEndsIt)
{
    Studio& studio = bench.studio();
    studio.setPreview(PreviewMode::workspace);
    studio.setFraction(0.4);
    studio.setPlaying(true);
    auto* runBar = bench.find<RunBar>("runBar");
    for (const char* name : {"frameRun", "dryRun", "laserRun"})
        EXPECT_TRUE(bench.find<QPushButton>(name)->isEnabled()) << name;

    ASSERT_NO_FATAL_FAILURE(startFrame());
    // A starting job shows its toolpath from the beginning to the end.
    EXPECT_EQ(studio.preview(), PreviewMode::toolpath);
    EXPECT_FALSE(studio.playing());
    EXPECT_EQ(studio.fraction(), 1.0);

    EXPECT_FALSE(bench.find("toolbarRow")->isEnabled());
    EXPECT_FALSE(bench.find("mainRow")->isEnabled());
    EXPECT_TRUE(runBar->isEnabled());
    for (const char* name : {"connection", "motion", "frameRun", "dryRun", "laserRun"})
        EXPECT_FALSE(bench.find<QPushButton>(name)->isVisible()) << name;
    auto* stop = bench.find<QPushButton>("stop");
    ASSERT_TRUE(stop->isVisible());
    ASSERT_TRUE(stop->isEnabled());
    ASSERT_TRUE(bench.controller.waitForReceived("G0"));

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(bench.store.status(), stopping);
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(bench.store.status(), stopped);
    EXPECT_TRUE(bench.find("toolbarRow")->isEnabled());
    EXPECT_TRUE(bench.find("mainRow")->isEnabled());
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(bench.find<QPushButton>("frameRun")->isVisible());
}

TEST_F(BusyTest, TheMenusSwapWhileAJobRunsAndQuittingIsRefused)
{
    auto action = [&](const char* name) { return bench.find<QAction>(name); };
    const char* documentItems[] = {"newProject", "openProject", "saveProject", "importArtwork"};
    // Idle, the stop command does nothing: its item is disabled.
    EXPECT_FALSE(action("stopRun")->isEnabled());
    QTest::keyClick(&bench.window, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(bench.store.status(), QStringLiteral("Готов к подготовке"));

    ASSERT_NO_FATAL_FAILURE(startFrame());
    for (const char* name : documentItems)
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(action("stopRun")->isEnabled());

    // Closing the window and the File menu's quit (by its shortcut) are refused alike.
    const std::size_t alertsBefore = bench.prompts->alerts.size();
    const std::function<void()> quitting[] = {
        [&] { EXPECT_FALSE(bench.window.close()); },
        [&] { QTest::keyClick(&bench.window, Qt::Key_Q, Qt::ControlModifier); },
    };
    for (const auto& quit : quitting) {
        bench.store.setNotice(QString());
        quit();
        EXPECT_TRUE(bench.window.isVisible());
        EXPECT_EQ(bench.store.notice(),
            QStringLiteral("Остановите сеанс станка и дождитесь завершения связи перед выходом."));
        EXPECT_EQ(bench.prompts->alerts.size(), alertsBefore);
    }

    action("stopRun")->trigger();
    EXPECT_EQ(bench.store.status(), stopping);
    ASSERT_TRUE(bench.settled());
    for (const char* name : documentItems)
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    EXPECT_FALSE(action("stopRun")->isEnabled());
}

TEST_F(BusyTest, ManualMotionKeepsTheCanvasMode)
{
    Studio& studio = bench.studio();
    studio.setPreview(PreviewMode::workspace);
    QSignalSpy busy(&bench.store, &StudioStore::busyChanged);
    test::homedController(bench.controller, 0);
    bench.store.move(laser::MachineAction::jog(laser::JogDirection::east, 1, 300));
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(studio.preview(), PreviewMode::workspace);
}

TEST_F(BusyTest, TheRunButtonsNeedAnApprovedEndpointAndAPlanWithMoves)
{
    auto* frame = bench.find<QPushButton>("frameRun");
    EXPECT_TRUE(frame->isEnabled());
    // Another endpoint than the approved one.
    bench.store.setWireless(false);
    EXPECT_FALSE(frame->isEnabled());
    bench.store.setWireless(true);
    EXPECT_TRUE(frame->isEnabled());
    // While the plan is recomputed, and for a plan without moves.
    laser::Project empty = bench.store.project();
    empty.layers.clear();
    bench.store.setProject(empty);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bench.store.plan());
    EXPECT_FALSE(frame->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.store.compiled() == bench.store.project(); }, 10'000));
    EXPECT_FALSE(frame->isEnabled());
}

} // namespace
} // namespace kestrune
