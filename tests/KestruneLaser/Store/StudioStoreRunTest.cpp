/*
 * Drives StudioStore end to end against a simulated GRBL controller reached over a local TCP port.
 * It covers manual machine actions, frame, dry and laser runs, stops, lost links and the guards
 * that refuse a start. ApprovedStore builds each bench: it points the store at the simulator,
 * waits for the reading to finish, approves the device, clears what the simulator has received so
 * far and records each status the store announces. Tests then install a project, wait for its plan
 * and queue answers in ScriptedPrompts for the confirmation alerts. They start a session and wait
 * until the store is no longer busy before checking statuses, counters and the bytes on the wire.
 * A plan matching the current project and an approved device must both be in place before start or
 * move does more than set a notice.
 */
#include "KestruneLaser/Support/StoreTesting.hpp"
#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Support/TestControllerLink.hpp"

#include "Support/HostileImages.hpp"
#include "Support/SimulatedGRBL.hpp"
#include "Support/TestData.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

using kestrune::PlanInput;
using kestrune::StudioStore;
using kestrune::test::FieldSpy;
using kestrune::ScriptedPrompts;
using kestrune::test::TestControllerLink;
using laser::MachineAction;
using laser::test::GRBLMachine;
using laser::test::SimulatedGRBL;
using namespace std::chrono_literals;

namespace {

using Statuses = std::vector<QString>;

// Status and notice texts are compared verbatim against what the store shows, so any change of the
// store's wording must be mirrored here.
const QString manualStatus = QStringLiteral("Ручное управление станком…");
const QString stoppingStatus = QStringLiteral("Останавливаю связь со станком…");
const QString stoppedStatus = QStringLiteral("Остановка запрошена. Проверьте станок.");
const QString notReadyNotice = QStringLiteral("Сначала прочитайте и подтвердите контроллер.");
// The bytes a stop sends, in order: feed hold, then soft reset (Ctrl-X). Tests look for them at
// the very end of what the controller received.
const std::string stopBytes = "!\x18";

// A homed controller in Idle at machine (−100, −100), its work zero at (−150, −100), motion
// taking no time.
void homed(GRBLMachine& grbl)
{
    // With timeScale 0 the simulator moves instantly, so sessions settle well within the waits
    // below.
    grbl.timeScale = 0;
    // Machine (−100, −100) minus the work zero (−150, −100) gives work (50, 0); the jog case in
    // ManualActions moves 10 mm east from there to machine (−90, −100), work (60, 0).
    grbl.coordinateSystems[0] = {-150, -100, 0};
    grbl.setPosition({-100, -100, 0});
}

// The same, its motion taking the time it takes (a pass of ellipseTwice() about 6 s).
void homedAtPace(GRBLMachine& grbl)
{
    homed(grbl);
    // Real pace lets a stop or a drop land while the job is still sending, which the slow tests
    // below rely on.
    grbl.timeScale = 1;
}

const QString checkingStatus = QStringLiteral("Проверка контроллера");
const QString guardNotice = QStringLiteral("Подтвердите контроллер и дождитесь расчёта траектории.");
const QString unpoweredNotice = QStringLiteral("В проекте нет траекторий с ненулевой мощностью.");
const QString modelNotice = QStringLiteral("Перед прожигом укажите модель и оптическую мощность.");
const QString movedStatus = QStringLiteral("Движение завершено · GRBL Idle");
const QString burnedStatus = QStringLiteral("Обработка завершена · GRBL Idle");
// Buttons of every run confirmation; answering with the second starts the run, while an alert with
// no answer queued is dismissed.
const QStringList runButtons{QStringLiteral("Отмена"), QStringLiteral("Запустить")};

// A project of one ellipse of 128 points, engraved twice: each pass a block of more than 128 lines.
laser::Project ellipseTwice()
{
    laser::Layer ellipse = laser::Layer::ellipse();
    // Two passes make the statuses name pass 1 and pass 2 of 2, and give more than 2·128 job
    // lines.
    ellipse.passes = 2;
    laser::Project project;
    // A named laser model, so the laser start's model guard lets the run through.
    project.machine.laser = laser::LaserModel::diode10;
    project.layers = {ellipse};
    return project;
}

// A store connected to a simulated controller over TCP, its reading approved, recording every
// status text it shows.
class ApprovedStore {
public:
    // Defaulting setUp to homed puts the simulator in Idle with a work zero, which the approval
    // and the runs below assume.
    explicit ApprovedStore(const std::function<void(GRBLMachine&)>& setUp = homed)
    {
        controller.machine(setUp);
        store.setWireless(true);
        store.setHost(QStringLiteral("127.0.0.1"));
        // The simulator listens on a TCP endpoint; std::get throws if the endpoint held another
        // alternative.
        store.setTcpPort(std::get<laser::Endpoint::TCP>(controller.endpoint().value).port);
        store.inspect();
        // approveDevice works on the finished reading, so the bench waits up to 20 s for
        // inspecting() to turn false.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store.inspecting(); }, 20000));
        store.approveDevice();
        // On failure the reading's message is printed, since it says why the controller was not
        // accepted.
        EXPECT_TRUE(store.machineReady()) << store.inspectionMessage().toStdString();
        // Forgetting the reading's traffic makes a session's own checking queries the start of
        // received().
        controller.clearReceived();
        // Connected only after approval, so statuses of the reading are not recorded; a runChanged
        // that does not announce a status change adds nothing.
        QObject::connect(&store, &StudioStore::runChanged, [this] {
            if (store.announces(&StudioStore::Run::status))
                statuses.push_back(store.status());
        });
    }
    // Not copyable: the connected lambda captures this, and a copy would record into the wrong
    // bench.
    ApprovedStore(const ApprovedStore&) = delete;
    ApprovedStore& operator=(const ApprovedStore&) = delete;

    // Installs the project and waits for its plan.
    bool planned(const laser::Project& project)
    {
        kestrune::test::setProject(store, project);
        // The planning's token comes from planTask, a bench member, so it stays valid while the
        // bench lives.
        store.rebuild(PlanInput::of(store.project()), planTask.get_token());
        // Waits for a plan built from this very project, not an older positioned one: compiled()
        // must equal the current project's plan input.
        return QTest::qWaitFor([&] { return store.positionedPlan() && store.compiled() == PlanInput::of(store.project()); }, 30000);
    }

