#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Store/Support/AnsweringPrompts.hpp"
#include "KestruneLaser/Store/Support/TestControllerLink.hpp"

#include "Support/SimulatedGRBL.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kestrune::StudioStore;
using kestrune::test::AnsweringPrompts;
using kestrune::test::TestControllerLink;
using laser::MachineAction;
using laser::test::GRBLMachine;
using laser::test::SimulatedGRBL;
using namespace std::chrono_literals;

namespace {

using Statuses = std::vector<QString>;

const QString manualStatus = QStringLiteral("Ручное управление станком…");
const QString stoppingStatus = QStringLiteral("Останавливаю связь со станком…");
const QString stoppedStatus = QStringLiteral("Остановка запрошена. Проверьте станок.");
const QString notReadyNotice = QStringLiteral("Сначала прочитайте и подтвердите контроллер.");
const std::string stopBytes = "!\x18";

// A homed controller in Idle at machine (−100, −100), its work zero at (−150, −100), motion
// taking no time.
void homed(GRBLMachine& grbl)
{
    grbl.timeScale = 0;
    grbl.coordinateSystems[0] = {-150, -100, 0};
    grbl.setPosition({-100, -100, 0});
}

// A store connected to a simulated controller over TCP, its reading approved, recording every
// status text it shows.
class Bench {
public:
    explicit Bench(const std::function<void(GRBLMachine&)>& setUp = homed)
    {
        controller.machine(setUp);
        store.setWireless(true);
        store.setHost(QStringLiteral("127.0.0.1"));
        store.setTcpPort(std::get<laser::Endpoint::TCP>(controller.endpoint().value).port);
        store.inspect();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store.inspecting(); }, 20000));
        store.approveDevice();
        EXPECT_TRUE(store.machineReady()) << store.inspectionMessage().toStdString();
        controller.clearReceived();
        QObject::connect(&store, &StudioStore::statusChanged, [this] { statuses.push_back(store.status()); });
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Waits for the running session to end.
    bool settled() { return QTest::qWaitFor([&] { return !store.busy(); }, 30000); }

    SimulatedGRBL controller;
    std::shared_ptr<TestControllerLink> link = std::make_shared<TestControllerLink>();
    std::shared_ptr<AnsweringPrompts> prompts = std::make_shared<AnsweringPrompts>();
    StudioStore store{prompts, link};
    Statuses statuses;
};

} // namespace

