/*
 * Drives a simulated GRBL controller through a SerialDevice connection and checks the exact text
 * it returns: settings, offsets and startup-block reports, status reports, planner and spindle
 * timing, jogs, real-time stop bytes, alarms, the pause after a soft reset, feed hold and
 * reconnection. Each test sets up the GRBLMachine through controller.machine, which runs a lambda
 * on it and hands back the lambda's result. The test then talks to the machine over
 * controller.endpoint(). A controller error reply becomes a LaserError, and failureOf returns its
 * message, which starts with a fixed Russian prefix. timeScale sets how fast machine time runs
 * against real time, and the tests drop it to 0 to let queued motion finish without waiting.
 */
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/SerialDevice.hpp"
#include "Support/SimulatedGRBL.hpp"
#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace laser;
using namespace laser::test;
using namespace std::chrono_literals;

namespace {

// Asks for status reports until one starts with `prefix`, for at most a minute; the last report read.
std::string waitForState(SerialDevice& device, std::string_view prefix)
{
    // The loop polls every 10 ms and stops at the first match or when the minute runs out. The
    // last report is returned either way, so callers compare its prefix instead of relying on the
    // wait.
    const auto giveUp = SerialDevice::Clock::now() + 60s;
    std::string report = device.status();
    while (!report.starts_with(prefix) && SerialDevice::Clock::now() < giveUp) {
        std::this_thread::sleep_for(10ms);
        report = device.status();
    }
    return report;
}

// The lines until the controller falls quiet. The first `expected` lines are waited for as long
// as a busy machine could need; after them, 200 ms without a line ends the reading.
std::vector<std::string> linesUntilQuiet(SerialDevice& device, std::size_t expected = 0)
{
    std::vector<std::string> lines;
    try {
        while (true) {
            const auto wait = lines.size() < expected ? 60'000ms : 200ms;
            // Reading stops at the first LaserError, for example when the deadline passes with no
            // line. Lines read before that are kept.
            lines.push_back(device.line(SerialDevice::Clock::now() + wait));
        }
    } catch (const LaserError&) {
    }
    return lines;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(SimulatedGRBLTest, ReadsSettingsOffsetsAndStartupBlocks)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) {
        grbl.settings = {{0, 10}, {11, 0.01}, {13, 0}, {30, 1000}, {110, 6000}, {130, 300}};
        grbl.coordinateSystems[0] = {-150, -100, 0};
        grbl.buildInfo = {"[VER:1.1f.20170801:]", "[OPT:V,15,128]", "[MODEL:SCULPFUN S30]"};
    });
    SerialDevice device(controller.endpoint());
    // The model string comes back exactly as set; the reply lines before the final "ok" are what
    // command returns.
    EXPECT_EQ(device.command("$I", 8), (Lines{"[VER:1.1f.20170801:]", "[OPT:V,15,128]", "[MODEL:SCULPFUN S30]"}));
    // Whole-number settings print bare, fractional ones with three decimals: 0.01 becomes "0.010"
    // and 6000 becomes "6000.000".
    EXPECT_EQ(device.command("$$", 5), (Lines{"$0=10", "$11=0.010", "$13=0", "$30=1000", "$110=6000.000", "$130=300.000"}));
    EXPECT_EQ(device.command("$#", 5),
        (Lines{"[G54:-150.000,-100.000,0.000]", "[G55:0.000,0.000,0.000]", "[G56:0.000,0.000,0.000]",
            "[G57:0.000,0.000,0.000]", "[G58:0.000,0.000,0.000]", "[G59:0.000,0.000,0.000]", "[G28:0.000,0.000,0.000]",
            "[G30:0.000,0.000,0.000]", "[G92:0.000,0.000,0.000]", "[TLO:0.000]", "[PRB:0.000,0.000,0.000:0]"}));
    // Both startup blocks start out empty.
    EXPECT_EQ(device.command("$N", 5), (Lines{"$N0=", "$N1="}));

    EXPECT_EQ(device.command("$130=250.5", 5), Lines());
    // The stored block is upper-cased, with its spaces and the parenthesised comment dropped, as
    // the next report shows.
    EXPECT_EQ(device.command("$N1=g21 g54 (metric)", 5), Lines());
    EXPECT_EQ(device.command("$N", 5), (Lines{"$N0=", "$N1=G21G54"}));
    EXPECT_EQ(device.command("G92 X5 Y-2.5", 5), Lines());
    EXPECT_EQ(device.command("G43.1 Z1", 5), Lines());
    const Lines offsets = device.command("$#", 5);
    // G92 is machine position minus G54 minus the requested work position: X is 0 − (−150) − 5 =
    // 145 and Y is 0 − (−100) − (−2.5) = 102.5.
    EXPECT_EQ(offsets[8], "[G92:145.000,102.500,0.000]"); // work (5, -2.5) at machine (0, 0) under G54
    // G43.1 Z1 sets a tool length offset of 1.
    EXPECT_EQ(offsets[9], "[TLO:1.000]");
    EXPECT_EQ(controller.machine([](GRBLMachine& grbl) { return grbl.settings.at(130); }), 250.5);

    struct Case {
        const char* line;
        std::string error;
    };
    // Each line must fail with the GRBL error number beside it. The overlong number is refused
    // outright rather than rounded.
    const Case errors[] = {
        {"$999=1", "error:3"},
        {"$130=abc", "error:2"},
        {"$Q", "error:3"},
        {"G2 X1 Y1 I1", "error:20"},
        {"G1 X-1", "error:22"},
        {"G0 X", "error:2"},
        {"X-1 X-2", "error:25"},
        {"1G0", "error:1"},
        {"G0 X-1.0000000000000000000000000000000000000000000000000000000000000000000000000000", "error:14"},
        {"$H", "error:5"},
    };
    // With $22 at 0, homing is off, so the last case, "$H", is refused.
    controller.machine([](GRBLMachine& grbl) { grbl.settings[22] = 0; });
    for (const Case& c : errors)
        EXPECT_EQ(failureOf([&] { device.command(c.line, 5); }), "Ответ контроллера: " + c.error) << c.line;
}