    // The job lines of the plan that `mode` sends.
    std::vector<std::vector<std::string>> blocks(StudioStore::RunMode mode) const
    {
        // Dereferences the positioned plan, so call it only after planned() returned true.
        const laser::Plan& plan = *store.positionedPlan();
        // A frame and a dry run send plans derived from the plan; any other mode sends the plan's
        // own blocks.
        if (mode == StudioStore::RunMode::frame)
            return plan.frame().commandBlocks();
        if (mode == StudioStore::RunMode::dry)
            return plan.dryRun().commandBlocks();
        return plan.commandBlocks();
    }

    // Plans ellipseTwice() and starts `mode` from where the head stands, confirmed; false when
    // no session starts.
    bool startedEllipse(StudioStore::RunMode mode)
    {
        if (!planned(ellipseTwice()))
            return false;
        // With homing off the session starts from where the head stands, so no $H precedes the job
        // lines.
        store.setHome(false);
        // Queued before start so the confirmation shown inside start is answered with the run
        // button.
        prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
        store.start(mode);
        // run() holds the session while one exists; having none right after start means the start
        // was refused or dismissed.
        return static_cast<bool>(store.run());
    }

    // Waits for the running session to end.
    bool settled() { return QTest::qWaitFor([&] { return !store.busy(); }, 30000); }

    // Declared first, the simulator is destroyed last, after the store and its session.
    SimulatedGRBL controller;
    // The link counts the sessions opened, which tests read to show that nothing reached the
    // controller.
    std::shared_ptr<TestControllerLink> link = std::make_shared<TestControllerLink>();
    // Replays queued alert and panel answers and records each alert shown, with its style, texts
    // and buttons.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    // Declared after prompts and link, so both exist when the store is built from them.
    StudioStore store{prompts, link};
    Statuses statuses;
    std::stop_source planTask;
};

} // namespace

// Each manual action runs on a fresh bench; the first three ask before they run, a jog goes
// without asking.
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
    // Positions are {machine, work}: homing ends at machine (−1, −1), work (149, 99) against the
    // work zero at (−150, −100); setting the origin makes the current machine point work (0, 0).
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
        ApprovedStore bench;
        StudioStore& store = bench.store;
        // Only actions that ask get the refusal round: one move answered with cancel, then one
        // with nothing queued, which is dismissed.
        if (!c.message.isEmpty()) {
            // Cancelled or dismissed: nothing at all.
            bench.prompts->alertAnswers.push_back(QStringLiteral("Отмена"));
            store.move(c.action);
            store.move(c.action);
            EXPECT_FALSE(store.busy()) << c.name;
            EXPECT_EQ(bench.link->sessions(), 0) << c.name;
            EXPECT_TRUE(bench.statuses.empty()) << c.name;
            // The third alert, answered with the action button, is the one that runs.
            bench.prompts->alertAnswers.push_back(QStringLiteral("Выполнить"));
        }
        store.move(c.action);
        // Busy at once, yet not a job in progress, and the controller is not ready while the
        // session holds it.
        EXPECT_TRUE(store.busy()) << c.name;
        EXPECT_FALSE(store.jobInProgress()) << c.name;
        EXPECT_FALSE(store.machineReady()) << c.name;
        ASSERT_TRUE(bench.settled()) << c.name;
        // Exactly two statuses: the manual-control text, then the action's own result.
        EXPECT_EQ(bench.statuses, (Statuses{manualStatus, c.done})) << c.name;
        EXPECT_EQ(store.machinePosition(), c.position) << c.name;
        // Once settled the session is gone and the controller is ready again for the next action.
        EXPECT_FALSE(store.run()) << c.name;
        EXPECT_TRUE(store.machineReady()) << c.name;

        const auto& alerts = bench.prompts->alerts;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(alerts.empty()) << c.name;
            continue;
        }
        // Three alerts: the cancelled one, the dismissed one and the one that ran, all with the
        // same texts.
        ASSERT_EQ(alerts.size(), 3u) << c.name;
        for (const auto& alert : alerts) {
            EXPECT_EQ(alert.style, kestrune::Prompts::AlertStyle::warning) << c.name;
            EXPECT_EQ(alert.message, c.message) << c.name;
            EXPECT_EQ(alert.informativeText, c.informativeText) << c.name;
            EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Выполнить")})) << c.name;
        }
    }
}

// A controller change made while the confirmation is shown makes the answered action end with the
// not-ready notice and no session.
TEST(StudioStoreRunTest, ManualActionSaysWhyWhenTheControllerChangedDuringItsQuestion)
{
    const std::function<void(StudioStore&)> changes[] = {
        [](StudioStore& store) { store.setHost(QStringLiteral("127.0.0.2")); },
        [](StudioStore& store) { store.setWireless(false); },
        [](StudioStore& store) { store.inspect(); }, // a new reading drops the approval
    };
    for (const auto& change : changes) {
        ApprovedStore bench;
        StudioStore& store = bench.store;
        bench.prompts->alertAnswers.push_back(QStringLiteral("Выполнить"));
        // whileShown runs while the alert is open, so each change happens between the question and
        // its answer.
        bench.prompts->whileShown = [&] { change(store); };
        store.move(MachineAction::home());
        EXPECT_EQ(bench.prompts->alerts.size(), 1u);
        EXPECT_EQ(bench.link->sessions(), 0);
        EXPECT_FALSE(store.busy());
        EXPECT_EQ(store.notice(), notReadyNotice);
        EXPECT_TRUE(bench.statuses.empty());
        // The inspect case leaves a reading going; waiting for it keeps that reading from
        // outliving the bench.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store.inspecting(); }, 20000));
    }

    // Without a ready controller nothing is asked.
    ApprovedStore bench;
    // Another host makes the controller unready before any move, so neither the jog nor homing
    // asks anything.
    bench.store.setHost(QStringLiteral("127.0.0.2"));
    bench.store.move(MachineAction::jog(laser::JogDirection::north, 1, 100));
    bench.store.move(MachineAction::home());
    EXPECT_EQ(bench.store.notice(), notReadyNotice);
    EXPECT_TRUE(bench.prompts->alerts.empty());
    EXPECT_EQ(bench.link->sessions(), 0);
}

