/*
 * Tests SerialDevice, the line-level link to a GRBL controller over TCP or a USB serial port,
 * against SimulatedGRBL. command writes a line and collects reply lines up to ok, failing on
 * error, ALARM or a banner. status sends "?" and skips other lines to find a report, and
 * commandWhileRunning keeps polling status while the machine moves. Lines are buffered across
 * reads, so leftovers feed the next call. drainStartup discards startup output and arms a recovery
 * for the first command after a stop; deadlines, a stop token and dropped peers each end a wait
 * with their own failure.
 */
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/SerialDevice.hpp"
#include "Support/SimulatedGRBL.hpp"
#include "Support/Failure.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>

#include <filesystem>
#include <optional>
#include <thread>

using namespace laser;
using namespace laser::test;
using namespace std::chrono_literals;

namespace {

// Deadline helper: line and transmit take absolute time points on SerialDevice's clock.
SerialDevice::Clock::time_point in(std::chrono::milliseconds wait)
{
    return SerialDevice::Clock::now() + wait;
}

// A GRBL start-up banner. Inside a reply it means the controller restarted, and command fails on
// it.
const std::string banner = "Grbl 1.1h ['$' for help]";

} // namespace

TEST(SerialDeviceTest, WireBytesOfCommandsAndRealTimeBytes)
{
    SimulatedGRBL controller;
    SerialDevice device(controller.endpoint());
    EXPECT_FALSE(device.isUSB());
    // The second argument is the reply budget in seconds, as the far 60-second deadline below
    // shows. The reply lines come back without their ok.
    EXPECT_EQ(device.command("$I", 8), (std::vector<std::string>{"[VER:1.1h.20190825:]", "[OPT:V,15,128]"}));
    // A command answered with only ok yields no lines.
    EXPECT_EQ(device.command("G21 G54", 5), std::vector<std::string>());
    EXPECT_EQ(device.status(), "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>");
    device.cancelJog();
    device.abortMotion();
    // Waiting for the bytes makes sure they went out. cancelJog sends the jog-cancel byte 0x85,
    // and abortMotion sends a feed hold then the soft-reset byte, all without newlines.
    ASSERT_TRUE(controller.waitForReceived("\x85!\x18"));
    EXPECT_EQ(controller.received(), "$I\nG21 G54\n?\x85!\x18");
}

TEST(SerialDeviceTest, ReplyLinesUpToOk)
{
    std::string manyLines;
    std::vector<std::string> many;
    // Builds exactly maxReplyLines message lines, the most one reply may hold.
    for (std::size_t line = 0; line < SerialDevice::maxReplyLines; ++line) {
        many.push_back("[MSG:" + std::to_string(line) + "]");
        manyLines += many.back() + "\r\n";
    }
    struct Case {
        std::string reply;
        std::vector<std::string> lines;
        std::string error;
    };
    // Traced: blank lines and surrounding whitespace are dropped, and each invalid byte becomes
    // U+FFFD. error:9 fails even after data, and ALARM:1 fails before ok. A full banner line
    // fails, while Grbl or error alone is an ordinary line. maxReplyLines lines pass and one more
    // fails.
    const Case cases[] = {
        {"[VER:1.1h.20190825:]\r\n[OPT:V,15,128]\r\nok\r\n", {"[VER:1.1h.20190825:]", "[OPT:V,15,128]"}, ""},
        {"\n\n  [MSG:a]\t\n\r\nok\r\n", {"[MSG:a]"}, ""},
        {"[MSG:\xff\xfe]\nok\n", {"[MSG:\uFFFD\uFFFD]"}, ""},
        {"[VER:1.1h.20190825:]\r\nerror:9\r\n", {}, "Ответ контроллера: error:9"},
        {"ALARM:1\r\nok\r\n", {}, "Ответ контроллера: ALARM:1"},
        {"[VER:1.1h.20190825:]\r\n" + banner + "\r\nok\r\n", {}, "Ответ контроллера: " + banner},
        {"Grbl\r\nerror\r\nok\r\n", {"Grbl", "error"}, ""},
        {manyLines + "ok\r\n", many, ""},
        {manyLines + "[MSG:127]\r\nok\r\n", {}, "Контроллер отправил слишком много данных"},
    };
    SimulatedGRBL controller;
    for (const Case& c : cases) {
        controller.machine([&](GRBLMachine& grbl) { grbl.answer("$I", c.reply); });
        // A new device for each case, so no leftover line carries over.
        SerialDevice device(controller.endpoint());
        std::vector<std::string> lines;
        EXPECT_EQ(failureOf([&] { lines = device.command("$I", 5); }), c.error) << c.reply;
        EXPECT_EQ(lines, c.lines) << c.reply;
    }
}

