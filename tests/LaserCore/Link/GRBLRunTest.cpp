/*
 * Exercises GRBLRun against SimulatedGRBL, a scripted controller reached over TCP or a
 * pseudo-terminal. GRBLRun::inspect reads build info, settings, offsets and one status report into
 * a ControllerReport. Before acting, run and move re-read the controller and refuse unless it
 * still matches an approved report for the same endpoint. A GRBLRun object serves one session: it
 * connects at most once, and a stop turns it into a cancelled, used session. Most checks compare
 * controller.received(), the exact bytes that reached the controller, to show what was sent and
 * that nothing moved after a refusal.
 */
#include "LaserCore/Link/GRBLRun.hpp"
#include "Support/Failure.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <thread>

using namespace laser;
using namespace laser::test;

namespace {

// Two powered cuts near the work zero.
Plan smallCut()
{
    Plan plan;
    // Starts at the work zero with no feed value and a zero last argument, then two segments
    // sharing 1200 and 500: 10 along X, then 5 along Y.
    plan.moves = {Move({0, 0}, std::nullopt, 0), Move({10, 0}, 1200, 500), Move({10, 5}, 1200, 500)};
    return plan;
}

// Failure texts are compared whole, so these must match GRBLRun's wording exactly. The cases below
// use changedMessage for any difference from the approved report, startupMessage for the $N check
// and offsetMessage for the $# check.
const std::string changedMessage = "Данные контроллера изменились. Прочитайте и подтвердите его заново.";
const std::string startupMessage = "Перед управлением станком очистите пользовательские стартовые блоки GRBL.";
const std::string offsetMessage = "Проверьте G54. Смещения G92 и TLO должны быть нулевыми.";

} // namespace

TEST(GRBLRunTest, InspectReadsTheControllerIntoAReport)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) {
        grbl.buildInfo = {"[VER:1.1f.20170801:]", "[OPT:V,15,128]", "[MODEL: SCULPFUN S30 ]"};
        // Setting numbers map to values; 6000.5 shows that a value keeps its fraction.
        grbl.settings = {{0, 10}, {10, 1}, {13, 0}, {110, 6000.5}, {130, 300}};
        // Only the first coordinate system is set, so $# reports it as G54 and every other offset
        // as zero.
        grbl.coordinateSystems[0] = {-150, -100, 0};
        // Machine position minus the G54 offset puts the head at work position 10, 5.
        grbl.setPosition({-140, -95, 0});
    });
    ControllerReport expected;
    expected.endpoint = controller.endpoint();
    expected.version = "[VER:1.1f.20170801:]";
    expected.buildInfo = {"[VER:1.1f.20170801:]", "[OPT:V,15,128]", "[MODEL: SCULPFUN S30 ]"};
    expected.settings = {{0, 10}, {10, 1}, {13, 0}, {110, 6000.5}, {130, 300}};
    // The $# reply is kept line by line, in the order the simulator sends it.
    expected.offsets = {"[G54:-150.000,-100.000,0.000]", "[G55:0.000,0.000,0.000]", "[G56:0.000,0.000,0.000]",
        "[G57:0.000,0.000,0.000]", "[G58:0.000,0.000,0.000]", "[G59:0.000,0.000,0.000]", "[G28:0.000,0.000,0.000]",
        "[G30:0.000,0.000,0.000]", "[G92:0.000,0.000,0.000]", "[TLO:0.000]", "[PRB:0.000,0.000,0.000:0]"};
    // The status line is stored verbatim; its WCO repeats the G54 offset.
    expected.state = "<Idle|MPos:-140.000,-95.000,0.000|FS:0,0|WCO:-150.000,-100.000,0.000>";
    // The hint is the MODEL field with its surrounding spaces removed.
    expected.modelHint = "SCULPFUN S30";
    // Build info has no OPTICAL_WATTS line, so the power comes from the catalog entry that matches
    // the model hint, and wattsFromCatalog records that.
    expected.opticalWatts = 5;
    expected.wattsFromCatalog = true;
    EXPECT_EQ(GRBLRun::inspect(controller.endpoint(), std::nullopt), expected);
    // Inspection sends exactly these four requests in this order; "?" is a real-time query and
    // goes without a newline.
    EXPECT_EQ(controller.received(), "$I\n$$\n$#\n?");

    // Only lines "$<integer>=<finite number>" are settings; a later line replaces an earlier one.
    controller.machine([](GRBLMachine& grbl) {
        // Trace: $0=10 and $5=-2.5e1 (-25) are kept, and $110=6000 is replaced by the later
        // 7000.25. $N0=, $ = 5, $1=abc, $2=inf, $3=, $=4 and $x7=1 are dropped. The reasons are,
        // in turn: a non-integer key, a space, a non-number, an infinite value, an empty value, a
        // missing key and a prefixed key.
        grbl.answer("$$", "$0=10\r\n$110=6000\r\n$N0=\r\n$ = 5\r\n$1=abc\r\n$2=inf\r\n$3=\r\n$=4\r\n"
                          "$5=-2.5e1\r\n$x7=1\r\n$110=7000.25\r\nok\r\n");
    });
    EXPECT_EQ(GRBLRun::inspect(controller.endpoint(), std::nullopt).settings,
        (GRBLRun::Settings{{0, 10}, {5, -25}, {110, 7000.25}}));

    // Both pre-1.1 version lines fail inspection with one message; the loop reuses one simulator
    // and changes only its build info.
    for (const char* version : {"[VER:0.9j.20160303:]", "[VER:1.0c.20161017:]"}) {
        controller.machine([&](GRBLMachine& grbl) { grbl.buildInfo = {version, "[OPT:V,15,128]"}; });
        EXPECT_EQ(failureOf([&] { GRBLRun::inspect(controller.endpoint(), std::nullopt); }),
            "Контроллер должен подтвердить стандартный GRBL 1.1 через $I")
            << version;
    }
}