// A session that fails reports its error and drops the known position, while the controller stays
// approved.
TEST(StudioStoreRunTest, FailedManualActionShowsItsErrorWithoutPosition)
{
    ApprovedStore bench;
    StudioStore& store = bench.store;
    store.move(MachineAction::jog(laser::JogDirection::east, 10, 1000));
    ASSERT_TRUE(bench.settled());
    // The first jog leaves a known position, so the failure below is seen to clear it.
    ASSERT_TRUE(store.machinePosition());

    // A 150 mm step is outside the 0.1–100 mm range the refusal names, so the session refuses it.
    store.move(MachineAction::jog(laser::JogDirection::west, 150, 1000));
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(store.status(), QStringLiteral("Шаг должен быть 0,1–100 мм, а подача в пределах скорости станка."));
    EXPECT_FALSE(store.machinePosition());
    EXPECT_FALSE(store.run());
    // A refusal by the session itself keeps the controller ready; only a lost link asks for a new
    // reading.
    EXPECT_TRUE(store.machineReady());
}

// A stop during homing sends the stop bytes, keeps the session until it returns and ends with the
// stopped status.
TEST(StudioStoreRunTest, StopDuringHoming)
{
    ApprovedStore bench([](GRBLMachine& g) {
        homed(g);
        g.timeScale = 1; // homing takes about 17 s
    });
    StudioStore& store = bench.store;
    bench.prompts->alertAnswers.push_back(QStringLiteral("Выполнить"));
    store.move(MachineAction::home());
    // Waiting for $H on the wire makes the stop land during homing, not before the session has
    // sent anything.
    ASSERT_TRUE(bench.controller.waitForReceived("$H\n"));
    const auto session = store.run();
    ASSERT_TRUE(session);

    // An action while busy is refused with the not-ready notice and leaves the running session in
    // place.
    store.move(MachineAction::jog(laser::JogDirection::east, 10, 1000));
    EXPECT_EQ(store.notice(), notReadyNotice) << "refused while busy";
    // The stopping status is set at once, but the session object stays until it returns.
    store.requestStop();
    EXPECT_EQ(store.status(), stoppingStatus);
    EXPECT_TRUE(store.busy()) << "until the session has returned";
    EXPECT_EQ(store.run(), session);
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(bench.statuses, (Statuses{manualStatus, stoppingStatus, stoppedStatus}));
    // The stopping bytes went out before the session returned; the controller may read them later.
    ASSERT_TRUE(bench.controller.waitForReceived("$H\n" + stopBytes));
    // Nothing follows the stop bytes: the session sent no more after them.
    EXPECT_TRUE(bench.controller.received().ends_with("$H\n" + stopBytes)) << bench.controller.received();
    EXPECT_FALSE(store.machinePosition());
    EXPECT_FALSE(store.run());

    // Once the session has ended a stop has nothing to stop and claims nothing.
    store.requestStop();
    EXPECT_EQ(store.status(), stoppedStatus);
    EXPECT_EQ(bench.statuses.back(), stoppedStatus);
}

TEST(StudioStoreRunTest, DryRunShowsEachPass)
{
    ApprovedStore bench;
    StudioStore& store = bench.store;
    ASSERT_TRUE(bench.planned(ellipseTwice()));
    store.setHome(false);
    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    store.start(StudioStore::RunMode::dry);

    // The alert is answered inside start, so by the time start returns it is recorded and the dry
    // run is under way.
    ASSERT_EQ(bench.prompts->alerts.size(), 1u);
    const auto& alert = bench.prompts->alerts.front();
    EXPECT_EQ(alert.style, kestrune::Prompts::AlertStyle::warning);
    EXPECT_EQ(alert.message, QStringLiteral("Запустить движение без излучения?"));
    EXPECT_EQ(alert.informativeText,
        QStringLiteral("Координаты макета отсчитываются от рабочего нуля G54. Проверьте поле, крепление заготовки и "
                       "доступ к аппаратной остановке. Подтвердите, что станок уже базирован."));
    EXPECT_EQ(alert.buttons, runButtons);
    EXPECT_TRUE(store.busy());
    EXPECT_TRUE(store.jobInProgress());
    // A dry run moves without emission, so powered() is false.
    EXPECT_FALSE(store.powered());

    ASSERT_TRUE(bench.settled());
    // Each pass is announced when it begins and when it ends, between the checking status and the
    // final Idle status.
    EXPECT_EQ(bench.statuses,
        (Statuses{checkingStatus, QStringLiteral("Эллипс · проход 1 из 2"), QStringLiteral("Эллипс · завершён проход 1 из 2"),
            QStringLiteral("Эллипс · проход 2 из 2"), QStringLiteral("Эллипс · завершён проход 2 из 2"), movedStatus}));
    EXPECT_FALSE(store.jobInProgress());
    EXPECT_FALSE(store.run());
    // Every move of the plan finished, the line total exceeds two passes of 128 points, and every
    // line was accepted.
    const auto moves = static_cast<std::int64_t>(store.positionedPlan()->moves.size());
    EXPECT_EQ(store.finishedMoves(), moves);
    EXPECT_GT(store.total(), 2 * 128);
    EXPECT_EQ(store.accepted(), store.total());

    // Every line of the dry run went out, and no "$H".
    std::string lines;
    // Rebuilds the expected wire text from the dry-run blocks, each line ending in a newline.
    for (const auto& block : bench.blocks(StudioStore::RunMode::dry)) {
        for (const auto& line : block)
            lines += line + "\n";
    }
    std::string wire = bench.controller.received();
    // Status queries '?' interleave with the job at points that vary from run to run, so they are
    // removed before comparing.
    std::erase(wire, '?');
    // The session's own checks $I, $$, $N and $# come first, then the job lines alone, with no $H
    // since homing is off.
    EXPECT_EQ(wire, "$I\n$$\n$N\n$#\n" + lines);
}