TEST(SerialDeviceTest, StatusReportAmongOtherLines)
{
    const auto oks = [](int count) {
        std::string lines;
        for (int line = 0; line < count; ++line)
            lines += "ok\r\n";
        return lines;
    };
    // 128 ok lines, more than status skips while looking for a report.
    const std::string noReport = oks(128);
    const std::string report = "<Idle|MPos:1.000,2.000,0.000|FS:0,0>";
    struct Case {
        std::string before;
        bool silent;
        std::string result;
        std::string error;
    };
    // Traced: with 127 lines ahead the report is still found, but with 128 it is not. A cut report
    // line is not a report. silent stops the simulator answering "?", so the report must come from
    // the lines sent before. An ALARM line fails at once.
    const Case cases[] = {
        {"ok\r\n", false, "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>", ""},
        {"<Idle|MPos:1.000,2.000,0.000|FS:0,0>\r\n", true, "<Idle|MPos:1.000,2.000,0.000|FS:0,0>", ""},
        {"<Idle|MPos\r\n" + noReport, true, "", "Контроллер не вернул статус"},
        {oks(127) + report + "\r\n", true, report, ""},
        {oks(128) + report + "\r\n", true, "", "Контроллер не вернул статус"},
        {"ALARM:2\r\n", false, "", "Ответ контроллера: ALARM:2"},
    };
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine([&](GRBLMachine& grbl) { grbl.silent = c.silent; });
        SerialDevice device(controller.endpoint());
        // Queued before status sends its query, so it is read first.
        controller.send(c.before);
        std::string report;
        EXPECT_EQ(failureOf([&] { report = device.status(); }), c.error) << c.before;
        EXPECT_EQ(report, c.result);
    }
}

TEST(SerialDeviceTest, LinesSplitOverReadsAndSharingOne)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) { grbl.answer("$I", ""); });
    SerialDevice device(controller.endpoint());
    // Each piece arrives while the device waits, so a line, and even its "\r\n", spans reads.
    std::thread sender([&] {
        controller.waitForReceived("$I\n");
        // The version line breaks inside its number and between its carriage return and line feed.
        // The last piece carries one more line and a second ok after the first ok.
        for (const char* piece : {"[VER:1.1h.2019", "0825:]\r", "\nok", "\r\n[MSG:next]\r\nok\r\n"}) {
            controller.send(piece);
            std::this_thread::sleep_for(20ms);
        }
    });
    // command stops at the first ok and returns only the version line.
    EXPECT_EQ(device.command("$I", 5), std::vector<std::string>{"[VER:1.1h.20190825:]"});
    sender.join();
    // The lines that came with the first "ok" are kept for the next reads.
    EXPECT_EQ(device.line(in(1s)), "[MSG:next]");
    EXPECT_EQ(device.line(in(1s)), "ok");
}

