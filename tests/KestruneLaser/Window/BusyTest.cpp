#include "TestWindow.hpp"

#include "KestruneLaser/Window/RunBar.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace kestrune {
namespace {

using test::FieldSpy;
using test::TestWindow;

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

    TestWindow bench;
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

// "Обработка…" stands where "Стоп" stood: the second click of a double-click on "Стоп" lands on it
// once the session has ended, and must not ask to burn.
TEST_F(BusyTest, ADoubleClickOnStopNeverAsksToStartAJob)
{
    auto* runBar = bench.find<RunBar>("runBar");
    ASSERT_NO_FATAL_FAILURE(startFrame());
    ASSERT_TRUE(bench.controller.waitForReceived("G0"));
    auto* stop = bench.find<QPushButton>("stop");
    runBar->layout()->activate();
    const QPoint spot = stop->mapTo(runBar, stop->rect().center());
    const std::size_t alerts = bench.prompts->alerts.size();
    // The quiet second after the session, held here until the second click has landed, however
    // slowly this machine gets there.
    auto* quiet = runBar->findChild<QTimer*>(QStringLiteral("quiet"));
    ASSERT_NE(quiet, nullptr);
    ASSERT_EQ(quiet->interval(), RunBar::quietMilliseconds);
    quiet->setInterval(std::chrono::hours(1));

    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(bench.settled());
    ASSERT_TRUE(quiet->isActive());
    auto* laserRun = bench.find<QPushButton>("laserRun");
    ASSERT_TRUE(QTest::qWaitFor([&] { return runBar->childAt(spot) == laserRun; }, 30'000));
    QTest::mouseClick(laserRun, Qt::LeftButton);
    QTest::keyClick(laserRun, Qt::Key_Space);
    EXPECT_EQ(bench.prompts->alerts.size(), alerts);
    EXPECT_EQ(bench.store.status(), stopped);

    // The buttons come back once the quiet second is over.
    quiet->start(RunBar::quietMilliseconds);
    EXPECT_FALSE(laserRun->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return laserRun->isEnabled(); }, 30'000));
    QTest::mouseClick(laserRun, Qt::LeftButton);
    EXPECT_EQ(bench.prompts->alerts.size(), alerts + 1);
}

// A hidden "Стоп" is disabled for assistive technology too, and pressing it through its action
// writes nothing.
TEST_F(BusyTest, TheHiddenStopIsDisabledAndInert)
{
    auto* stop = bench.find<QPushButton>("stop");
    ASSERT_FALSE(stop->isVisible());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stop);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().disabled);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    stop->click();
    QTest::qWait(200); // a press by its action is animated for 100 ms
    EXPECT_EQ(bench.store.status(), QStringLiteral("Готов к подготовке"));

    ASSERT_NO_FATAL_FAILURE(startFrame());
    EXPECT_FALSE(accessible->state().disabled);
    for (const char* name : {"connection", "motion", "frameRun", "dryRun", "laserRun"})
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(bench.find(name))->state().disabled) << name;
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bench.store.status() == stopping; }));
    ASSERT_TRUE(bench.settled());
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
    FieldSpy busy(bench.store, &StudioStore::Run::busy);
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
    kestrune::test::setProject(bench.store, empty);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bench.store.plan());
    EXPECT_FALSE(frame->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.store.compiled() == PlanInput::of(bench.store.project()); }, 10'000));
    EXPECT_FALSE(frame->isEnabled());
}

} // namespace
} // namespace kestrune