// Blocks shorter than the progress cadence: the status names the pass being burned from its first
// line on, and the frame names itself before the controller has taken all of it.
TEST(StudioStoreRunTest, ShortBlocksNameThePassBeingSent)
{
    ApprovedStore bench;
    StudioStore& store = bench.store;
    laser::Layer star = laser::Layer::rectangle();
    star.name = "Звезда";
    laser::Layer rings = laser::Layer::rectangle();
    rings.name = "Кольца";
    // A second rectangle at (50, 10) gives a second layer, named in its own pass statuses.
    rings.position = {50, 10};
    laser::Project project;
    project.machine.laser = laser::LaserModel::diode10;
    project.layers = {star, rings};
    ASSERT_TRUE(bench.planned(project));
    // Every block stays under 32 lines, so the short-block case described above is the one tested.
    for (const auto& block : bench.blocks(StudioStore::RunMode::laser))
        ASSERT_LT(block.size(), 32u);

    std::vector<std::pair<QString, std::int64_t>> shown; // each status with the lines accepted by then
    // A second recorder beside the bench's, pairing each status with the accepted count at that
    // moment.
    QObject::connect(&store, &StudioStore::runChanged, [&] {
        if (store.announces(&StudioStore::Run::status))
            shown.emplace_back(store.status(), store.accepted());
    });
    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    store.start(StudioStore::RunMode::frame);
    ASSERT_TRUE(bench.settled());
    // Three statuses for a frame: checking, the frame's own, and the final one; the second is
    // shown with one line already accepted.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].first, QStringLiteral("Выполняется обход границы"));
    EXPECT_EQ(shown[1].second, 1) << "from the first line on";

    // Cleared so the laser run's statuses are compared alone.
    bench.statuses.clear();
    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    // Homing is still on here, since this bench never called setHome(false).
    store.start(StudioStore::RunMode::laser);
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(bench.statuses,
        (Statuses{checkingStatus, QStringLiteral("Звезда · проход 1 из 1"), QStringLiteral("Звезда · завершён проход 1 из 1"),
            QStringLiteral("Кольца · проход 1 из 1"), QStringLiteral("Кольца · завершён проход 1 из 1"), burnedStatus}));
}

TEST(StudioStoreRunTest, FrameAndLaserRuns)
{
    ApprovedStore bench;
    StudioStore& store = bench.store;
    laser::Project project = ellipseTwice();
    // A centered job is what the laser confirmation's text describes, the center meeting the work
    // zero.
    project.jobAnchor = laser::JobAnchor::center;
    ASSERT_TRUE(bench.planned(project));
    // Counts announcements of finishedMoves across both runs.
    FieldSpy finished(store, &StudioStore::Run::finishedMoves);

    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    store.start(StudioStore::RunMode::frame);
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(bench.statuses, (Statuses{checkingStatus, QStringLiteral("Выполняется обход границы"), movedStatus}));
    EXPECT_EQ(finished.count(), 0) << "a frame never counts moves";
    EXPECT_EQ(store.finishedMoves(), 0);
    EXPECT_EQ(store.accepted(), store.total());
    // Homing is on unless turned off, so $H directly follows the session's checks.
    EXPECT_TRUE(bench.controller.received().starts_with("$I\n$$\n$N\n$#\n$H\n")) << "home is on by default";

    bench.statuses.clear();
    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    store.start(StudioStore::RunMode::laser);
    // Two alerts by now: the frame's and the laser run's.
    ASSERT_EQ(bench.prompts->alerts.size(), 2u);
    const auto& alert = bench.prompts->alerts.back();
    EXPECT_EQ(alert.message, QStringLiteral("Запустить обработку с излучением?"));
    EXPECT_EQ(alert.informativeText,
        QStringLiteral("Центр задания совпадёт с рабочим нулём G54. Проверьте поле, крепление заготовки и доступ к "
                       "аппаратной остановке. Станок выполнит базирование перед движением."));
    EXPECT_EQ(alert.buttons, runButtons);
    // powered() is true as soon as a laser run starts and stays so after it ends.
    EXPECT_TRUE(store.powered());
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(bench.statuses.front(), checkingStatus);
    EXPECT_EQ(bench.statuses.back(), burnedStatus);
    EXPECT_EQ(store.finishedMoves(), static_cast<std::int64_t>(store.positionedPlan()->moves.size()));
    EXPECT_TRUE(store.powered()) << "the last job was a laser run";
    // machine() runs the check on the simulator's state: the spindle is off once the burn has
    // ended.
    bench.controller.machine([](GRBLMachine& g) { EXPECT_FALSE(g.spindleOn()); });
}