TEST(SerialDeviceTest, CommandWhileRunningWaitsOnAMovingMachine)
{
    SimulatedGRBL controller;
    // A move that lasts until the test ends it, by ending every move at once.
    controller.machine([](GRBLMachine& grbl) { grbl.timeScale = 1e6; });
    const auto endTheMove = [&] { controller.machine([](GRBLMachine& grbl) { grbl.timeScale = 0; }); };
    // Ample for a report's round trip on a busy machine; the move outlasts it twice over.
    constexpr auto budget = 1s;
    SerialDevice device(controller.endpoint());
    // The move is accepted at once while the machine goes on moving.
    EXPECT_EQ(device.command("G1 X-50 F600", 5), std::vector<std::string>());
    // A spindle change is answered once the move has ended, long after its budget: Run keeps it waiting.
    std::thread mover([&] {
        const auto start = SerialDevice::Clock::now();
        // Waits for the command and two status queries, so commandWhileRunning is known to be
        // polling when the move ends.
        controller.waitForReceived("M4 S0\n??");
        std::this_thread::sleep_until(start + 2 * budget);
        endTheMove();
    });
    std::vector<std::string> lines{"none yet"};
    // Budget 1 s, poll every 20 ms. Reports of a moving machine keep the wait open past the
    // budget, and the ok that comes once the move ends is returned as no lines.
    EXPECT_EQ(failureOf([&] { lines = device.commandWhileRunning("M4 S0", budget, 20ms); }), "");
    mover.join();
    EXPECT_EQ(lines, std::vector<std::string>());
    // Exactly one move has finished.
    EXPECT_EQ(controller.machine([](GRBLMachine& grbl) { return grbl.finishedMoves(); }), 1u);
    const std::string wire = controller.received();
    EXPECT_TRUE(wire.starts_with("G1 X-50 F600\nM4 S0\n??")) << wire;
    // Every report asked for was read: nothing is left over for the next exchange.
    EXPECT_EQ(device.command("$#", 5).front(), "[G54:0.000,0.000,0.000]");
    // Against an idle machine the reply comes back within the budget as usual.
    EXPECT_EQ(device.commandWhileRunning("$I", 10s, 20ms),
        (std::vector<std::string>{"[VER:1.1h.20190825:]", "[OPT:V,15,128]"}));

    // An Idle controller that never answers the line runs out of its budget; so does one that
    // stops answering the status queries as well.
    controller.machine([](GRBLMachine& grbl) { grbl.answer("M5", ""); });
    // M5 is answered by nothing and the machine is idle, so the 100 ms budget expires.
    EXPECT_EQ(failureOf([&] { device.commandWhileRunning("M5", 100ms, 20ms); }),
        "Истекло время ожидания ответа контроллера");
    controller.machine([](GRBLMachine& grbl) { grbl.answer("G0 X-1", "<Run|MPos:0.000,0.000,0.000|FS:0,0>\r\nerror:9\r\n"); });
    // The Run report inside the reply is skipped, and the error after it fails the call long
    // before either 60 s limit.
    EXPECT_EQ(failureOf([&] { device.commandWhileRunning("G0 X-1", 60s, 60s); }), "Ответ контроллера: error:9");
}

// A controller that falls silent, to the status queries too, fails the line at the status
// deadline, however long the line's own budget.
TEST(SerialDeviceTest, CommandWhileRunningEndsAtTheStatusDeadline)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) { grbl.silent = true; });
    SerialDevice::Options options;
    options.statusDeadline = 200ms;
    SerialDevice device(controller.endpoint(), {}, options);
    // statusDeadline, 200 ms, ends the wait rather than the 600 s budget.
    EXPECT_EQ(failureOf([&] { device.commandWhileRunning("M3 S0", 600s, 20ms); }),
        "Истекло время ожидания ответа контроллера");
}

TEST(SerialDeviceTest, ReplyWithoutLineEnd)
{
    struct Case {
        std::string reply;
        std::string line;
        std::string error;
    };
    // Up to the limit, the bytes wait for their line end; one more is too many.
    const Case cases[] = {
        {std::string(8192, 'x') + "\n", std::string(8192, 'x'), ""},
        {std::string(8193, 'x'), "", "Слишком длинный ответ контроллера"},
        {std::string(9000, 'x'), "", "Слишком длинный ответ контроллера"},
    };
    // The limit is 8192 bytes without a line end. The 8193rd byte fails at once instead of waiting
    // for a newline.
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine([&](GRBLMachine& grbl) { grbl.answer("$I", c.reply); });
        SerialDevice device(controller.endpoint());
        // transmit writes the bytes as given, with no newline added, so the test adds it.
        device.transmit("$I\n", in(60s));
        std::string line;
        EXPECT_EQ(failureOf([&] { line = device.line(in(60s)); }), c.error) << c.reply.size();
        EXPECT_EQ(line, c.line) << c.reply.size();
    }
}