TEST(GRBLRunTest, InspectStops)
{
    SimulatedGRBL controller;
    // A silent controller answers nothing, so the read would last until its own deadline.
    controller.machine([](GRBLMachine& g) { g.silent = true; });
    std::stop_source stop;
    std::thread stopper([&] {
        controller.waitForReceived("$I\n");
        stop.request_stop();
    });
    // "$I" may wait 8 s for its answer: only the stop ends the reading before that.
    EXPECT_THROW(GRBLRun::inspect(controller.endpoint(), std::nullopt, stop.get_token()), Cancelled);
    stopper.join();
    // Unlike a stopped job, no feed hold or reset bytes follow this cancel.
    EXPECT_EQ(controller.received(), "$I\n") << "a reading moves nothing, so nothing is sent to stop it";
}

TEST(GRBLRunTest, ModelHintAndOpticalPower)
{
    // The three devices differ in their second and third fields. The cases show that a usable
    // second field becomes the model hint, while a missing or generic one yields none.
    const USBDevice sculpfun{"/dev/ttyUSB0", "SCULPFUN S30 Pro Max", "SCULPFUN", 0x1a86, 0x7523, std::nullopt, 7};
    const USBDevice nameless{"/dev/ttyUSB0", std::nullopt, "Ortur", 0x1a86, 0x7523, std::nullopt, 7};
    const USBDevice generic{"/dev/ttyUSB0", "USB Serial", "Generic", 0x1a86, 0x7523, std::nullopt, 7};
    struct Case {
        std::vector<std::string> info; // besides the version line
        std::optional<USBDevice> usb;
        std::optional<std::string> hint;
        std::optional<double> watts;
        bool fromCatalog;
    };
    // Cases, in order: build-info watts 5.5 win over the catalog. 2000 is rejected and the catalog
    // gives 10, while the hint keeps its case and double space. 0.1 is accepted but 0.09 is not,
    // and nan falls back to the catalog. A MODEL line wins over the USB name, and an unknown model
    // gives no watts. A blank MODEL falls back to the USB name, which the catalog knows. With no
    // build-info model, a nameless or generic USB device gives no hint.
    const Case cases[] = {
        {{"[MODEL:SCULPFUN S30]", "[OPTICAL_WATTS:5.5]"}, std::nullopt, "SCULPFUN S30", 5.5, false},
        {{"[OPTICAL_WATTS:2000]", "[MODEL:sculpfun  s30 PRO]"}, std::nullopt, "sculpfun  s30 PRO", 10, true},
        {{"[OPTICAL_WATTS:0.1]"}, std::nullopt, std::nullopt, 0.1, false},
        {{"[OPTICAL_WATTS:0.09]"}, std::nullopt, std::nullopt, std::nullopt, false},
        {{"[OPTICAL_WATTS:nan]", "[MODEL:SCULPFUN S30 Pro Max]"}, std::nullopt, "SCULPFUN S30 Pro Max", 20, true},
        {{"[MODEL:Falcon 10W]"}, sculpfun, "Falcon 10W", std::nullopt, false},
        {{"[MODEL:  ]"}, sculpfun, "SCULPFUN S30 Pro Max", 20, true},
        {{}, nameless, std::nullopt, std::nullopt, false},
        {{}, generic, std::nullopt, std::nullopt, false},
        {{}, std::nullopt, std::nullopt, std::nullopt, false},
    };
    SimulatedGRBL controller;
    for (const Case& c : cases) {
        controller.machine([&](GRBLMachine& grbl) {
            // Every case starts from a 1.1 version line, so inspection gets past the version
            // check; only the extra lines differ.
            grbl.buildInfo = {"[VER:1.1h.20190825:]"};
            grbl.buildInfo.insert(grbl.buildInfo.end(), c.info.begin(), c.info.end());
        });
        const ControllerReport report = GRBLRun::inspect(controller.endpoint(), c.usb);
        const std::string label = c.info.empty() ? "no info" : c.info.front();
        // The USB description passed in comes back in the report unchanged.
        EXPECT_EQ(report.usb, c.usb) << label;
        EXPECT_EQ(report.modelHint, c.hint) << label;
        EXPECT_EQ(report.opticalWatts, c.watts) << label;
        EXPECT_EQ(report.wattsFromCatalog, c.fromCatalog) << label;
    }
}