TEST(SimulatedGRBLTest, StatusReports)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) {
        grbl.setPosition({-140, -95, 0});
        grbl.coordinateSystems[0] = {-150, -100, 0};
    });
    SerialDevice device(controller.endpoint());
    // The first report carries WCO. Later ones leave it out until the work offset changes, as the
    // report after G10 shows.
    EXPECT_EQ(device.status(), "<Idle|MPos:-140.000,-95.000,0.000|FS:0,0|WCO:-150.000,-100.000,0.000>");
    EXPECT_EQ(device.status(), "<Idle|MPos:-140.000,-95.000,0.000|FS:0,0>");
    controller.machine([](GRBLMachine& grbl) { grbl.settings[10] = 0; });
    // With $10 at 0 the report gives work position, machine minus WCO: −140 − (−150) = 10 and −95
    // − (−100) = 5.
    EXPECT_EQ(device.status(), "<Idle|WPos:10.000,5.000,0.000|FS:0,0>");
    controller.machine([](GRBLMachine& grbl) {
        grbl.settings[13] = 1;
        grbl.setState(GRBLMachine::State::alarm);
    });
    // With $13 at 1 values are in inches to four places: 10 / 25.4 = 0.3937 and 5 / 25.4 = 0.1969.
    // The feed is printed as 0.0.
    EXPECT_EQ(device.status(), "<Alarm|WPos:0.3937,0.1969,0.0000|FS:0.0,0>");
    controller.machine([](GRBLMachine& grbl) {
        grbl.settings[13] = 0;
        grbl.setState(GRBLMachine::State::door);
    });
    // "$X" in the door state gives an empty reply, but the state stays Door:0.
    EXPECT_EQ(device.command("$X", 5), Lines());
    EXPECT_EQ(device.status(), "<Door:0|WPos:10.000,5.000,0.000|FS:0,0>");
    controller.machine([](GRBLMachine& grbl) { grbl.setState(GRBLMachine::State::idle); });
    // L20 sets G54 so that the current machine position (−140, −95) becomes work zero. The changed
    // offset brings WCO back into the next report.
    EXPECT_EQ(device.command("G10 L20 P1 X0 Y0", 5), Lines());
    EXPECT_EQ(device.status(), "<Idle|WPos:0.000,0.000,0.000|FS:0,0|WCO:-140.000,-95.000,0.000>");
    EXPECT_EQ(device.command("$#", 5).front(), "[G54:-140.000,-95.000,0.000]");
}

