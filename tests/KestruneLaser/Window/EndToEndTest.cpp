#include "TestWindow.hpp"

#include "KestruneLaser/Toolkit/ElidedLabel.hpp"

#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

// Drives the application's window the way a user does, against a simulated GRBL controller on
// 127.0.0.1: read and approve the controller, trace the job's frame after confirming, then start
// a laser job and stop it, and look at what reached the controller.
TEST(EndToEndTest, ReadApproveFrameThenStopALaserJob)
{
    // Every text the status line shows, in order; declared first, as the window may still write
    // to it while it closes.
    std::vector<QString> shown;
    test::TestWindow bench;
    test::homedController(bench.controller, 0);
    bench.window.show();
    auto* status = bench.find<ElidedLabel>("status");
    auto* connection = bench.find<QPushButton>("connection");
    auto* frame = bench.find<QPushButton>("frameRun");
    auto* laserRun = bench.find<QPushButton>("laserRun");

    QObject::connect(&bench.store, &StudioStore::changed, [&] {
        if (shown.empty() || shown.back() != status->text())
            shown.push_back(status->text());
    });

    ASSERT_NO_FATAL_FAILURE(bench.open(test::rectangleProject()));
    EXPECT_EQ(connection->text(), QStringLiteral("USB · не подключён"));
    const auto tcp = std::get<laser::Endpoint::TCP>(bench.controller.endpoint().value);
    bench.store.setWireless(true);
    bench.store.setHost(QString::fromStdString(tcp.host));
    bench.store.setTcpPort(tcp.port);
    EXPECT_EQ(connection->text(), QStringLiteral("Wi‑Fi · проверьте"));
    bench.store.inspect();
    EXPECT_EQ(connection->text(), QStringLiteral("Wi‑Fi · опрос"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bench.store.inspecting(); }, 20'000));
    ASSERT_TRUE(bench.store.inspection()) << bench.store.inspectionMessage().toStdString();
    EXPECT_EQ(connection->text(), QStringLiteral("Wi‑Fi · подтвердите"));
    EXPECT_FALSE(frame->isEnabled());
    bench.store.approveDevice();
    EXPECT_EQ(connection->text(), QStringLiteral("Wi‑Fi · готов"));
    ASSERT_TRUE(frame->isEnabled());

    // The frame trace, confirmed in its alert, homes first and runs to its end.
    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    QTest::mouseClick(frame, Qt::LeftButton);
    ASSERT_EQ(bench.prompts->alerts.size(), 1u);
    EXPECT_EQ(bench.prompts->alerts[0].message, QStringLiteral("Запустить движение без излучения?"));
    EXPECT_EQ(bench.prompts->alerts[0].buttons, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Запустить")}));
    EXPECT_EQ(bench.studio().preview(), PreviewMode::toolpath);
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(shown,
        (std::vector<QString>{QStringLiteral("Готов к подготовке"), QStringLiteral("Проверка контроллера"),
            QStringLiteral("Выполняется обход границы"), QStringLiteral("Движение завершено · GRBL Idle")}));
    EXPECT_NE(bench.controller.received().find("$H\n"), std::string::npos);
    auto* progressLine = bench.find<QLabel>("progressLine");
    EXPECT_TRUE(progressLine->isVisible());
    const QString lines = QString::number(bench.store.total());
    EXPECT_EQ(progressLine->text(), QStringLiteral("Контроллер принял ") + lines + QStringLiteral(" из ") + lines
            + QStringLiteral(" команд. На холсте выделены завершённые проходы."));

    // A laser job on a slow machine, stopped from the run bar while it burns. Filled, the
    // rectangle takes a hundred lines of a fifth of a second each, enough for progress reports before the first block ends.
    bench.store.updateLayer(bench.store.project().layers[0].id,
        [](laser::Layer& layer) { layer.operation = laser::Operation::fill; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.store.compiled() == PlanInput::of(bench.store.project()) && frame->isEnabled(); }, 10'000));
    test::homedController(bench.controller, 0.1);
    bench.store.setHome(false);
    bench.controller.clearReceived();
    shown.clear();
    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    QTest::mouseClick(laserRun, Qt::LeftButton);
    ASSERT_EQ(bench.prompts->alerts.size(), 2u);
    EXPECT_EQ(bench.prompts->alerts[1].message, QStringLiteral("Запустить обработку с излучением?"));
    ASSERT_TRUE(bench.store.busy());
    ASSERT_TRUE(bench.controller.waitForReceived("M4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() != QStringLiteral("Проверка контроллера"); }, 10'000));
    EXPECT_EQ(status->text(), QStringLiteral("Прямоугольник · проход 1 из 1"));

    auto* stop = bench.find<QPushButton>("stop");
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(status->text(), QStringLiteral("Останавливаю связь со станком…"));
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(status->text(), QStringLiteral("Остановка запрошена. Проверьте станок."));
    EXPECT_EQ(shown,
        (std::vector<QString>{QStringLiteral("Проверка контроллера"), QStringLiteral("Прямоугольник · проход 1 из 1"),
            QStringLiteral("Останавливаю связь со станком…"), QStringLiteral("Остановка запрошена. Проверьте станок.")}));

    // A feed hold, then a soft reset, after the last job line. The session wrote them before it
    // returned; the controller reads them on its own thread, possibly later.
    ASSERT_TRUE(bench.controller.waitForReceived("!\x18"));
    const std::string wire = bench.controller.received();
    const std::size_t hold = wire.rfind('!');
    ASSERT_NE(hold, std::string::npos) << wire;
    EXPECT_EQ(wire.substr(hold, 2), "!\x18") << wire;
    EXPECT_LT(wire.rfind("M4"), hold);
    EXPECT_TRUE(frame->isVisible());
}

} // namespace
} // namespace kestrune