TEST(GRBLRunTest, VerificationRefusesAChangedController)
{
    // Each case changes the simulator after approval. run must then refuse with the given text,
    // having sent only the requests in wire.
    struct Case {
        const char* name;
        std::function<void(GRBLMachine&)> change; // after the report was approved
        std::string error;
        std::string wire;
    };
    const Case cases[] = {
        {"a setting changed", [](GRBLMachine& g) { g.settings[110] = 5000; }, changedMessage, "$I\n$$\n"},
        {"a setting gone", [](GRBLMachine& g) { g.settings.erase(31); }, changedMessage, "$I\n$$\n"},
        {"build info changed", [](GRBLMachine& g) { g.buildInfo.push_back("[MODEL:S30]"); }, changedMessage, "$I\n$$\n"},
        {"startup block", [](GRBLMachine& g) { g.startupBlocks[0] = "G28"; }, startupMessage, "$I\n$$\n$N\n"},
        {"one startup line", [](GRBLMachine& g) { g.answer("$N", "$N0=\r\nok\r\n"); }, startupMessage, "$I\n$$\n$N\n"},
        {"a third startup line", [](GRBLMachine& g) { g.answer("$N", "$N0=\r\n$N1=\r\n$N2=G0\r\nok\r\n"); },
            startupMessage, "$I\n$$\n$N\n"},
        {"G92 set", [](GRBLMachine& g) { g.coordinateOffset = {1, 0, 0}; }, offsetMessage, "$I\n$$\n$N\n$#\n"},
        {"tool length set", [](GRBLMachine& g) { g.toolLengthOffset = 0.5; }, offsetMessage, "$I\n$$\n$N\n$#\n"},
        {"no TLO line",
            [](GRBLMachine& g) {
                // A $# reply without a TLO line fails the offset check rather than counting as
                // zero.
                g.answer("$#", "[G54:-150.000,-100.000,0.000]\r\n[G92:0.000,0.000,0.000]\r\nok\r\n");
            },
            offsetMessage, "$I\n$$\n$N\n$#\n"},
        {"TLO without its closing bracket",
            [](GRBLMachine& g) {
                // A TLO line cut before its bracket is not accepted, so it too fails the offset
                // check.
                g.answer("$#", "[G54:-150.000,-100.000,0.000]\r\n[G92:0.000,0.000,0.000]\r\n[TLO:0.000\r\nok\r\n");
            },
            offsetMessage, "$I\n$$\n$N\n$#\n"},
        {"G54 with two numbers",
            [](GRBLMachine& g) {
                // G54 must carry three numbers; two are refused.
                g.answer("$#", "[G54:-150.000,-100.000]\r\n[G92:0.000,0.000,0.000]\r\n[TLO:0.000]\r\nok\r\n");
            },
            offsetMessage, "$I\n$$\n$N\n$#\n"},
    };
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine([](GRBLMachine& g) { g.coordinateSystems[0] = {-150, -100, 0}; });
        const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
        // Clearing here leaves only what run sends in received().
        controller.clearReceived();
        controller.machine(c.change);
        GRBLRun session;
        EXPECT_EQ(failureOf([&] { session.run(smallCut(), controller.endpoint(), false, approved, {}); }), c.error)
            << c.name;
        EXPECT_EQ(controller.received(), c.wire) << c.name << ": nothing moves, so nothing is stopped";
    }

    // The report of another endpoint, even with the same data, is not the approval of this one.
    SimulatedGRBL controller;
    ControllerReport elsewhere = GRBLRun::inspect(controller.endpoint(), std::nullopt);
    elsewhere.endpoint = Endpoint::tcp("127.0.0.2", std::get<Endpoint::TCP>(controller.endpoint().value).port);
    EXPECT_EQ(failureOf([&] { GRBLRun().move(MachineAction::home(), controller.endpoint(), elsewhere); }),
        changedMessage);
}