TEST(SimulatedGRBLTest, PlannerAndSpindleTiming)
{
    SimulatedGRBL controller;
    // Each 10 mm move at 600 mm/min lasts one machine second, a quarter of a second here.
    controller.machine([](GRBLMachine& grbl) { grbl.timeScale = 0.25; });
    SerialDevice device(controller.endpoint());
    EXPECT_EQ(device.command("M4 S0", 5), Lines());
    for (int move = 1; move <= 16; ++move)
        device.command("G1 X-" + std::to_string(10 * move) + " F600 S100", 5);
    // The moves are still running.
    EXPECT_EQ(device.status().substr(0, 5), "<Run|");
    // "$#" is refused with error:8 while the machine is not idle.
    EXPECT_EQ(failureOf([&] { device.command("$#", 5); }), "Ответ контроллера: error:8");
    // A full planner holds the "ok" back until the first move has ended.
    device.command("G1 X-170 F600 S100", 5);
    EXPECT_GE(controller.machine([](GRBLMachine& grbl) { return grbl.finishedMoves(); }), 1u);

    // With timeScale at 0 the queue drains at once, so by the M5 reply all 17 moves have ended.
    controller.machine([](GRBLMachine& grbl) { grbl.timeScale = 0; });
    EXPECT_EQ(device.command("M5", 5), Lines());
    EXPECT_EQ(controller.machine([](GRBLMachine& grbl) { return grbl.finishedMoves(); }), 17u);

    // The spindle change is answered only once the queued moves have finished.
    controller.machine([](GRBLMachine& grbl) { grbl.timeScale = 0.25; });
    device.command("G0 X-150", 5);
    device.command("G1 X-130 F600", 5);
    EXPECT_EQ(device.command("M3 S10", 5), Lines());
    controller.machine([](GRBLMachine& grbl) {
        EXPECT_EQ(grbl.queuedMoves(), 0u);
        // Two new moves on top of the earlier 17 give 19, all finished before the "ok" to M3.
        EXPECT_EQ(grbl.finishedMoves(), 19u);
        EXPECT_TRUE(grbl.spindleOn());
        EXPECT_EQ(grbl.position(), (Axes{-130, 0, 0}));
    });
    // At rest the feed reads 0 and the spindle reads the S10 just set.
    EXPECT_EQ(device.status(), "<Idle|MPos:-130.000,0.000,0.000|FS:0,10>");
}

TEST(SimulatedGRBLTest, JogAndJogCancel)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) { grbl.setPosition({-50, -50, 0}); });
    SerialDevice device(controller.endpoint());
    // From X −50 a +60 jog would end at X 10, past the travel that the later "G0 X10" alarm shows.
    // It is refused with error:15.
    EXPECT_EQ(failureOf([&] { device.command("$J=G91 G21 X60.000 Y0.000 F1000.000", 5); }), "Ответ контроллера: error:15");
    // A jog without a feed rate fails with error:22, and one with an M word with error:16.
    EXPECT_EQ(failureOf([&] { device.command("$J=G91 G21 X1.000 Y0.000", 5); }), "Ответ контроллера: error:22");
    EXPECT_EQ(failureOf([&] { device.command("$J=G91 G21 M3 X1.000", 5); }), "Ответ контроллера: error:16");
    EXPECT_EQ(device.command("$J=G91 G21 X-20.000 Y-20.000 F100.000", 5), Lines());
    EXPECT_EQ(device.status().substr(0, 5), "<Jog|");
    // Ordinary G-code is refused with error:9 while a jog runs.
    EXPECT_EQ(failureOf([&] { device.command("G0 X0", 5); }), "Ответ контроллера: error:9");
    device.cancelJog();
    EXPECT_EQ(waitForState(device, "<Idle|").substr(0, 6), "<Idle|");
    controller.machine([](GRBLMachine& grbl) {
        // The cancel stops the 20 mm diagonal early, so X stays above −70, and X and Y stay equal.
        EXPECT_GT(grbl.position().x, -70);
        EXPECT_EQ(grbl.position().x, grbl.position().y);
    });
    // Jogs leave the modal state alone: G90 is still in force.
    controller.machine([](GRBLMachine& grbl) { grbl.timeScale = 0; });
    // G0 X-10 is absolute: after the G91 jogs it still lands at −10 rather than moving by −10.
    EXPECT_EQ(device.command("G0 X-10 Y-10", 5), Lines());
    EXPECT_EQ(waitForState(device, "<Idle|").substr(0, 37), "<Idle|MPos:-10.000,-10.000,0.000|FS:0");
}