TEST(SerialDeviceTest, DroppedPeer)
{
    struct Case {
        GRBLMachine::Drop drop;
        std::string error;
    };
    // The two ways of dropping give different failures: the peer closing, or the connection being
    // reset.
    const Case cases[] = {
        {GRBLMachine::Drop::close, "Контроллер отключён"},
        {GRBLMachine::Drop::reset, "Потеряна связь с контроллером"},
    };
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine([&](GRBLMachine& grbl) { grbl.dropOn("$$", c.drop); });
        SerialDevice device(controller.endpoint());
        EXPECT_EQ(device.command("$I", 5).size(), 2u);
        EXPECT_EQ(failureOf([&] { device.command("$$", 5); }), c.error);
        // Writing to the dropped peer fails without raising SIGPIPE.
        EXPECT_EQ(failureOf([&] {
            // Writes repeat until the dropped connection is noticed. The test process survives
            // them, so no SIGPIPE ended it.
            for (int attempt = 0; attempt < 100; ++attempt) {
                device.transmit("?", in(1s));
                std::this_thread::sleep_for(1ms);
            }
        }),
            "Потеряна связь с контроллером");
        // Called outside failureOf, so a throw would fail the test: abortMotion must not throw on
        // a dropped peer.
        device.abortMotion();
    }
}

TEST(SerialDeviceTest, SilenceEndsAtTheDeadline)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) { grbl.silent = true; });
    SerialDevice::Options options;
    options.statusDeadline = 150ms;
    SerialDevice device(controller.endpoint(), {}, options);
    const std::string timeout = "Истекло время ожидания ответа контроллера";
    // A deadline already reached fails at once.
    EXPECT_EQ(failureOf([&] { device.line(in(0ms)); }), timeout);
    // status waits up to statusDeadline, 150 ms here.
    EXPECT_EQ(failureOf([&] { device.status(); }), timeout);
    EXPECT_EQ(failureOf([&] { device.command("$I", 1); }), timeout);
    // The query and the command were still sent before their waits failed.
    EXPECT_TRUE(controller.waitForReceived("?$I\n"));
}

TEST(SerialDeviceTest, StopEndsTheWaitAtTheNextTick)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& grbl) { grbl.silent = true; });
    std::stop_source stop;
    SerialDevice device(controller.endpoint(), stop.get_token());
    std::thread stopper([&] {
        controller.waitForReceived("$I\n");
        stop.request_stop();
    });
    // A deadline far away: only the stop can end this wait.
    EXPECT_THROW(device.command("$I", 60), Cancelled);
    stopper.join();

    // After a cancel, abortMotion still sends the feed hold and reset, while later commands are
    // refused as Cancelled.
    device.abortMotion();
    EXPECT_TRUE(controller.waitForReceived("$I\n!\x18"));
    EXPECT_THROW(device.command("$$", 5), Cancelled);
    EXPECT_NO_THROW(device.drainStartup()) << "nothing to drain over TCP";
}

TEST(SerialDeviceTest, FirstCommandOfATCPSessionAfterAStop)
{
    const std::string alarmLock = "[MSG:'$H'|'$X' to unlock]";
    // What GRBL sends as it restarts: a blank line, the banner and the alarm-lock message.
    const std::string restart = "\r\n" + banner + "\r\n" + alarmLock + "\r\n";
    const std::vector<std::string> buildInfo{"[VER:1.1h.20190825:]", "[OPT:V,15,128]"};
    struct Case {
        const char* name;
        std::string before; // on the connection before the command
        std::string answer; // to the command, which the controller then does not execute
        bool drained; // drainStartup was called first
        std::vector<std::string> lines;
        std::string error;
        std::string wire;
    };
    // Traced: after drainStartup, a first reply that ends in the banner means the command was
    // lost. The device then sends $G, reads its reply and sends the command again. If leftovers
    // and a banner came before the command arrived, the real reply follows, and $G's reply is read
    // as well, with no resend. Without a banner, ALARM or error fails as usual, and a reply
    // followed by a banner fails on the banner. Without drainStartup the ALARM fails.
    const Case cases[] = {
        // The command reached GRBL during the pause after its alarm and was thrown away.
        {"alarm, pause, banner", "", "ALARM:3\r\n" + restart, true, buildInfo, "", "$I\n$G\n$I\n"},
        {"homing's late ok and banner", "", "ok" + restart, true, buildInfo, "", "$I\n$G\n$I\n"},
        {"banner alone", "", restart, true, buildInfo, "", "$I\n$G\n$I\n"},
        // The reset was over before the command arrived: its reply comes after the leftovers,
        // and the reply to "$G" after that reply is read too.
        {"leftovers ahead of the reply", "ALARM:6\r\nok" + restart, "", true, buildInfo, "", "$I\n$G\n"},
        // No banner after them: real answers, as ever.
        {"real alarm", "", "ALARM:1\r\n[MSG:Reset to continue]\r\n", true, {}, "Ответ контроллера: ALARM:1", "$I\n"},
        {"real empty reply", "", "ok\r\n", true, {}, "", "$I\n"},
        {"error", "", "error:9\r\n" + restart, true, {}, "Ответ контроллера: error:9", "$I\n"},
        {"reply, then a banner", "", "[VER:1.1h.20190825:]\r\n" + restart, true, {}, "Ответ контроллера: " + banner, "$I\n"},
        // Only a session's first command after drainStartup looks for leftovers.
        {"not drained", "", "ALARM:3\r\n" + restart, false, {}, "Ответ контроллера: ALARM:3", "$I\n"},
    };
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        if (!c.answer.empty())
            controller.machine([&](GRBLMachine& grbl) { grbl.answer("$I", c.answer); });
        SerialDevice::Options options;
        // resetWait is kept short here; the stop test over TCP sets it to 30 s to cover its long
        // pause.
        options.resetWait = 300ms;
        SerialDevice device(controller.endpoint(), {}, options);
        if (!c.before.empty())
            controller.send(c.before);
        if (c.drained)
            device.drainStartup();
        std::vector<std::string> lines;
        EXPECT_EQ(failureOf([&] { lines = device.command("$I", 5); }), c.error) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(controller.received(), c.wire) << c.name;
        if (c.error.empty()) {
            // A following $N reads only its own reply, showing that the recovery consumed every
            // extra line.
            EXPECT_EQ(device.command("$N", 5), (std::vector<std::string>{"$N0=", "$N1="}))
                << c.name << ": nothing left over";
        }
    }
}