TEST(GRBLRunTest, SessionOpensTheControllerOnce)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& g) {
        // timeScale 0 ends every move at once, so the job completes without waiting.
        g.timeScale = 0;
        g.coordinateSystems[0] = {-150, -100, 0};
    });
    const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
    GRBLRun session;
    session.run(smallCut(), controller.endpoint(), false, approved, {});
    // Connections are counted after the first session, so the refused second call can be shown to
    // open none.
    const int connections = controller.connections();
    EXPECT_EQ(failureOf([&] { session.move(MachineAction::home(), controller.endpoint(), approved); }),
        "Сеанс контроллера уже использован.");
    EXPECT_EQ(controller.connections(), connections);

    // A session stopped before it starts sends nothing at all.
    controller.clearReceived();
    GRBLRun stopped;
    // Calling stop twice is accepted, and the session stays stopped.
    stopped.stop();
    stopped.stop();
    // The stopped session throws Cancelled before connecting.
    EXPECT_THROW(stopped.move(MachineAction::setOrigin(), controller.endpoint(), approved), Cancelled);
    EXPECT_EQ(controller.received(), "");
    // The cancelled attempt still uses the session up, so run is refused as a reuse.
    EXPECT_EQ(failureOf([&] { stopped.run(smallCut(), controller.endpoint(), false, approved, {}); }),
        "Сеанс контроллера уже использован.");
}

TEST(GRBLRunTest, OverAUSBSerialPort)
{
    // Serves the controller over a pseudo-terminal, reached as a USB endpoint.
    SimulatedGRBL controller(SimulatedGRBL::Transport::pseudoTerminal);
    controller.machine([](GRBLMachine& g) {
        g.timeScale = 0;
        g.coordinateSystems[0] = {-150, -100, 0};
        g.setPosition({-100, -100, 0});
    });
    GRBLRun::Options options;
    options.device = controller.deviceOptions();
    // A single drain wait keeps the startup drain after opening the port short.
    options.device.startupDrainWaits = 1;
    const USBDevice device{std::get<Endpoint::USB>(controller.endpoint().value).path, "Laser Engraver",
        std::nullopt, 0x1a86, 0x7523, std::nullopt, 1};
    // The USB product name becomes the hint. It matches no catalog entry, so no power is known.
    const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), device, options.device);
    EXPECT_EQ(approved.endpoint, controller.endpoint());
    EXPECT_EQ(approved.modelHint, "Laser Engraver");
    EXPECT_EQ(approved.opticalWatts, std::nullopt);

    const auto position = GRBLRun(options).move(
        MachineAction::jog(JogDirection::east, 10, 1000), controller.endpoint(), approved);
    // Jogging east by 10 from machine X -100 gives -90. Subtracting the G54 offset -150, -100
    // gives work position 60, 0.
    EXPECT_EQ(position, (MachinePosition{{-90, -100}, {60, 0}}));
    // Inspection first, then move's own verification ($I, $$, $N, ?), M5, $#, G21 G54, a status
    // query, the jog line and two final queries. This pins the exact order a move uses.
    EXPECT_EQ(controller.received(),
        "$I\n$$\n$#\n?$I\n$$\n$N\n?M5\n$#\nG21 G54\n?$J=G91 G21 X10.000 Y0.000 F1000.000\n??");
}

