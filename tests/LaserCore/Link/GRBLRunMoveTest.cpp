/*
 * Exercises GRBLRun::move for homing, jogs, the rapid to the work zero and setting the zero, each
 * on a fresh SimulatedGRBL. The helper act() builds the controller and lets setUp shape it before
 * GRBLRun::inspect approves a report. It then clears the received bytes, installs the fault and
 * runs one action, returning the error text, the returned position and the bytes sent. Expected
 * wires are built from opening and prepared, which show how far an action got before a refusal.
 * Tests that need motion under way run move on a thread and call stop meanwhile.
 */
#include "LaserCore/Link/GRBLRun.hpp"
#include "Support/Failure.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>

using namespace laser;
using namespace laser::test;
using namespace std::chrono_literals;

namespace {

using Change = std::function<void(GRBLMachine&)>;

// A homed controller in Idle at machine (−100, −100), its work zero at (−150, −100), motion
// taking no time.
void homed(GRBLMachine& grbl)
{
    // With the carriage at machine (−100, −100) and G54 at (−150, −100), the carriage sits at work
    // (50, 0). Every jog below starts from that work position.
    grbl.timeScale = 0;
    grbl.coordinateSystems[0] = {-150, -100, 0};
    grbl.setPosition({-100, -100, 0});
}

struct Outcome {
    std::string error; // "" on success
    // This stays empty when move throws, and also when move returns no position, as after homing
    // in inches.
    std::optional<MachinePosition> position;
    std::string wire; // from the opening on, after the stopping bytes had time to arrive
};

// One action on a fresh controller: `setUp` before the report is approved, `fault` after.
Outcome act(const MachineAction& action, const Change& setUp, const Change& fault = [](GRBLMachine&) { },
    const std::string& expectedWire = {})
{
    SimulatedGRBL controller;
    controller.machine([&](GRBLMachine& g) {
        homed(g);
        setUp(g);
    });
    const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
    controller.clearReceived();
    // The fault comes after inspect and clearReceived, so it acts on move alone.
    controller.machine(fault);
    Outcome outcome;
    outcome.error = failureOf([&] { outcome.position = GRBLRun().move(action, controller.endpoint(), approved); });
    // Waiting for the expected bytes lets stopping bytes written just before the throw arrive
    // before the wire is read.
    controller.waitForReceived(expectedWire);
    outcome.wire = controller.received();
    return outcome;
}

void expectNear(const std::optional<MachinePosition>& actual, const std::optional<MachinePosition>& expected,
    const std::string& label)
{
    // ASSERT_EQ returns only from this helper, so the caller's loop goes on with the next case.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << label;
    if (!actual)
        return;
    // Only x and y are compared, with a 1e-9 tolerance; z is not checked.
    EXPECT_NEAR(actual->machine.x, expected->machine.x, 1e-9) << label;
    EXPECT_NEAR(actual->machine.y, expected->machine.y, 1e-9) << label;
    EXPECT_NEAR(actual->work.x, expected->work.x, 1e-9) << label;
    EXPECT_NEAR(actual->work.y, expected->work.y, 1e-9) << label;
}

const Change unchanged = [](GRBLMachine&) { };
// Unlike the job opening, the move opening ends with a status query.
const std::string opening = "$I\n$$\n$N\n?";
// A step or feed refusal stops right here. A bounds refusal first adds a status query.
const std::string prepared = opening + "M5\n$#\nG21 G54\n"; // before every action but homing
const std::string notReady = "Станок должен быть базирован, в Idle, с включёнными мягкими пределами и отчётом в мм.";
const std::string stepMessage = "Шаг должен быть 0,1–100 мм, а подача в пределах скорости станка.";

} // namespace