TEST(SerialDeviceTest, SerialPortOverAPseudoTerminal)
{
    SimulatedGRBL controller(SimulatedGRBL::Transport::pseudoTerminal);
    const auto options = controller.deviceOptions();
    {
        // A USB endpoint is opened exclusively, so a second open while this device lives is
        // refused as busy.
        SerialDevice device(controller.endpoint(), {}, options);
        EXPECT_TRUE(device.isUSB());
        EXPECT_EQ(device.command("$N", 5), (std::vector<std::string>{"$N0=", "$N1="}));
        EXPECT_EQ(failureOf([&] { SerialDevice(controller.endpoint(), {}, options); }), "USB-порт занят");
        device.cancelJog();
        // Over the serial port, cancelJog sends the same single byte.
        EXPECT_TRUE(controller.waitForReceived("$N\n\x85"));
    }
    // Closed again: the next operation opens it anew.
    SerialDevice device(controller.endpoint(), {}, options);
    EXPECT_EQ(device.command("G21 G54", 5), std::vector<std::string>());
    EXPECT_EQ(controller.received(), "$N\n\x85G21 G54\n");
}

TEST(SerialDeviceTest, SerialPortModeIsRaw115200WithoutFlowControl)
{
    SimulatedGRBL controller(SimulatedGRBL::Transport::pseudoTerminal);
    const std::string path = std::get<Endpoint::USB>(controller.endpoint().value).path;
    const auto attributesOfPort = [&] {
        const FileDescriptor port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        termios attributes { };
        EXPECT_EQ(::tcgetattr(port.get(), &attributes), 0);
        return attributes;
    };
    // A terminal mode another program could have left on the port; the mode outlives its users.
    termios cooked = attributesOfPort();
    // Sets hardware flow control, two stop bits, hang-up on close, software flow control, CR
    // translation, output processing, echo, canonical input, signals and 9600 baud, all of which
    // the checks below expect gone.
    cooked.c_cflag = (cooked.c_cflag & ~tcflag_t(CLOCAL)) | CRTSCTS | CSTOPB | HUPCL;
    cooked.c_iflag |= IXON | IXOFF | ICRNL;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ICANON | ISIG;
    ASSERT_EQ(::cfsetspeed(&cooked, B9600), 0);
    {
        const FileDescriptor port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_EQ(::tcsetattr(port.get(), TCSANOW, &cooked), 0);
    }
    {
        SerialDevice device(controller.endpoint(), {}, controller.deviceOptions());
        EXPECT_EQ(device.command("$N", 5), (std::vector<std::string>{"$N0=", "$N1="}));
    }
    // Read through a fresh descriptor after the device has closed, so the checks see the mode left
    // on the port.
    const termios raw = attributesOfPort();
    EXPECT_EQ(::cfgetispeed(&raw), speed_t(B115200));
    EXPECT_EQ(::cfgetospeed(&raw), speed_t(B115200));
    // Expected: eight data bits, one stop bit, no parity, no hardware flow control, no hang-up,
    // local line with the receiver on. Software flow control, input translation, output
    // processing, echo, canonical mode and signals are all off.
    EXPECT_EQ(raw.c_cflag & (CSIZE | CSTOPB | PARENB | CRTSCTS | HUPCL | CLOCAL | CREAD), tcflag_t(CS8 | CLOCAL | CREAD));
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
}