TEST(SimulatedGRBLTest, StoppingBytesAndAlarms)
{
    SimulatedGRBL controller;
    SerialDevice device(controller.endpoint());
    const std::string banner = "Grbl 1.1h ['$' for help]";

    // At rest, feed hold and soft reset only restart the controller.
    device.abortMotion();
    // One line, the banner, is waited for; then 200 ms of quiet ends the read.
    EXPECT_EQ(linesUntilQuiet(device, 1), Lines{banner});
    EXPECT_EQ(device.status().substr(0, 6), "<Idle|");

    // In motion they lose the position: Alarm until "$X" or homing.
    device.command("G1 X-100 F600", 5);
    device.abortMotion();
    // A stop in motion gives ALARM:3, then the restart banner and the unlock hint.
    EXPECT_EQ(linesUntilQuiet(device, 3), (Lines{"ALARM:3", banner, "[MSG:'$H'|'$X' to unlock]"}));
    EXPECT_EQ(device.status().substr(0, 7), "<Alarm|");
    EXPECT_EQ(failureOf([&] { device.command("G0 X0", 5); }), "Ответ контроллера: error:9");
    // In the alarm, G-code fails with error:9 but a jog fails with error:8.
    EXPECT_EQ(failureOf([&] { device.command("$J=G91 X-1 F100", 5); }), "Ответ контроллера: error:8");
    // The unlock message is a reply line before the "ok", so command returns it.
    EXPECT_EQ(device.command("$X", 5), Lines{"[MSG:Caution: Unlocked]"});

    // A soft limit stops everything until a soft reset.
    EXPECT_EQ(failureOf([&] { device.command("G0 X10", 5); }), "Ответ контроллера: ALARM:2");
    EXPECT_EQ(linesUntilQuiet(device, 1), Lines{"[MSG:Reset to continue]"});
    device.transmit("$I\n", SerialDevice::Clock::now() + 1s);
    // While it waits for a reset, the controller gives no reply at all to "$I".
    EXPECT_EQ(linesUntilQuiet(device), Lines());
    // The 0x18 byte is GRBL's soft reset. It restarts the controller, which stays locked with the
    // unlock hint.
    device.transmit("\x18", SerialDevice::Clock::now() + 1s);
    EXPECT_EQ(linesUntilQuiet(device, 2), (Lines{banner, "[MSG:'$H'|'$X' to unlock]"}));

    // Homing ends the alarm, runs the startup blocks and leaves the carriage pulled off.
    controller.machine([](GRBLMachine& grbl) {
        grbl.timeScale = 0.01;
        grbl.startupBlocks[0] = "G21G54";
    });
    // Homing echoes the startup block it ran, with its result, as ">G21G54:ok".
    EXPECT_EQ(device.command("$H", 5), Lines{">G21G54:ok"});
    // The carriage ends pulled off to (−1, −1).
    EXPECT_EQ(device.status().substr(0, 36), "<Idle|MPos:-1.000,-1.000,0.000|FS:0,");

    // An alarm raised by the machine itself, such as a hard limit.
    device.command("G1 X-300 F6000", 5);
    controller.machine([](GRBLMachine& grbl) { grbl.alarm(1); });
    // A hard-limit alarm raised by the machine itself comes out unasked, followed by the reset
    // hint.
    EXPECT_EQ(linesUntilQuiet(device, 2), (Lines{"ALARM:1", "[MSG:Reset to continue]"}));
}