TEST(GRBLRunMoveTest, Homing)
{
    struct Case {
        const char* name;
        Change setUp;
        Change fault;
        std::string error;
        std::optional<MachinePosition> position;
        std::string wire;
    };
    // Homing ends 1 mm ($27) inside both limits.
    const MachinePosition homedPosition{{-1, -1}, {149, 99}};
    // The work values follow from G54: (−1 + 150, −1 + 100) = (149, 99). From Idle, M5 precedes
    // $H; from Alarm it does not. A Hold or Run status, or $22 off, is refused after the opening.
    // In inches homing succeeds but the position is not read, and a refused $H ends in feed hold
    // and reset.
    const Case cases[] = {
        {"from Idle", unchanged, unchanged, "", homedPosition, opening + "M5\n$H\n?G21 G54\n$#\n?"},
        {"from Alarm", [](GRBLMachine& g) { g.setState(GRBLMachine::State::alarm); }, unchanged, "", homedPosition,
            opening + "$H\n?G21 G54\n$#\n?"},
        {"held", unchanged, [](GRBLMachine& g) { g.answerStatus("<Hold:0|MPos:-100.000,-100.000,0.000|FS:0,0>"); },
            "Перед базированием станок должен остановиться.", std::nullopt, opening},
        {"running", unchanged, [](GRBLMachine& g) { g.answerStatus("<Run|MPos:-100.000,-100.000,0.000|FS:500,0>"); },
            "Перед базированием станок должен остановиться.", std::nullopt, opening},
        {"homing off", [](GRBLMachine& g) { g.settings[22] = 0; }, unchanged,
            "Базирование по концевикам выключено в GRBL ($22).", std::nullopt, opening},
        {"reports in inches", [](GRBLMachine& g) { g.settings[13] = 1; }, unchanged, "", std::nullopt,
            opening + "M5\n$H\n?"},
        {"position unreadable afterwards", unchanged, [](GRBLMachine& g) { g.coordinateOffset = {1, 0, 0}; }, "",
            std::nullopt, opening + "M5\n$H\n?G21 G54\n$#\n"},
        {"refused", unchanged, [](GRBLMachine& g) { g.answer("$H", "error:9\r\n"); }, "Ответ контроллера: error:9",
            std::nullopt, opening + "M5\n$H\n!\x18"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = act(MachineAction::home(), c.setUp, c.fault, c.wire);
        EXPECT_EQ(outcome.error, c.error) << c.name;
        // Exact comparison is enough here, since every expected position is in whole millimetres
        // or absent.
        EXPECT_EQ(outcome.position, c.position) << c.name;
        EXPECT_EQ(outcome.wire, c.wire) << c.name;
    }
}

TEST(GRBLRunMoveTest, StopDuringHomingResetsTheController)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& g) {
        homed(g);
        g.timeScale = 1; // homing takes about 17 s
    });
    const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
    controller.clearReceived();
    GRBLRun session;
    std::exception_ptr failure;
    std::thread action([&] {
        try {
            session.move(MachineAction::home(), controller.endpoint(), approved);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Homing is under way once $H is out, so the stop comes while it runs.
    EXPECT_TRUE(controller.waitForReceived("$H\n"));
    session.stop();
    action.join();
    EXPECT_THROW(std::rethrow_exception(failure), Cancelled);
    // Stopping homing means feed hold and soft reset, not jog cancel, and no status query follows.
    EXPECT_TRUE(controller.waitForReceived("$H\n!\x18"));
    EXPECT_EQ(controller.received(), opening + "M5\n$H\n!\x18");
    // After the reset the simulated controller is left in Alarm.
    EXPECT_EQ(controller.machine([](GRBLMachine& g) { return g.state(); }), GRBLMachine::State::alarm);
}

TEST(GRBLRunMoveTest, Jogs)
{
    struct Case {
        const char* name;
        MachineAction action;
        Change setUp;
        std::string error;
        std::string command; // the jog line, when one is sent
        std::optional<MachinePosition> position;
        std::string wire; // when no jog line is sent
    };
    using enum JogDirection::Value;
    // min($110, $111) is 2500 here, so a 2500 feed passes and 2501 is refused.
    const Change slowY = [](GRBLMachine& g) {
        g.settings[110] = 3000;
        g.settings[111] = 2500;
    };
    // Both axes allow 80000, so the 50000 cap rather than the settings limits the feed.
    const Change fast = [](GRBLMachine& g) { g.settings[110] = g.settings[111] = 80000; };
    // From x = −0.05, a 0.1 mm step east would end at +0.05, past machine x = 0.
    const Change nearEdge = [](GRBLMachine& g) { g.setPosition({-0.05, -100, 0}); };
    // Diagonal steps split the length over both axes: 10 mm north-east is 10/√2 ≈ 7.071 mm each.
    // That takes work (50, 0) to (57.071, 7.071) and machine (−100, −100) to (−92.929, −92.929).
    // Step and feed refusals stop after prepared, the bounds refusal after its query, and
    // readiness refusals after the opening.
    const Case cases[] = {
        {"north 0.1 mm", MachineAction::jog(north, 0.1, 1000), unchanged, "",
            "$J=G91 G21 X0.000 Y0.100 F1000.000", MachinePosition{{-100, -99.9}, {50, 0.1}}, ""},
        {"north-east 10 mm", MachineAction::jog(northeast, 10, 1000), unchanged, "",
            "$J=G91 G21 X7.071 Y7.071 F1000.000", MachinePosition{{-92.929, -92.929}, {57.071, 7.071}}, ""},
        {"south-west 100 mm", MachineAction::jog(southwest, 100, 250.5), unchanged, "",
            "$J=G91 G21 X-70.711 Y-70.711 F250.500", MachinePosition{{-170.711, -170.711}, {-20.711, -70.711}}, ""},
        {"step 0.05 mm", MachineAction::jog(north, 0.05, 1000), unchanged, stepMessage, "", std::nullopt, prepared},
        {"step 150 mm", MachineAction::jog(north, 150, 1000), unchanged, stepMessage, "", std::nullopt, prepared},
        {"feed at min($110, $111)", MachineAction::jog(west, 1, 2500), slowY, "", "$J=G91 G21 X-1.000 Y0.000 F2500.000",
            MachinePosition{{-101, -100}, {49, 0}}, ""},
        {"feed above min($110, $111)", MachineAction::jog(west, 1, 2501), slowY, stepMessage, "", std::nullopt,
            prepared},
        {"feed at the cap", MachineAction::jog(south, 1, 50000), fast, "", "$J=G91 G21 X0.000 Y-1.000 F50000.000",
            MachinePosition{{-100, -101}, {50, -1}}, ""},
        {"feed above the cap", MachineAction::jog(south, 1, 50000.5), fast, stepMessage, "", std::nullopt, prepared},
        {"feed below 1", MachineAction::jog(south, 1, 0.5), unchanged, stepMessage, "", std::nullopt, prepared},
        {"past x = 0", MachineAction::jog(east, 0.1, 1000), nearEdge, "Шаг выведет каретку за пределы станка.", "",
            std::nullopt, prepared + "?"},
        {"in Alarm", MachineAction::jog(east, 1, 1000), [](GRBLMachine& g) { g.setState(GRBLMachine::State::alarm); },
            notReady, "", std::nullopt, opening},
        {"soft limits off", MachineAction::jog(east, 1, 1000), [](GRBLMachine& g) { g.settings[20] = 0; }, notReady,
            "", std::nullopt, opening},
        {"no x travel", MachineAction::jog(east, 1, 1000), [](GRBLMachine& g) { g.settings[130] = 0; }, notReady, "",
            std::nullopt, opening},
    };
    for (const Case& c : cases) {
        // A sent jog comes after prepared and a status query, followed by two more queries before
        // move returns.
        const std::string wire = c.command.empty() ? c.wire : prepared + "?" + c.command + "\n??";
        const Outcome outcome = act(c.action, c.setUp, unchanged, wire);
        EXPECT_EQ(outcome.error, c.error) << c.name;
        expectNear(outcome.position, c.position, c.name);
        EXPECT_EQ(outcome.wire, wire) << c.name;
    }

    // A jog the controller refuses is cancelled, without a reset.
    const std::string refused = "$J=G91 G21 X1.000 Y0.000 F1000.000";
    // The refusal is followed by jog cancel (0x85) alone, with no feed hold or reset.
    const Outcome outcome = act(MachineAction::jog(east, 1, 1000), unchanged,
        [&](GRBLMachine& g) { g.answer(refused, "error:15\r\n"); }, prepared + "?" + refused + "\n\x85");
    EXPECT_EQ(outcome.error, "Ответ контроллера: error:15");
    EXPECT_EQ(outcome.wire, prepared + "?" + refused + "\n\x85");
}

// Motion that takes time: the controller reports Jog or Run meanwhile. A stop ends a jog with
// jog cancel alone, so the controller keeps its position, and the rapid to the work zero with
// feed hold and soft reset.
TEST(GRBLRunMoveTest, MotionUnderWayAndItsStop)
{
    using enum JogDirection::Value;
    const std::string jog = "$J=G91 G21 X10.000 Y0.000 F1000.000"; // 0.6 s at 1000 mm/min
    const std::string rapid = "G21 G90 G54 G0 X0 Y0 S0"; // 50 mm at 6000 mm/min: 0.5 s
    struct Case {
        const char* name;
        MachineAction action;
        std::string command;
        double timeScale;
        bool stop;
        std::string stopBytes;
        std::optional<MachinePosition> position;
        GRBLMachine::State state; // afterwards
    };
    // timeScale 20 stretches the stopped cases to about 12 s for the jog and 10 s for the rapid,
    // long enough to stop them midway. Unstopped cases run at 1.
    const Case cases[] = {
        {"a jog", MachineAction::jog(east, 10, 1000), "?" + jog, 1, false, "",
            MachinePosition{{-90, -100}, {60, 0}}, GRBLMachine::State::idle},
        {"a stopped jog", MachineAction::jog(east, 10, 1000), "?" + jog, 20, true, "\x85", std::nullopt,
            GRBLMachine::State::idle},
        {"to the zero", MachineAction::goToOrigin(), rapid, 1, false, "", MachinePosition{{-150, -100}, {0, 0}},
            GRBLMachine::State::idle},
        {"a stopped rapid to the zero", MachineAction::goToOrigin(), rapid, 20, true, "!\x18", std::nullopt,
            GRBLMachine::State::alarm},
    };
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine(homed);
        const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
        controller.clearReceived();
        controller.machine([&](GRBLMachine& g) { g.timeScale = c.timeScale; });
        GRBLRun session;
        std::optional<MachinePosition> position;
        std::exception_ptr failure;
        std::thread action([&] {
            try {
                position = session.move(c.action, controller.endpoint(), approved);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        // The rapid goes out right after prepared, while the jog's command string carries its own
        // leading status query.
        const std::string sent = prepared + c.command + "\n";
        EXPECT_TRUE(controller.waitForReceived(sent)) << c.name;
        if (c.stop) {
            // At least one query after the command shows the run is polling the moving carriage
            // before the stop.
            EXPECT_TRUE(controller.waitForReceived(sent + "?")) << c.name << ": under way";
            session.stop();
        }
        action.join();
        if (c.stop) {
            EXPECT_THROW(std::rethrow_exception(failure), Cancelled) << c.name;
            EXPECT_TRUE(controller.waitForReceived(c.stopBytes)) << c.name;
        } else {
            EXPECT_FALSE(failure) << c.name;
        }
        expectNear(position, c.position, c.name);

        // Status queries while the carriage moved, then the stopping bytes or the position query.
        const std::string wire = controller.received();
        ASSERT_TRUE(wire.starts_with(sent)) << c.name << ": " << wire;
        const std::string after = wire.substr(sent.size());
        // queries counts the leading "?" run; npos means nothing else followed.
        const std::size_t queries = after.find_first_not_of('?');
        EXPECT_EQ(after.substr(queries == std::string::npos ? after.size() : queries), c.stopBytes) << c.name;
        // std::min turns npos into the length of an all-"?" tail. Unstopped motion must have been
        // polled at least three times, stopped motion at least once.
        EXPECT_GE(std::min(queries, after.size()), c.stop ? 1u : 3u) << c.name << ": " << wire;
        controller.machine([&](GRBLMachine& g) {
            EXPECT_EQ(g.state(), c.state) << c.name;
            // Every case moves along x alone from −100: 10 mm for the jog, 50 mm for the rapid to
            // −150.
            const double travelled = std::abs(g.position().x + 100); // from x = −100 mm
            if (c.stop) {
                // A stopped move must have begun and not finished.
                EXPECT_TRUE(0 < travelled && travelled < (c.command == rapid ? 50 : 10)) << c.name << ": " << travelled;
            }
        });
    }
}

TEST(GRBLRunMoveTest, WorkOrigin)
{
    struct Case {
        const char* name;
        MachineAction action;
        Change setUp;
        Change fault;
        std::string error;
        std::optional<MachinePosition> position;
        std::string wire;
    };
    const std::string rapid = "G21 G90 G54 G0 X0 Y0 S0\n";
    const std::string write = "G10 L20 P1 X0 Y0\n";
    // At machine (−140, −95) with G54 at (−150, −100), the carriage is at work (10, 5) before the
    // zero is set there.
    const Change at = [](GRBLMachine& g) { g.setPosition({-140, -95, 0}); };
    // Go to origin sends its rapid straight after prepared and reads two statuses afterwards. Its
    // bounds checks test the G54 offset itself, so X 5 is past machine x = 0. Set origin queries
    // the status first, writes G10 L20 and reads $# back.
    const Case cases[] = {
        {"go to the zero", MachineAction::goToOrigin(), unchanged, unchanged, "", MachinePosition{{-150, -100}, {0, 0}},
            prepared + rapid + "??"},
        {"zero past x = 0", MachineAction::goToOrigin(), [](GRBLMachine& g) { g.coordinateSystems[0] = {5, -100, 0}; },
            unchanged, "Рабочий ноль G54 вне машинных пределов.", std::nullopt, prepared},
        {"zero past −$131", MachineAction::goToOrigin(),
            [](GRBLMachine& g) { g.coordinateSystems[0] = {-150, -400.5, 0}; }, unchanged,
            "Рабочий ноль G54 вне машинных пределов.", std::nullopt, prepared},
        {"rapid refused", MachineAction::goToOrigin(), unchanged,
            [](GRBLMachine& g) { g.answer("G21 G90 G54 G0 X0 Y0 S0", "error:9\r\n"); }, "Ответ контроллера: error:9",
            std::nullopt, prepared + rapid + "!\x18"},
        {"set the zero", MachineAction::setOrigin(), at, unchanged, "", MachinePosition{{-140, -95}, {0, 0}},
            prepared + "?" + write + "$#\n"},
        {"set the zero off the travel", MachineAction::setOrigin(), [](GRBLMachine& g) { g.setPosition({10, -95, 0}); },
            unchanged, "Текущая позиция вне машинных пределов.", std::nullopt, prepared + "?"},
        {"zero not written", MachineAction::setOrigin(),
            [](GRBLMachine& g) {
                g.setPosition({-140, -95, 0});
                // G54 starts 0.01 mm from the carriage and the fault answers G10 with a bare ok.
                // The read-back $# does not show X at −140, and even a 0.01 mm gap is refused.
                g.coordinateSystems[0] = {-140.01, -95, 0};
            },
            [](GRBLMachine& g) { g.answer("G10 L20 P1 X0 Y0", "ok\r\n"); },
            "GRBL не подтвердил запись рабочего нуля. Прочитайте положение перед повтором.", std::nullopt,
            prepared + "?" + write + "$#\n"},
        {"in Alarm", MachineAction::setOrigin(), [](GRBLMachine& g) { g.setState(GRBLMachine::State::alarm); },
            unchanged, notReady, std::nullopt, opening},
    };
    for (const Case& c : cases) {
        const Outcome outcome = act(c.action, c.setUp, c.fault, c.wire);
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(outcome.position, c.position) << c.name;
        EXPECT_EQ(outcome.wire, c.wire) << c.name;
    }
}

TEST(GRBLRunMoveTest, ReadsThePositionFromTheStatusReport)
{
    struct Case {
        std::string report;
        std::string error;
    };
    // Machine comes from MPos, or from WPos + G54 when MPos lacks a third value: (10 − 150, 5 −
    // 100) = (−140, −95). The report with "x" and an empty value still yields (−140, −95). Two
    // values, an infinite one, an empty MPos or no position field are refused.
    const Case cases[] = {
        {"<Idle|MPos:-140.000,-95.000,0.000|FS:0,0|WCO:1.000,2.000,3.000>", ""},
        {"<Idle|WPos:10.000,5.000,0.000|FS:0,0>", ""},
        {"<Idle|MPos:1.000,2.000|WPos:10.000,5.000,0.000>", ""},
        {"<Idle|MPos:-140.000,x,-95.000,,0.000|FS:0,0>", ""},
        {"<Idle|MPos:1.000,2.000|FS:0,0>", "GRBL не сообщил координаты каретки."},
        {"<Idle|MPos:1.000,2.000,inf|FS:0,0>", "GRBL не сообщил координаты каретки."},
        {"<Idle|MPos:|Pos:-140.000,-95.000,0.000>", "GRBL не сообщил координаты каретки."},
        {"<Idle>", "GRBL не сообщил координаты каретки."},
    };
    for (const Case& c : cases) {
        const Outcome outcome = act(MachineAction::setOrigin(),
            [](GRBLMachine& g) {
                g.setPosition({-140, -95, 0});
                g.settings[10] = 0; // the modelled reports would carry WPos
            },
            [&](GRBLMachine& g) {
                // Two status answers are set up, a bare Idle and then the report under test; only
                // the report's position decides the outcome.
                g.answerStatus("<Idle|FS:0,0>");
                g.answerStatus(c.report);
            });
        EXPECT_EQ(outcome.error, c.error) << c.report;
        if (c.error.empty()) {
            // Work is (0, 0) whichever field was read, since the zero is set at the carriage.
            EXPECT_EQ(outcome.position, (MachinePosition{{-140, -95}, {0, 0}})) << c.report;
        }
    }
}