TEST(StudioStoreRunTest, StartGuards)
{
    using Mode = StudioStore::RunMode;
    ApprovedStore bench;
    StudioStore& store = bench.store;
    // The run bar's filter (canStart) is the first of the guards: whatever it refuses, the start
    // refuses; the start refuses more.
    const auto refused = [&](Mode mode, const QString& notice, const char* name) {
        store.setNotice(QString());
        store.start(mode);
        EXPECT_EQ(store.notice(), notice) << name;
        EXPECT_TRUE(bench.prompts->alerts.empty()) << name;
        EXPECT_FALSE(store.busy()) << name;
    };
    // With no answer queued the alert is dismissed: the start asks once, leaves no notice and
    // starts nothing; the alert is then cleared for the next call.
    const auto asked = [&](Mode mode, const char* name) {
        EXPECT_TRUE(store.canStart()) << name;
        store.setNotice(QString());
        store.start(mode); // dismissed
        EXPECT_EQ(store.notice(), QString()) << name;
        EXPECT_EQ(bench.prompts->alerts.size(), 1u) << name;
        EXPECT_FALSE(store.busy()) << name;
        bench.prompts->alerts.clear();
    };

    refused(Mode::frame, guardNotice, "no plan yet");
    EXPECT_FALSE(store.canStart());
    // An empty project plans, but a plan without moves is still refused.
    ASSERT_TRUE(bench.planned(laser::Project()));
    refused(Mode::frame, guardNotice, "a plan without moves");
    EXPECT_FALSE(store.canStart());

    laser::Project project = ellipseTwice();
    ASSERT_TRUE(bench.planned(project));
    // Editing passes after planning leaves the plan stale until planned() runs again.
    store.updateLayer(project.layers[0].id, [](laser::Layer& layer) { layer.passes = 3; });
    refused(Mode::dry, guardNotice, "an edit the plan does not include");
    ASSERT_TRUE(bench.planned(project));
    // Another host is not the approved endpoint; going back to the approved host restores
    // readiness without a new reading.
    store.setHost(QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(store.canStart());
    refused(Mode::frame, guardNotice, "another endpoint");
    store.setHost(QStringLiteral("127.0.0.1"));
    asked(Mode::frame, "approved again");

    // Zero power on the only layer: a laser start is refused with its own notice while canStart
    // stays true, and frame and dry run still ask.
    project.layers[0].power = 0;
    ASSERT_TRUE(bench.planned(project));
    refused(Mode::laser, unpoweredNotice, "nothing powered");
    EXPECT_TRUE(store.canStart()) << "the start itself says what is missing";
    asked(Mode::frame, "nothing powered, frame");
    asked(Mode::dry, "nothing powered, dry run");

    struct Model {
        std::optional<laser::LaserModel> model;
        std::optional<std::string> name;
        std::optional<double> watts;
        bool accepted;
    };
    // Whether a laser start gets as far as asking: a custom model needs a non-blank name and watts
    // within 0.1–1000, while a named model needs neither.
    const Model models[] = {
        {std::nullopt, std::nullopt, 5, false},
        {laser::LaserModel::custom, "Мой лазер", std::nullopt, false},
        {laser::LaserModel::custom, "  ", 5, false},
        {laser::LaserModel::custom, "Мой лазер", 0.1, true},
        {laser::LaserModel::custom, "Мой лазер", 0.09, false},
        {laser::LaserModel::custom, "Мой лазер", 1000, true},
        {laser::LaserModel::custom, "Мой лазер", 1000.5, false},
        {laser::LaserModel::diode40, std::nullopt, std::nullopt, true},
    };
    // Power restored so that the model settings alone decide.
    project.layers[0].power = 10;
    for (const Model& m : models) {
        project.machine.laser = m.model;
        project.machine.customModel = m.name;
        project.machine.customWatts = m.watts;
        ASSERT_TRUE(bench.planned(project));
        // Label for failures: the name or "no name", then the watts or -1.
        const std::string name = m.name.value_or("no name") + ", " + std::to_string(m.watts.value_or(-1));
        if (m.accepted)
            asked(Mode::laser, name.c_str());
        else
            refused(Mode::laser, modelNotice, name.c_str());
    }
    // No guard and no dismissed question opened a session.
    EXPECT_EQ(bench.link->sessions(), 0);
}

// The question runs a nested event loop; whatever changed meanwhile ends the start with the
// guard's notice.
TEST(StudioStoreRunTest, StartSaysWhyWhenSomethingChangedDuringItsQuestion)
{
    struct Case {
        const char* name;
        std::function<void(StudioStore&)> change;
        int sessions; // made meanwhile
    };
    // Each change makes the questioned dry run end with the guard notice; only the manual action
    // opens a session of its own while the question is open.
    const Case cases[] = {
        {"another host", [](StudioStore& store) { store.setHost(QStringLiteral("127.0.0.2")); }, 0},
        {"a new reading", [](StudioStore& store) { store.inspect(); }, 0},
        {"an edit", [](StudioStore& store) { store.updateLayer(store.project().layers[0].id, [](laser::Layer& l) { l.power = 20; }); }, 0},
        {"a manual action", [](StudioStore& store) { store.move(MachineAction::jog(laser::JogDirection::north, 1, 100)); }, 1},
    };
    for (const Case& c : cases) {
        ApprovedStore bench;
        StudioStore& store = bench.store;
        ASSERT_TRUE(bench.planned(ellipseTwice()));
        bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
        // The change runs while the alert is shown, before its answer returns to start.
        bench.prompts->whileShown = [&] { c.change(store); };
        store.start(StudioStore::RunMode::dry);
        EXPECT_EQ(bench.prompts->alerts.size(), 1u) << c.name;
        EXPECT_FALSE(store.jobInProgress()) << c.name;
        EXPECT_EQ(bench.link->sessions(), c.sessions) << c.name;
        EXPECT_EQ(store.notice(), guardNotice) << c.name;
        // No checking status: the dry run never began.
        EXPECT_TRUE(std::find(bench.statuses.begin(), bench.statuses.end(), checkingStatus) == bench.statuses.end())
            << c.name;
        // Lets the jog's session and the new reading finish before the bench is destroyed.
        EXPECT_TRUE(bench.settled()) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store.inspecting(); }, 20000)) << c.name;
    }
}

// An image decoded for seconds in the background holds up neither the job nor its stop: the
// stop reaches the controller while the import is still under way.
TEST(StudioStoreRunTest, AStopReachesTheControllerWhileAnImageIsImported)
{
    ApprovedStore bench(homedAtPace);
    StudioStore& store = bench.store;
    ASSERT_TRUE(bench.startedEllipse(StudioStore::RunMode::laser));
    const auto blocks = bench.blocks(StudioStore::RunMode::laser);
    // The line at index 40 of the first block on the wire shows the job is under way.
    ASSERT_TRUE(bench.controller.waitForReceived(blocks[0][40] + "\n", 20s));

    // 883 scans of a 12000² picture: decoded until the helper's processor limit.
    const laser::test::TemporaryDirectory folder;
    const std::filesystem::path scans = folder.path() / "scans.jpg";
    laser::test::writeFile(scans, laser::test::progressiveJpeg(12000, 13));
    // The panel answer picks the file; importing names it while the decode runs in the background.
    bench.prompts->panelAnswers = {scans};
    store.importArtwork();
    ASSERT_EQ(store.document().importing, QStringLiteral("scans.jpg"));

    store.requestStop();
    // The stop bytes must arrive within 20 s even though the decode is still running.
    ASSERT_TRUE(bench.controller.waitForReceived(stopBytes, 20s));
    EXPECT_EQ(store.document().importing, QStringLiteral("scans.jpg")) << "the import is still under way";
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(bench.statuses.back(), stoppedStatus);

    // Cancelling the import leaves the project with the ellipse alone.
    store.cancelImport();
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.document().importing.isEmpty(); }, 20000));
    EXPECT_EQ(store.project().layers.size(), 1u) << "the ellipse alone";
}