TEST(StudioStoreRunTest, ManualActions)
{
    struct Case {
        const char* name;
        MachineAction action;
        QString message; // of the confirmation; empty for none
        QString informativeText;
        QString done;
        std::optional<laser::MachinePosition> position;
    };
    const Case cases[] = {
        {"home", MachineAction::home(), QStringLiteral("Выполнить базирование?"),
            QStringLiteral("Каретка поедет к концевикам. Освободите путь."),
            QStringLiteral("Базирование завершено · GRBL Idle"), laser::MachinePosition{{-1, -1}, {149, 99}}},
        {"go to origin", MachineAction::goToOrigin(), QStringLiteral("Перейти к рабочему нулю?"),
            QStringLiteral("Каретка поедет к сохранённой точке G54 по X и Y. Освободите путь."),
            QStringLiteral("Каретка в рабочем нуле · GRBL Idle"), laser::MachinePosition{{-150, -100}, {0, 0}}},
        {"set origin", MachineAction::setOrigin(), QStringLiteral("Сохранить здесь рабочий ноль?"),
            QStringLiteral("Текущие X и Y станут точкой (0, 0) в G54. Предыдущий рабочий ноль будет заменён."),
            QStringLiteral("Рабочий ноль G54 сохранён"), laser::MachinePosition{{-100, -100}, {0, 0}}},
        {"jog", MachineAction::jog(laser::JogDirection::east, 10, 1000), QString(), QString(),
            QStringLiteral("Перемещение завершено · GRBL Idle"), laser::MachinePosition{{-90, -100}, {60, 0}}},
    };
    for (const Case& c : cases) {
        Bench bench;
        StudioStore& store = bench.store;
        if (!c.message.isEmpty()) {
            // Cancelled or dismissed: nothing at all.
            bench.prompts->choose(QStringLiteral("Отмена"));
            store.move(c.action);
            store.move(c.action);
            EXPECT_FALSE(store.busy()) << c.name;
            EXPECT_EQ(bench.link->sessions(), 0) << c.name;
            EXPECT_TRUE(bench.statuses.empty()) << c.name;
            bench.prompts->choose(QStringLiteral("Выполнить"));
        }
        store.move(c.action);
        EXPECT_TRUE(store.busy()) << c.name;
        EXPECT_FALSE(store.jobInProgress()) << c.name;
        EXPECT_FALSE(store.machineReady()) << c.name;
        ASSERT_TRUE(bench.settled()) << c.name;
        EXPECT_EQ(bench.statuses, (Statuses{manualStatus, c.done})) << c.name;
        EXPECT_EQ(store.machinePosition(), c.position) << c.name;
        EXPECT_FALSE(store.run()) << c.name;
        EXPECT_TRUE(store.machineReady()) << c.name;

        const auto& alerts = bench.prompts->alerts;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(alerts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(alerts.size(), 3u) << c.name;
        for (const auto& alert : alerts) {
            EXPECT_EQ(alert.style, kestrune::Prompts::AlertStyle::warning) << c.name;
            EXPECT_EQ(alert.message, c.message) << c.name;
            EXPECT_EQ(alert.informativeText, c.informativeText) << c.name;
            EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Выполнить")})) << c.name;
        }
    }
}

TEST(StudioStoreRunTest, ManualActionEndsSilentlyWhenTheControllerChangedDuringItsQuestion)
{
    const std::function<void(StudioStore&)> changes[] = {
        [](StudioStore& store) { store.setHost(QStringLiteral("127.0.0.2")); },
        [](StudioStore& store) { store.setWireless(false); },
        [](StudioStore& store) { store.inspect(); }, // a new reading drops the approval
    };
    for (const auto& change : changes) {
        Bench bench;
        StudioStore& store = bench.store;
        const QString notice = store.notice();
        bench.prompts->choose(QStringLiteral("Выполнить"));
        bench.prompts->whileShown = [&] { change(store); };
        store.move(MachineAction::home());
        EXPECT_EQ(bench.prompts->alerts.size(), 1u);
        EXPECT_EQ(bench.link->sessions(), 0);
        EXPECT_FALSE(store.busy());
        EXPECT_EQ(store.notice(), notice);
        EXPECT_TRUE(bench.statuses.empty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store.inspecting(); }, 20000));
    }

    // Without a ready controller nothing is asked.
    Bench bench;
    bench.store.setHost(QStringLiteral("127.0.0.2"));
    bench.store.move(MachineAction::jog(laser::JogDirection::north, 1, 100));
    bench.store.move(MachineAction::home());
    EXPECT_EQ(bench.store.notice(), notReadyNotice);
    EXPECT_TRUE(bench.prompts->alerts.empty());
    EXPECT_EQ(bench.link->sessions(), 0);
}

TEST(StudioStoreRunTest, FailedManualActionShowsItsErrorWithoutPosition)
{
    Bench bench;
    StudioStore& store = bench.store;
    store.move(MachineAction::jog(laser::JogDirection::east, 10, 1000));
    ASSERT_TRUE(bench.settled());
    ASSERT_TRUE(store.machinePosition());

    store.move(MachineAction::jog(laser::JogDirection::west, 150, 1000));
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(store.status(), QStringLiteral("Шаг должен быть 0,1–100 мм, а подача в пределах скорости станка."));
    EXPECT_FALSE(store.machinePosition());
    EXPECT_FALSE(store.run());
    EXPECT_TRUE(store.machineReady());
}

TEST(StudioStoreRunTest, StopDuringHoming)
{
    Bench bench([](GRBLMachine& g) {
        homed(g);
        g.timeScale = 1; // homing takes about 17 s
    });
    StudioStore& store = bench.store;
    bench.prompts->choose(QStringLiteral("Выполнить"));
    store.move(MachineAction::home());
    ASSERT_TRUE(bench.controller.waitForReceived("$H\n"));
    const auto session = store.run();
    ASSERT_TRUE(session);

    store.move(MachineAction::jog(laser::JogDirection::east, 10, 1000));
    EXPECT_EQ(store.notice(), notReadyNotice) << "refused while busy";
    store.requestStop();
    EXPECT_EQ(store.status(), stoppingStatus);
    EXPECT_TRUE(store.busy()) << "until the session has returned";
    EXPECT_EQ(store.run(), session);
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(bench.statuses, (Statuses{manualStatus, stoppingStatus, stoppedStatus}));
    EXPECT_TRUE(bench.controller.received().ends_with("$H\n" + stopBytes)) << bench.controller.received();
    EXPECT_FALSE(store.machinePosition());
    EXPECT_FALSE(store.run());

    // Without a session the stop command only says so.
    store.requestStop();
    EXPECT_EQ(store.status(), stoppingStatus);
}