// Replays what GRBL does after a stop: a soft reset during motion answers "ALARM:3" (during
// homing "ALARM:6" and a late "ok"), the banner follows after a pause, and whatever arrives
// meanwhile is thrown away. The next session over TCP starts within that pause; with a bridge
// that keeps what the controller sends between connections, the alarm reaches it as well.
TEST(GRBLRunTest, ReadingOrJobRightAfterAStopOverTCP)
{
    // Four combinations: the stopped session was homing or cutting, the bridge kept output or not,
    // and what follows is a reading or a homing job. The stopped homings pair with the jobs.
    struct Case {
        const char* name;
        bool homing; // what the stopped session was doing: homing, or a job
        bool bridge;
        bool job; // what starts right after the stop: a job with homing, or a reading
    };
    const Case cases[] = {
        {"reading after a stopped job", false, false, false},
        {"reading after a stopped job, alarm kept by the bridge", false, true, false},
        {"job after a stopped homing", true, false, true},
        {"job after a stopped homing, alarm and late ok kept by the bridge", true, true, true},
    };
    Plan longCut;
    // Feed 600 per minute over 100 gives the 10 s noted, long enough to be stopped mid-move at
    // timeScale 1.
    longCut.moves = {Move({0, 0}, std::nullopt, 0), Move({100, 0}, 600, 500)}; // 10 s
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        // With the bridge on, bytes the controller sends while no client is connected reach the
        // next connection.
        controller.keepOutputBetweenConnections(c.bridge);
        controller.machine([](GRBLMachine& g) {
            g.coordinateSystems[0] = {-150, -100, 0};
            g.setPosition({-100, -100, 0});
            g.timeScale = 1;
            // GRBL pauses 0.5 s; here until the next session's first command has arrived, so
            // that it surely starts within the pause, however busy the machine.
            g.alarmPause = std::chrono::hours(1);
        });
        GRBLRun::Options options;
        options.device.resetWait = std::chrono::seconds(30);
        const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt, options.device);

        GRBLRun stopped(options);
        // Exceptions from the worker thread are carried back here, so the test thread can check
        // them.
        std::exception_ptr failure;
        std::thread work([&] {
            try {
                if (c.homing)
                    stopped.move(MachineAction::home(), controller.endpoint(), approved);
                else
                    stopped.run(longCut, controller.endpoint(), false, approved, {});
            } catch (...) {
                failure = std::current_exception();
            }
        });
        const std::vector<std::string> firstBlock = longCut.commandBlocks().front();
        // The stop waits until the homing command, or the second-to-last command of the first
        // block, has reached the controller, so it lands during motion.
        EXPECT_TRUE(controller.waitForReceived(c.homing ? "$H\n" : firstBlock[firstBlock.size() - 2] + "\n"))
            << c.name;
        stopped.stop();
        work.join();
        EXPECT_THROW(std::rethrow_exception(failure), Cancelled) << c.name;
        // The stopped session ends with a feed hold and the soft-reset byte; the simulator then
        // answers with its alarm and starts its pause.
        ASSERT_TRUE(controller.waitForReceived("!\x18")) << c.name;
        controller.clearReceived();
        std::thread pauseEnd([&] {
            controller.waitForReceived("$I\n");
            controller.machine([](GRBLMachine& g) { g.endResetPause(); });
        });

        // "$I" reaches the controller during its pause and is lost; "$G" after the banner shows
        // that, and "$I" goes out again.
        if (c.job) {
            // The job itself should finish at once; only the recovery after the stop is under
            // test.
            controller.machine([](GRBLMachine& g) { g.timeScale = 0; });
            EXPECT_EQ(failureOf([&] { GRBLRun(options).run(smallCut(), controller.endpoint(), true, approved, {}); }), "")
                << c.name;
            EXPECT_TRUE(controller.received().starts_with("$I\n$G\n$I\n$$\n$N\n$#\n$H\n?")) << c.name;
        } else {
            ControllerReport report;
            EXPECT_EQ(failureOf([&] { report = GRBLRun::inspect(controller.endpoint(), std::nullopt, options.device); }),
                "") << c.name;
            EXPECT_EQ(report.buildInfo, approved.buildInfo) << c.name;
            EXPECT_EQ(report.settings, approved.settings) << c.name;
            // After the reset the controller is in alarm, which inspection reports without
            // failing.
            EXPECT_TRUE(report.state.starts_with("<Alarm|")) << c.name;
            // Inspection goes through the same recovery, then finishes with its own $$, $# and
            // status query.
            EXPECT_EQ(controller.received(), "$I\n$G\n$I\n$$\n$#\n?") << c.name;
        }
        pauseEnd.join();
    }
}