TEST(StudioStoreRunTest, StopDuringASlowJob)
{
    ApprovedStore bench(homedAtPace);
    StudioStore& store = bench.store;
    ASSERT_TRUE(bench.startedEllipse(StudioStore::RunMode::laser));
    const auto session = store.run();

    // The main thread does not turn its event loop while it waits here: progress piles up.
    const auto blocks = bench.blocks(StudioStore::RunMode::laser);
    // Queued progress is applied only when events are processed, so accepted() still reads 0 here.
    ASSERT_TRUE(bench.controller.waitForReceived(blocks[0][40] + "\n", 20s));
    EXPECT_EQ(store.accepted(), 0);
    store.requestStop();
    EXPECT_EQ(store.status(), stoppingStatus);
    EXPECT_TRUE(store.busy()) << "until the session has returned";
    EXPECT_EQ(store.run(), session);

    // Progress posted before the stop still counts, but the stop text stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.accepted() > 0 || !store.busy(); }, 20000));
    // At least 32 lines counted, and the stopping status is not overwritten by later progress.
    EXPECT_GE(store.accepted(), 32);
    EXPECT_EQ(store.status(), stoppingStatus);
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(bench.statuses, (Statuses{checkingStatus, stoppingStatus, stoppedStatus}));
    EXPECT_FALSE(store.jobInProgress());
    EXPECT_FALSE(store.run());
    EXPECT_TRUE(store.powered());
    EXPECT_LT(store.accepted(), store.total()) << "the counters show how far the job came";

    ASSERT_TRUE(bench.controller.waitForReceived(stopBytes));
    EXPECT_TRUE(bench.controller.received().ends_with(stopBytes)) << "feed hold, then soft reset";
    // The second-to-last line of the second block, which a finished job would have sent, is never
    // on the wire.
    const std::string lastLine = blocks[1][blocks[1].size() - 2] + "\n";
    EXPECT_EQ(bench.controller.received().find(lastLine), std::string::npos);
}

TEST(StudioStoreRunTest, ControllerVanishingMidJob)
{
    ApprovedStore bench(homedAtPace);
    StudioStore& store = bench.store;
    ASSERT_TRUE(bench.startedEllipse(StudioStore::RunMode::dry));
    // Drops only once lines have been accepted, so the loss comes during the job.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.accepted() >= 32; }, 20000));
    bench.controller.drop();
    ASSERT_TRUE(bench.settled());
    // Which of the link's texts depends on whether the loss was seen reading or writing.
    const QStringList lostLink{QStringLiteral("Контроллер отключён"), QStringLiteral("Потеряна связь с контроллером"),
        QStringLiteral("Ошибка передачи в USB-порт")};
    EXPECT_TRUE(lostLink.contains(store.status())) << store.status().toStdString();
    EXPECT_FALSE(store.jobInProgress());
    EXPECT_FALSE(store.run());
    // The counters keep what was accepted before the loss.
    EXPECT_GE(store.accepted(), 32);

    // The connection agrees with the status: the controller is to be read again.
    EXPECT_FALSE(store.inspection());
    EXPECT_FALSE(store.approvedEndpoint());
    EXPECT_FALSE(store.machineReady());
    EXPECT_FALSE(store.canStart());
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · проверьте"));
    EXPECT_EQ(store.inspectionMessage(), store.status());
    // A start now refuses with the guard notice, without asking.
    store.start(StudioStore::RunMode::frame);
    EXPECT_FALSE(store.busy());
    EXPECT_EQ(store.notice(), guardNotice);
}

// A controller gone between jobs is found out by the next start: its failure, the connection
// button and the run buttons agree until a reading finds it again; that reading ends the status.
// A failure the controller itself answers keeps the controller as read.
TEST(StudioStoreRunTest, OnlyALostControllerIsToBeReadAgain)
{
    ApprovedStore bench;
    StudioStore& store = bench.store;
    ASSERT_TRUE(bench.planned(ellipseTwice()));
    store.setHome(false);

    // Too long a jog is refused by the session: nothing about the link.
    store.move(MachineAction::jog(laser::JogDirection::west, 200, 300));
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(store.status(), QStringLiteral("Шаг должен быть 0,1–100 мм, а подача в пределах скорости станка."));
    // That refusal leaves the controller ready and the connection title ready.
    EXPECT_TRUE(store.machineReady());
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · готов"));

    for (const bool frameRun : {true, false}) {
        // The simulator is set to drop the link on $I, the session's first query, so the next
        // session meets a lost controller.
        bench.controller.machine([](GRBLMachine& g) { g.dropOn("$I"); });
        if (frameRun) {
            bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
            store.start(StudioStore::RunMode::frame);
        } else {
            store.move(MachineAction::jog(laser::JogDirection::east, 1, 300));
        }
        ASSERT_TRUE(bench.settled());
        EXPECT_EQ(store.status(), QStringLiteral("Контроллер отключён")) << frameRun;
        EXPECT_EQ(store.inspectionMessage(), store.status()) << frameRun;
        EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · проверьте")) << frameRun;
        EXPECT_FALSE(store.canStart()) << frameRun;
        EXPECT_FALSE(store.machineReady()) << frameRun;
        EXPECT_FALSE(store.machinePosition()) << frameRun;

        // A new reading finds the controller again and replaces the loss status with the ready
        // one.
        store.inspect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.inspecting(); }, 20000));
        EXPECT_EQ(store.status(), QStringLiteral("Готов к подготовке")) << frameRun;
        store.approveDevice();
        ASSERT_TRUE(store.machineReady()) << frameRun;
    }

    // A status written since the loss is not the reading's to end.
    bench.controller.machine([](GRBLMachine& g) { g.dropOn("$I"); });
    store.move(MachineAction::jog(laser::JogDirection::east, 1, 300));
    ASSERT_TRUE(bench.settled());
    // A status set after the loss is not the loss's text, so the reading leaves it in place.
    store.setStatus(QStringLiteral("Останавливаю связь со станком…"));
    store.inspect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.inspecting(); }, 20000));
    EXPECT_EQ(store.status(), QStringLiteral("Останавливаю связь со станком…"));
}

