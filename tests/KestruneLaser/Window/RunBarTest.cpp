/*
 * Checks the run bar along the bottom of the main window. Its status and notice lines follow the
 * store, the connection button sums up the link and its readiness, and the run buttons are enabled
 * only when a run can start. The second test drives a frame run against the simulated GRBL
 * controller, drops the link partway, and checks that the status, the connection button and the
 * run buttons agree, both then and after reconnecting.
 */
#include "TestWindow.hpp"

#include "KestruneLaser/Toolkit/ElidedLabel.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(RunBarTest, AFreshWindowShowsTheStoreLinesAndNoProgress)
{
    test::TestWindow bench;
    // The window is shown first because isVisible stays false for every widget of a window that
    // was never shown.
    bench.window.show();
    EXPECT_EQ(bench.find<ElidedLabel>("status")->text(), QStringLiteral("Готов к подготовке"));
    EXPECT_EQ(bench.find<ElidedLabel>("notice")->text(), QStringLiteral("Проект хранится локально"));
    auto* connection = bench.find<QPushButton>("connection");
    EXPECT_EQ(connection->text(), QStringLiteral("USB · не подключён"));
    EXPECT_EQ(connection->toolTip(), QStringLiteral("Подключение и профиль станка"));
    EXPECT_TRUE(bench.find<QPushButton>("motion")->isVisible());
    EXPECT_FALSE(bench.find<QPushButton>("stop")->isVisible());
    // With no project and no controller, the three run buttons are present but disabled.
    for (const char* name : {"frameRun", "dryRun", "laserRun"}) {
        EXPECT_TRUE(bench.find<QPushButton>(name)->isVisible()) << name;
        EXPECT_FALSE(bench.find<QPushButton>(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(bench.find<QProgressBar>("progress")->isVisible());
    EXPECT_FALSE(bench.find<QLabel>("progressLine")->isVisible());

    // The lines follow the store, cut to one line when they are long.
    bench.store.setNotice(QStringLiteral("Сохранён проект\nс переводом строки"));
    EXPECT_EQ(bench.find<ElidedLabel>("notice")->text(), bench.store.notice());
    EXPECT_EQ(bench.find<ElidedLabel>("notice")->textFormat(), Qt::PlainText);
}

// A session that lost its controller leaves the bar agreeing with its status: the connection
// button asks for a check and the run buttons wait for a new reading, which ends the status.
TEST(RunBarTest, AfterALostControllerTheButtonsAgreeWithTheStatus)
{
    test::TestWindow bench;
    // A time scale of 0 ends every move at once, so the run gets to its failure without waiting
    // for motion.
    test::homedController(bench.controller, 0);
    bench.window.show();
    ASSERT_NO_FATAL_FAILURE(bench.open(test::rectangleProject()));
    ASSERT_NO_FATAL_FAILURE(bench.connectController());
    bench.store.setHome(false);
    auto* status = bench.find<ElidedLabel>("status");
    auto* connection = bench.find<QPushButton>("connection");
    auto* frame = bench.find<QPushButton>("frameRun");
    // The run buttons turn on asynchronously, once the plan and the controller are both ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isEnabled(); }, 10'000));
    EXPECT_EQ(connection->text(), QStringLiteral("Wi‑Fi · готов"));

    // Scripts the simulated machine to drop the link on "$I", so the run started below loses its
    // controller.
    bench.controller.machine([](laser::test::GRBLMachine& grbl) { grbl.dropOn("$I"); });
    // Answers the confirmation alert the frame run raises, so the run goes ahead without a person.
    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    frame->click();
    ASSERT_TRUE(bench.settled());
    // findChild returns the run bar's first QTimer; the final texts are checked only after it has
    // stopped.
    auto* quiet = bench.find("runBar")->findChild<QTimer*>();
    ASSERT_NE(quiet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !quiet->isActive(); }, 10'000));
    // Delivers what the timer's end posted, so the labels hold their final texts.
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Контроллер отключён"));
    EXPECT_EQ(connection->text(), QStringLiteral("Wi‑Fi · проверьте"));
    for (const char* name : {"frameRun", "dryRun", "laserRun"})
        EXPECT_FALSE(bench.find<QPushButton>(name)->isEnabled()) << name;

    // A fresh reading ends the lost-controller status and enables the run buttons again.
    ASSERT_NO_FATAL_FAILURE(bench.connectController());
    EXPECT_EQ(status->text(), QStringLiteral("Готов к подготовке"));
    EXPECT_EQ(connection->text(), QStringLiteral("Wi‑Fi · готов"));
    EXPECT_TRUE(frame->isEnabled());
}

} // namespace
} // namespace kestrune