TEST(SerialDeviceTest, SerialPortsThatCannotBeOpened)
{
    TemporaryDirectory folder;
    writeFile(folder / "ttyUSB0", "");
    std::filesystem::create_symlink("/dev/null", folder / "ttyUSB1");
    struct Case {
        std::string path;
        std::vector<std::string> ports;
        std::string error;
    };
    // Traced: a path not in the port list, /dev/null included, is unavailable. A listed path that
    // does not exist gives the system error text, and a symbolic link is refused rather than
    // followed. A regular file fails as busy.
    const Case cases[] = {
        {"/dev/ttyUSB9", {"/dev/ttyUSB0"}, "USB-порт недоступен"},
        {"/dev/null", {}, "USB-порт недоступен"},
        {(folder / "ttyACM0").string(), {(folder / "ttyACM0").string()},
            "Не удалось открыть USB-порт: No such file or directory"},
        {(folder / "ttyUSB1").string(), {(folder / "ttyUSB1").string()},
            "Не удалось открыть USB-порт: Too many levels of symbolic links"},
        // Not a terminal: exclusive mode is refused before the attributes are read.
        {(folder / "ttyUSB0").string(), {(folder / "ttyUSB0").string()}, "USB-порт занят"},
    };
    for (const Case& c : cases) {
        SerialDevice::Options options;
        // Only paths in this list are opened.
        options.ports = [&] { return c.ports; };
        EXPECT_EQ(failureOf([&] { SerialDevice(Endpoint::usb(c.path), {}, options); }), c.error) << c.path;
    }
    // With the default port list, /dev/null is still unavailable.
    EXPECT_EQ(failureOf([] { SerialDevice(Endpoint::usb("/dev/null"), {}); }), "USB-порт недоступен");
}

TEST(SerialDeviceTest, StartupDrainThrowsAwayTheBanner)
{
    SimulatedGRBL controller(SimulatedGRBL::Transport::pseudoTerminal);
    auto options = controller.deviceOptions();
    // Three drain waits, far fewer than the 100000 used below.
    options.startupDrainWaits = 3;
    {
        SerialDevice device(controller.endpoint(), {}, options);
        controller.send("\r\n" + banner + "\r\n");
        // Without drainStartup the banner is read as the reply and fails the command.
        EXPECT_EQ(failureOf([&] { device.command("$I", 5); }), "Ответ контроллера: " + banner);
    }
    {
        SerialDevice device(controller.endpoint(), {}, options);
        controller.send("\r\n" + banner + "\r\n[MSG:'$H'|'$X' to unlock]\r\n");
        // drainStartup throws away the banner and the alarm message, so the command gets only its
        // own reply.
        device.drainStartup();
        EXPECT_EQ(device.command("$I", 5).size(), 2u);
    }
    {
        // A wait far longer than any test: only the stop can end it.
        auto longWait = options;
        longWait.startupDrainWaits = 100000;
        std::stop_source stop;
        SerialDevice device(controller.endpoint(), stop.get_token(), longWait);
        // The stop is requested at once from another thread. drainStartup ends with Cancelled
        // instead of running through its waits.
        std::thread stopper([&] { stop.request_stop(); });
        EXPECT_THROW(device.drainStartup(), Cancelled);
        stopper.join();
    }
    // Unplugged during the wait.
    SerialDevice device(controller.endpoint(), {}, options);
    // The simulated port goes away while the device drains, which has its own failure text.
    controller.drop();
    EXPECT_EQ(failureOf([&] { device.drainStartup(); }), "USB-порт отключился при подключении");
}