// A session refused because the controller is not at rest in Idle (in Alarm after a stopped
// job, say) leaves what it read: the machine panel shows that report, and the connection button
// and the run buttons agree with it, until the user approves the controller as it is now and
// homes it out of the alarm.
TEST(StudioStoreRunTest, RefusalInAlarmShowsTheControllerAsTheSessionFoundIt)
{
    // Runs a laser job at real pace, stops it during the first block, then puts the simulator in
    // Alarm at instant pace.
    const auto stopAJob = [](ApprovedStore& bench) {
        bench.controller.machine([](GRBLMachine& g) { g.timeScale = 1; });
        bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
        bench.store.start(StudioStore::RunMode::laser);
        ASSERT_TRUE(bench.controller.waitForReceived(bench.blocks(StudioStore::RunMode::laser)[0][40] + "\n", 20s));
        bench.store.requestStop();
        ASSERT_TRUE(bench.settled());
        EXPECT_EQ(bench.store.status(), stoppedStatus);
        EXPECT_EQ(bench.store.connectionTitle(), QStringLiteral("Wi‑Fi · готов")) << "a stop refuses nothing";
        // A reset in motion leaves the alarm; on a busy machine the job may have ended before the
        // stop reached it, and the controller is then put where a stop in motion leaves it.
        bench.controller.machine([](GRBLMachine& g) {
            g.timeScale = 0;
            // If the job ended before the stop reached it, Alarm is set by hand.
            if (g.state() != GRBLMachine::State::alarm)
                g.setState(GRBLMachine::State::alarm);
        });
    };
    // Two ways into Alarm, each paired with the refusal text the session reports.
    const struct {
        const char* name;
        std::function<void(ApprovedStore&)> toAlarm;
        std::function<void(ApprovedStore&)> attempt;
        QString refusal;
    } cases[] = {
        {"a laser start after a stopped job", stopAJob,
            [](ApprovedStore& bench) {
                bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
                bench.store.start(StudioStore::RunMode::laser);
            },
            QStringLiteral("Контроллер должен быть в состоянии Idle после базирования")},
        {"a jog in Alarm",
            [](ApprovedStore& bench) {
                bench.controller.machine([](GRBLMachine& g) { g.setState(GRBLMachine::State::alarm); });
            },
            [](ApprovedStore& bench) { bench.store.move(MachineAction::jog(laser::JogDirection::east, 1, 300)); },
            QStringLiteral("Станок должен быть базирован, в Idle, с включёнными мягкими пределами и отчётом в мм.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovedStore bench;
        StudioStore& store = bench.store;
        ASSERT_TRUE(bench.planned(ellipseTwice()));
        store.setHome(false);
        // Idle before, Alarm after: the reading is replaced by what the refused session found.
        ASSERT_TRUE(store.inspection()->state.starts_with("<Idle|"));
        c.toAlarm(bench);
        c.attempt(bench);
        ASSERT_TRUE(bench.settled());

        EXPECT_EQ(store.status(), c.refusal);
        ASSERT_TRUE(store.inspection());
        EXPECT_TRUE(store.inspection()->state.starts_with("<Alarm|")) << store.inspection()->state;
        EXPECT_EQ(store.inspectionMessage(), c.refusal);
        // The title asks for approval, not for a new reading.
        EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · подтвердите"));
        EXPECT_FALSE(store.canStart());
        EXPECT_FALSE(store.machineReady());

        // Approving the controller as read, then homing, brings it back to Idle and ready.
        store.approveDevice();
        bench.prompts->alertAnswers.push_back(QStringLiteral("Выполнить"));
        store.move(MachineAction::home());
        ASSERT_TRUE(bench.settled());
        EXPECT_EQ(store.status(), QStringLiteral("Базирование завершено · GRBL Idle"));
        EXPECT_TRUE(store.inspection()->state.starts_with("<Idle|")) << store.inspection()->state;
        EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · готов"));
        EXPECT_TRUE(store.canStart());
    }
}

// The plan is kept by an edit the planner does not read, but what the bar and the canvas show of
// the last job (its lines, its finished moves) belonged to the project as it was.
TEST(StudioStoreRunTest, AnyChangeOfTheProjectEndsWhatIsShownOfTheLastJob)
{
    // planRead marks an edit the planner reads; only for the other edits is the plan pointer
    // checked to be unchanged.
    const struct {
        const char* name;
        std::function<void(ApprovedStore&)> edit;
        bool planRead;
    } cases[] = {
        {"laser model", [](ApprovedStore& b) { b.store.chooseLaser(laser::LaserModel::diode20); }, false},
        {"optical power", [](ApprovedStore& b) { b.store.setOpticalWatts(7); }, false},
        {"material",
            [](ApprovedStore& b) { b.store.updateMachine([](laser::Machine& m) { m.material = "МДФ"; }); }, false},
        {"thickness", [](ApprovedStore& b) { b.store.updateMachine([](laser::Machine& m) { m.thickness = 4; }); },
            false},
        {"a saved test",
            [](ApprovedStore& b) {
                // Answering the calibration prompt with its save button adds the test to the
                // project.
                b.prompts->alertAnswers.push_back(QStringLiteral("Сохранить пробу"));
                b.store.addCalibration(b.store.project().layers[0]);
                EXPECT_EQ(b.store.notice(), QStringLiteral("Проба добавлена в проект"));
            },
            false},
        {"a layer's power",
            [](ApprovedStore& b) {
                b.store.updateLayer(b.store.project().layers[0].id, [](laser::Layer& layer) { layer.power = 20; });
            },
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovedStore bench;
        StudioStore& store = bench.store;
        laser::Project project = ellipseTwice();
        project.machine.material = "Фанера";
        project.machine.thickness = 3;
        ASSERT_TRUE(bench.planned(project));
        store.setHome(false);
        bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
        store.start(StudioStore::RunMode::dry);
        ASSERT_TRUE(bench.settled());
        ASSERT_EQ(store.status(), movedStatus);
        ASSERT_GT(store.total(), 0);
        ASSERT_GT(store.finishedMoves(), 0);
        // The plan before the edit, compared by pointer after it.
        const StudioStore::PlanPointer plan = store.plan();

        // Each edit must announce accepted exactly once while zeroing every counter.
        FieldSpy accepted(store, &StudioStore::Run::accepted);
        c.edit(bench);
        EXPECT_EQ(accepted.count(), 1);
        EXPECT_EQ(store.accepted(), 0);
        EXPECT_EQ(store.total(), 0);
        EXPECT_EQ(store.finishedMoves(), 0);
        if (!c.planRead) {
            EXPECT_EQ(store.plan(), plan) << "the plan is kept";
        }
    }
}

// Notices about sessions speak of the present: a refused start or action is forgotten once a
// session starts, the refused quit once the session has ended; other notices stay.
TEST(StudioStoreRunTest, SessionNoticesEndWithTheirState)
{
    ApprovedStore bench([](GRBLMachine& g) {
        homed(g);
        g.timeScale = 1;
    });
    StudioStore& store = bench.store;
    laser::Project project = ellipseTwice();
    // Without a laser model the laser start is refused with the model notice, while a frame still
    // runs.
    project.machine.laser.reset();
    ASSERT_TRUE(bench.planned(project));
    store.setHome(false);

    store.start(StudioStore::RunMode::laser);
    EXPECT_EQ(store.notice(), modelNotice);
    bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    // A frame that starts clears the earlier refusal.
    store.start(StudioStore::RunMode::frame);
    ASSERT_TRUE(store.busy());
    EXPECT_EQ(store.notice(), QString()) << "the refusal is past";

    // Quitting while the frame runs is refused, and said so until the session ends.
    EXPECT_FALSE(store.canQuit());
    EXPECT_EQ(store.notice(), QStringLiteral("Остановите сеанс станка и дождитесь завершения связи перед выходом."));
    // Instant pace lets the frame finish quickly.
    bench.controller.machine([](GRBLMachine& g) { g.timeScale = 0; });
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(store.status(), movedStatus);
    EXPECT_EQ(store.notice(), QString());

    // A manual action refused while the controller is not ready, then one that runs.
    store.setWireless(false);
    store.move(MachineAction::jog(laser::JogDirection::east, 1, 300));
    EXPECT_EQ(store.notice(), notReadyNotice);
    store.setWireless(true);
    store.move(MachineAction::jog(laser::JogDirection::east, 1, 300));
    EXPECT_EQ(store.notice(), QString());
    ASSERT_TRUE(bench.settled());

    // A notice of another kind outlives sessions.
    store.setNotice(QStringLiteral("Сохранён Заказ.kslaser"));
    store.move(MachineAction::jog(laser::JogDirection::west, 1, 300));
    ASSERT_TRUE(bench.settled());
    EXPECT_EQ(store.notice(), QStringLiteral("Сохранён Заказ.kslaser"));
    EXPECT_EQ(store.status(), QStringLiteral("Перемещение завершено · GRBL Idle"));
}

// Quitting during a job: the session is stopped, and what it posts later lands nowhere.
TEST(StudioStoreRunTest, StoreDestroyedDuringAJob)
{
    // Built by hand with a unique_ptr so the store can be destroyed while its session still runs.
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& g) {
        homed(g);
        g.timeScale = 1;
    });
    auto link = std::make_shared<TestControllerLink>();
    auto prompts = std::make_shared<ScriptedPrompts>();
    auto store = std::make_unique<StudioStore>(prompts, link);
    store->setWireless(true);
    store->setHost(QStringLiteral("127.0.0.1"));
    store->setTcpPort(std::get<laser::Endpoint::TCP>(controller.endpoint().value).port);
    store->inspect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->inspecting(); }, 20000));
    store->approveDevice();
    kestrune::test::setProject(*store, ellipseTwice());
    std::stop_source task;
    store->rebuild(PlanInput::of(store->project()), task.get_token());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->positionedPlan() != nullptr; }, 30000));
    store->setHome(false);
    prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
    store->start(StudioStore::RunMode::dry);
    ASSERT_TRUE(store->busy());
    // "G1 " on the wire shows the job's motion has begun.
    ASSERT_TRUE(controller.waitForReceived("G1 ", 20s));

    // Destroying the store stops the session: the stop bytes still reach the controller.
    store.reset();
    EXPECT_TRUE(controller.waitForReceived(stopBytes, 10s));
    // A short wait lets anything the session posts after the destruction arrive, with no store
    // left to receive it.
    QTest::qWait(200);
}

// A background removal that lands while a session runs is dropped without a word.
TEST(StudioStoreRunTest, BackgroundRemovalIsDroppedWhileASessionRuns)
{
    ApprovedStore bench([](GRBLMachine& g) {
        homed(g);
        g.timeScale = 1; // a 100 mm jog at 100 mm/min lasts a minute
    });
    StudioStore& store = bench.store;
    // A photo layer gives removeBackground something to work on; the notice is cleared so that any
    // word from the removal would show.
    kestrune::test::setProject(store, kestrune::test::projectWith({kestrune::test::photoLayer()}));
    store.setNotice(QString());
    bool finished = false;
    store.removeBackground(store.project().layers[0].id, [&] { finished = true; });
    // A minute-long jog keeps the session running when the removal finishes.
    store.move(MachineAction::jog(laser::JogDirection::east, 100, 100));
    ASSERT_TRUE(store.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
    // Delivers the removal's result, which must leave the layer without a mask and set no notice.
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.project().layers[0].mask);
    EXPECT_EQ(store.notice(), QString());
    // Stops the long jog so the bench can settle before it is destroyed.
    store.requestStop();
    ASSERT_TRUE(bench.settled());
}