TEST(SimulatedGRBLTest, SoftResetPausesAfterItsAlarm)
{
    SimulatedGRBL controller;
    // Homing from (−100, −100) takes about 17 s, a 100 mm cut at 600 mm/min 10 s. The pause
    // lasts until the test ends it.
    controller.machine([](GRBLMachine& grbl) {
        grbl.timeScale = 1;
        grbl.alarmPause = 1h;
        grbl.setPosition({-100, -100, 0});
    });
    const std::string banner = "Grbl 1.1h ['$' for help]";
    // Turns a relative wait into a deadline for transmit and line.
    const auto in = [](std::chrono::milliseconds wait) { return SerialDevice::Clock::now() + wait; };
    const auto resetting = [&] { return controller.machine([](GRBLMachine& grbl) { return grbl.resetting(); }); };
    struct Case {
        const char* name;
        std::string motion;
        std::string state; // while it runs
        Lines leftovers;
    };
    const Case cases[] = {
        {"cut", "G1 X-200 F600\n", "<Run|", {"ALARM:3", banner, "[MSG:'$H'|'$X' to unlock]"}},
        // The "$H" the reset cut short is answered after the pause.
        {"homing", "$H\n", "<Home|", {"ALARM:6", "ok", banner, "[MSG:'$H'|'$X' to unlock]"}},
    };
    // Each case starts idle, with an empty record of received bytes and a new connection.
    for (const Case& c : cases) {
        controller.machine([](GRBLMachine& grbl) { grbl.setState(GRBLMachine::State::idle); });
        controller.clearReceived();
        SerialDevice device(controller.endpoint());
        device.transmit(c.motion, in(1s));
        EXPECT_TRUE(waitForState(device, c.state).starts_with(c.state)) << c.name;
        device.abortMotion();
        // Only the alarm line arrives before the pause; the rest of the leftovers wait for
        // endResetPause.
        EXPECT_EQ(device.line(in(60s)), c.leftovers.front()) << c.name;
        // A line and a status query sent during the pause are thrown away.
        device.transmit("$I\n?", in(1s));
        // Waiting until the simulator has the bytes makes sure they arrive inside the pause,
        // before it is ended.
        ASSERT_TRUE(controller.waitForReceived("$I\n?"));
        EXPECT_TRUE(resetting()) << c.name;
        controller.machine([](GRBLMachine& grbl) { grbl.endResetPause(); });
        Lines rest;
        for (std::size_t line = 1; line < c.leftovers.size(); ++line)
            rest.push_back(device.line(in(60s)));
        EXPECT_EQ(rest, Lines(c.leftovers.begin() + 1, c.leftovers.end())) << c.name;
        // The "$I" and "?" sent during the pause produce no replies.
        EXPECT_EQ(linesUntilQuiet(device), Lines()) << c.name;
        EXPECT_EQ(device.status().substr(0, 7), "<Alarm|") << c.name;
    }
}

TEST(SimulatedGRBLTest, FeedHoldAndResume)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) { grbl.timeScale = 0.1; });
    SerialDevice device(controller.endpoint());
    device.command("G1 X-100 F600", 5); // ten machine seconds
    // "!" is GRBL's feed hold byte, and the status report must show Hold:0 straight away.
    device.transmit("!", SerialDevice::Clock::now() + 1s);
    EXPECT_EQ(device.status().substr(0, 8), "<Hold:0|");
    const double held = controller.machine([](GRBLMachine& grbl) { return grbl.position().x; });
    std::this_thread::sleep_for(50ms);
    // After 50 ms of hold the position must not have moved.
    EXPECT_EQ(controller.machine([](GRBLMachine& grbl) { return grbl.position().x; }), held);
    // "~" resumes the held move.
    device.transmit("~", SerialDevice::Clock::now() + 1s);
    EXPECT_EQ(device.status().substr(0, 5), "<Run|");
    controller.machine([](GRBLMachine& grbl) { grbl.timeScale = 0; });
    // With timeScale at 0 the rest of the move finishes and the carriage reaches X −100.
    EXPECT_EQ(waitForState(device, "<Idle|").substr(0, 34), "<Idle|MPos:-100.000,0.000,0.000|FS");
}

TEST(SimulatedGRBLTest, GreetingAndReconnection)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) { grbl.greetOnConnect = true; });
    for (int connection = 1; connection <= 2; ++connection) {
        SerialDevice device(controller.endpoint());
        // With greetOnConnect set, each connection opens with the banner before any command.
        EXPECT_EQ(device.line(SerialDevice::Clock::now() + 1s), "Grbl 1.1h ['$' for help]");
        EXPECT_EQ(device.command("G0 X-" + std::to_string(connection), 5), Lines());
        // Seventeen characters cover "<Idle|MPos:-" and the connection number with its three
        // decimals, such as "-1.000".
        EXPECT_EQ(waitForState(device, "<Idle|").substr(0, 17), "<Idle|MPos:-" + std::to_string(connection) + ".000");
    }
    // Both connections are counted.
    EXPECT_EQ(controller.connections(), 2);
}
