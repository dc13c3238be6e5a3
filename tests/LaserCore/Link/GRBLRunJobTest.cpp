/*
 * Exercises GRBLRun::run, the job streamer, against a SimulatedGRBL. Each test prepares the
 * simulated GRBLMachine through machine(), has GRBLRun::inspect approve a ControllerReport, and
 * then clears the received bytes. Any fault is installed only after that, so it acts on the run
 * alone. A run is judged by the bytes it wrote, by its (sent, total, done) progress calls and by
 * the machine's state afterwards. Runs that must be interrupted go on their own thread while the
 * test waits for a given byte stream and then acts.
 */
#include "LaserCore/Link/GRBLRun.hpp"
#include "Support/Failure.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <thread>

using namespace laser;
using namespace laser::test;
using namespace std::chrono_literals;

namespace {

using Calls = std::vector<std::array<std::int64_t, 3>>;

// `passes` repeats of a zigzag of `moves` moves (a rapid to the start, then powered cuts) in
// work coordinates 0 … moves × 0 … 5: blocks of moves + 4 lines.
Plan zigzag(int passes, int moves)
{
    Plan plan;
    const Uuid layer = Uuid::random();
    for (int pass = 1; pass <= passes; ++pass) {
        // Each pass's move range opens at the current move count, so zigzag(2, 36) gives the
        // passes moves [0, 36) and [36, 72).
        const auto begin = static_cast<std::int64_t>(plan.moves.size());
        plan.moves.emplace_back(Point{0, 0}, std::nullopt, 0);
        // Cut n goes to (n, 0) when n is even and to (n, 5) when n is odd. With 36 moves the last
        // cut, n = 35, ends at (35, 5).
        for (int cut = 1; cut < moves; ++cut)
            plan.moves.emplace_back(Point{double(cut), double(cut % 2 * 5)}, 1200, 500);
        // All passes share one layer id, and each records its own number and the pass count.
        plan.passes.push_back({layer, "Контур", pass, passes, {begin, static_cast<std::int64_t>(plan.moves.size())}});
    }
    return plan;
}

// A square of `side` mm from the work zero, cut at `feed` mm/min.
Plan square(double side, double feed)
{
    Plan plan;
    // The rapid and the last cut both sit on the work zero, so the square ends where it starts.
    // Its 5 moves give a block of 9 lines.
    plan.moves = {Move({0, 0}, std::nullopt, 0), Move({side, 0}, feed, 500), Move({side, side}, feed, 500),
        Move({0, side}, feed, 500), Move({0, 0}, feed, 500)};
    return plan;
}

// The job lines on the wire: every line with its line feed, and a status query after each block.
std::string jobWire(const Plan& plan)
{
    std::string wire;
    for (const auto& block : plan.commandBlocks()) {
        for (const std::string& line : block)
            wire += line + "\n";
        // There is one "?" per block, after its last line. For square() that is nine lines and
        // then "?".
        wire += "?";
    }
    return wire;
}

// A homed controller in Idle with its work zero at (−200, −150) and motion taking no time.
void homed(GRBLMachine& grbl)
{
    // timeScale 0 makes every move finish at once. Tests that need motion under way raise it
    // later.
    grbl.timeScale = 0;
    // Work (x, y) lands at machine (x − 200, y − 150). zigzag's last cut, work (35, 5), is machine
    // (−165, −145).
    grbl.coordinateSystems[0] = {-200, -150, 0};
    grbl.setPosition({-100, -100, 0});
}

// A run sends these again even though inspect already read them. The received bytes are cleared
// after inspect, yet every expected wire begins with them.
const std::string opening = "$I\n$$\n$N\n";
const std::string settingsMessage = "Проверьте $20 (мягкие пределы), $22 (базирование), $13 (мм), скорости и размеры поля";
const std::string laserMessage = "Для лазера требуются $32=1, $31=0 и совпадение $30 с профилем";
const std::string boundsMessage = "Траектория выходит за пределы станка. Проверьте рабочий ноль G54 и опору задания.";
// Feed hold, then soft reset (0x18): the bytes a failed or stopped run writes last.
const std::string stopBytes = "!\x18";

} // namespace

TEST(GRBLRunJobTest, StreamsEveryLineAndReportsProgress)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& g) {
        homed(g);
        // In Alarm with home = true, the run homes first, adding "$H" and a status query before
        // the job.
        g.setState(GRBLMachine::State::alarm);
    });
    const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
    controller.clearReceived();

    // Two passes of 36 moves give two blocks of 40 lines, 80 lines in all.
    const Plan plan = zigzag(2, 36);
    Calls calls;
    GRBLRun().run(plan, controller.endpoint(), true, approved,
        [&](std::int64_t sent, std::int64_t total, std::int64_t done) { calls.push_back({sent, total, done}); });
    EXPECT_EQ(calls, (Calls{{1, 80, 0}, {32, 80, 0}, {40, 80, 36}, {41, 80, 36}, {64, 80, 36}, {80, 80, 72}}));
    EXPECT_EQ(controller.received(), opening + "$#\n$H\n?" + jobWire(plan));
    controller.machine([](GRBLMachine& g) {
        // This is the second pass's last cut, work (35, 5), shifted by the G54 offset.
        EXPECT_EQ(g.position(), (Axes{-200 + 35, -150 + 5, 0}));
        EXPECT_FALSE(g.spindleOn());
        EXPECT_EQ(g.state(), GRBLMachine::State::idle);
    });
}

TEST(GRBLRunJobTest, RefusalsAndTheirStoppingBytes)
{
    const Plan cut = [] {
        Plan plan;
        plan.moves = {Move({0, 0}, std::nullopt, 0), Move({1, 1}, 1200, 500), Move({0, 1}, 1200, 500)};
        return plan;
    }();
    // This is what a run sends once settings and bounds pass and it reads a status: the opening,
    // "$#" for the offsets, then "?".
    const std::string checked = opening + "$#\n?";
    // These are the cut block's first four lines: spindle off, modal setup, M4 at zero power and
    // the rapid to the zero. A refusal on a cut appears right after them.
    const std::string firstLines = "M5\nG21 G90 G94 G17 G54 G40 G49 G80\nM4 S0\nG0 X0.000 Y0.000 S0\n";
    using Change = std::function<void(GRBLMachine&)>;
    const Change none = [](GRBLMachine&) { };
    struct Case {
        const char* name;
        Change setUp; // before the report is approved
        Change fault; // after
        Plan plan;
        bool home;
        std::string error;
        std::string wire;
    };
    // Settings and laser refusals send only the opening, and bounds refusals stop after "$#" with
    // no query. A wrong state stops after the query. Stopping bytes follow only once "$H" or a job
    // line went out. An empty plan sends nothing at all, and a dry run skips the laser checks.
    const Case cases[] = {
        {"soft limits off", [](GRBLMachine& g) { g.settings[20] = 0; }, none, cut, false, settingsMessage, opening},
        {"homing off", [](GRBLMachine& g) { g.settings[22] = 0; }, none, cut, false, settingsMessage, opening},
        {"inches", [](GRBLMachine& g) { g.settings[13] = 1; }, none, cut, false, settingsMessage, opening},
        {"no y travel", [](GRBLMachine& g) { g.settings.erase(131); }, none, cut, false, settingsMessage, opening},
        {"slower than the profile", [](GRBLMachine& g) { g.settings[111] = 2999; }, none, cut, false, settingsMessage,
            opening},
        {"narrower than the profile", [](GRBLMachine& g) { g.settings[130] = 299; }, none, cut, false,
            settingsMessage, opening},
        {"laser mode off", [](GRBLMachine& g) { g.settings[32] = 0; }, none, cut, false, laserMessage, opening},
        {"laser mode off, dry run", [](GRBLMachine& g) { g.settings[32] = 0; }, none, cut.dryRun(), false, "",
            checked + jobWire(cut.dryRun())},
        {"$30 not the profile's", [](GRBLMachine& g) { g.settings[30] = 255; }, none, cut, false, laserMessage,
            opening},
        {"$31 not zero", [](GRBLMachine& g) { g.settings[31] = 1; }, none, cut, false, laserMessage, opening},
        {"past x = 0", [](GRBLMachine& g) { g.coordinateSystems[0] = {0, -150, 0}; }, none, cut, false,
            boundsMessage, opening + "$#\n"},
        {"inside after the zero moved", [](GRBLMachine& g) { g.coordinateSystems[0] = {-10, -150, 0}; }, none, cut,
            false, "", checked + jobWire(cut)},
        {"past −$130", [](GRBLMachine& g) { g.coordinateSystems[0] = {-400.5, -150, 0}; }, none, cut, false,
            boundsMessage, opening + "$#\n"},
        {"past −$131", [](GRBLMachine& g) { g.coordinateSystems[0] = {-200, -400.5, 0}; }, none, cut, false,
            boundsMessage, opening + "$#\n"},
        {"alarm without homing", [](GRBLMachine& g) { g.setState(GRBLMachine::State::alarm); }, none, cut, false,
            "Контроллер должен быть в состоянии Idle после базирования", checked},
        {"held after homing", none, [](GRBLMachine& g) { g.answerStatus("<Hold:0|MPos:-1.000,-1.000,0.000|FS:0,0>"); },
            cut, true, "Контроллер должен быть в состоянии Idle после базирования", opening + "$#\n$H\n?" + stopBytes},
        {"homing refused", none, [](GRBLMachine& g) { g.answer("$H", "error:5\r\n"); }, cut, true,
            "Ответ контроллера: error:5", opening + "$#\n$H\n" + stopBytes},
        {"a job line refused", none,
            [](GRBLMachine& g) { g.answer("G1 X1.000 Y1.000 F1200.000 S500", "error:20\r\n"); }, cut, false,
            "Ответ контроллера: error:20", checked + firstLines + "G1 X1.000 Y1.000 F1200.000 S500\n" + stopBytes},
        {"an alarm on a job line", none,
            [](GRBLMachine& g) { g.answer("G1 X0.000 Y1.000 F1200.000 S500", "ALARM:2\r\n"); }, cut, false,
            "Ответ контроллера: ALARM:2",
            checked + firstLines + "G1 X1.000 Y1.000 F1200.000 S500\nG1 X0.000 Y1.000 F1200.000 S500\n" + stopBytes},
        {"no moves", none, none, Plan(), true, "Нет траекторий для обработки", ""},
    };
    // Bounds example: with G54 X at 0, the cut's X1 lands on machine X1, past 0, and is refused.
    // At −10 it lands on −9 and the job runs. Each case gets a fresh controller, so no answer or
    // setting reaches the next case.
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine([&](GRBLMachine& g) {
            homed(g);
            // setUp is in place while inspect reads the controller; fault only takes effect from
            // the run on.
            c.setUp(g);
        });
        const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
        controller.clearReceived();
        controller.machine(c.fault);
        // failureOf yields the thrown error's text, or "" when run returns, as the dry-run and
        // moved-zero cases expect.
        EXPECT_EQ(failureOf([&] { GRBLRun().run(c.plan, controller.endpoint(), c.home, approved, {}); }), c.error)
            << c.name;
        // The stopping bytes go out just before the error; give them time to arrive.
        controller.waitForReceived(c.wire);
        EXPECT_EQ(controller.received(), c.wire) << c.name;
    }
}

// Whoever shows the controller shows it as the session last saw it, however the session ended.
TEST(GRBLRunJobTest, TheSessionKeepsTheStatusItReadLast)
{
    using Change = std::function<void(GRBLMachine&)>;
    const Change none = [](GRBLMachine&) { };
    // Each case ends the session differently. lastStatus must begin with the given text, or stay
    // empty when the run failed before reading any status.
    const struct {
        const char* name;
        Change fault;
        bool jog; // a manual jog, else a job
        std::string lastStatus; // its beginning; empty for none read
    } cases[] = {
        {"a job that ran", none, false, "<Idle|"},
        {"a job refused in Alarm", [](GRBLMachine& g) { g.setState(GRBLMachine::State::alarm); }, false, "<Alarm|"},
        {"a jog refused in Alarm", [](GRBLMachine& g) { g.setState(GRBLMachine::State::alarm); }, true, "<Alarm|"},
        {"a job refused before any status", [](GRBLMachine& g) { g.dropOn("$#"); }, false, ""},
    };
    for (const auto& c : cases) {
        SimulatedGRBL controller;
        // There is no clearReceived here, because only the session's last status is checked, not
        // the wire.
        controller.machine(homed);
        const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
        controller.machine(c.fault);
        GRBLRun session;
        // A new session has read no status yet.
        EXPECT_TRUE(session.lastStatus().empty());
        // Errors are swallowed, because the status must survive a refusal as well as a normal end.
        try {
            if (c.jog)
                session.move(MachineAction::jog(JogDirection::east, 1, 300), controller.endpoint(), approved);
            else
                session.run(square(5, 1200), controller.endpoint(), false, approved, {});
        } catch (const LaserError&) {
        }
        EXPECT_TRUE(session.lastStatus().starts_with(c.lastStatus)) << c.name << ": " << session.lastStatus();
        // starts_with an empty prefix is always true. This check is what makes the last case
        // require an empty status.
        EXPECT_EQ(session.lastStatus().empty(), c.lastStatus.empty()) << c.name;
    }
}

TEST(GRBLRunJobTest, StopDuringTheSecondBlock)
{
    SimulatedGRBL controller;
    controller.machine(homed);
    const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
    controller.clearReceived();

    // The first block runs at once; the second at the machine's own pace, about 9 s.
    const Plan plan = zigzag(2, 36);
    const auto blocks = plan.commandBlocks();
    GRBLRun session;
    std::exception_ptr failure;
    std::thread job([&] {
        try {
            // The first block ends when 36 moves are done. Setting timeScale to 1 there keeps the
            // first block instant and makes the second take real time.
            session.run(plan, controller.endpoint(), false, approved, [&](std::int64_t, std::int64_t, std::int64_t done) {
                if (done == 36)
                    controller.machine([](GRBLMachine& g) { g.timeScale = 1; });
            });
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // One pass of the same zigzag gives the same lines as this plan's first block. So this is
    // everything up to the fifth line of the second block.
    std::string started = opening + "$#\n?" + jobWire(zigzag(1, 36));
    for (std::size_t line = 0; line < 5; ++line)
        started += blocks[1][line] + "\n";
    // Waiting for these bytes puts the stop while the second block is under way.
    EXPECT_TRUE(controller.waitForReceived(started));
    session.stop();
    job.join();
    // A stop surfaces as Cancelled, not as a controller error.
    EXPECT_THROW(std::rethrow_exception(failure), Cancelled);

    ASSERT_TRUE(controller.waitForReceived(stopBytes));
    const std::string wire = controller.received();
    // The stopping bytes follow either a line or a status query, depending on where the run was
    // when the stop arrived.
    EXPECT_TRUE(wire.ends_with("\n" + stopBytes) || wire.ends_with("?" + stopBytes)) << wire;
    // The block's last line is the closing M5, so the line before it is the final cut. Finding it
    // after started would mean streaming went on after the stop.
    const std::string lastCut = blocks[1][blocks[1].size() - 2] + "\n";
    EXPECT_EQ(wire.find(lastCut, started.size()), std::string::npos) << wire;
    // The soft reset leaves no moves queued in the controller.
    controller.machine([](GRBLMachine& g) { EXPECT_EQ(g.queuedMoves(), 0u); });
}

TEST(GRBLRunJobTest, InterruptedWhileWaitingForIdle)
{
    // One block of exactly 32 lines, so the progress call at line 32 comes just before the wait.
    const Plan plan = [] {
        Plan single = zigzag(1, 28);
        // Without pass records, the plan still streams as one block of 28 + 4 = 32 lines.
        single.passes.clear();
        return single;
    }();
    struct Case {
        std::function<void(GRBLMachine&)> interrupt;
        std::string error;
    };
    // The reported position is the last cut, work (27, 5) since 27 is odd, plus the offset (−200,
    // −150): machine (−173, −145). Hold and Door come back with the status text, an alarm as the
    // controller's answer.
    const Case cases[] = {
        {[](GRBLMachine& g) { g.setState(GRBLMachine::State::hold); },
            "Контроллер прервал выполнение: <Hold:0|MPos:-173.000,-145.000,0.000|FS:0,500>"},
        {[](GRBLMachine& g) { g.setState(GRBLMachine::State::door); },
            "Контроллер прервал выполнение: <Door:0|MPos:-173.000,-145.000,0.000|FS:0,500>"},
        {[](GRBLMachine& g) { g.alarm(1); }, "Ответ контроллера: ALARM:1"},
    };
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine(homed);
        const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
        controller.clearReceived();
        Calls calls;
        const auto progress = [&](std::int64_t sent, std::int64_t total, std::int64_t done) {
            calls.push_back({sent, total, done});
            if (sent == 32)
                controller.machine(c.interrupt);
        };
        EXPECT_EQ(failureOf([&] { GRBLRun().run(plan, controller.endpoint(), false, approved, progress); }), c.error);
        // There is no end-of-block call, because done never reaches the block's 28 moves.
        EXPECT_EQ(calls, (Calls{{1, 32, 0}, {32, 32, 0}}));
        // Every line and the block's status query went out before the interrupt, followed by the
        // stopping bytes.
        const std::string wire = opening + "$#\n?" + jobWire(plan) + stopBytes;
        controller.waitForReceived(wire);
        EXPECT_EQ(controller.received(), wire);
    }
}

// GRBL holds the "ok" of the closing "M5" until every queued move has ended: here the whole
// square, which lasts until the test ends it, twice a line's budget after the "M5".
TEST(GRBLRunJobTest, SlowCutOutlastsTheLineBudget)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& g) {
        // Work zero and carriage both start at (−250, −250), so the square spans machine (−250,
        // −250) to (−150, −150).
        g.coordinateSystems[0] = {-250, -250, 0};
        g.setPosition({-250, -250, 0});
    });
    const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
    controller.clearReceived();
    // Set after inspect, this timeScale keeps the square running until the mover thread sets it
    // back to 0.
    controller.machine([](GRBLMachine& g) { g.timeScale = 1e6; });
    GRBLRun::Options options;
    // Ample for a status report's round trip on a busy machine.
    options.lineBudget = 1s;
    options.statusPoll = 50ms;
    const Plan plan = square(100, 150);
    std::thread mover([&] {
        // The mover waits until the block's "?" and one more poll have gone out, so the run is
        // already polling while the closing M5 has no answer.
        controller.waitForReceived(jobWire(plan) + "?");
        // The M5 stays unanswered for twice the line budget. The run must not time out while the
        // controller is still working.
        std::this_thread::sleep_for(2 * options.lineBudget);
        controller.machine([](GRBLMachine& g) { g.timeScale = 0; });
    });
    Calls calls;
    EXPECT_EQ(failureOf([&] {
        GRBLRun(options).run(plan, controller.endpoint(), false, approved,
            [&](std::int64_t sent, std::int64_t total, std::int64_t done) { calls.push_back({sent, total, done}); });
    }),
        "");
    mover.join();
    // There is one call at the start and one at the end, when all 5 moves count as done.
    EXPECT_EQ(calls, (Calls{{1, 9, 0}, {9, 9, 5}}));

    // Status queries while the closing "M5" waited, none of them taken for its answer.
    const std::string wire = controller.received();
    // jobWire's final "?" is dropped so that every "?" sent after the closing M5 is counted in
    // queries.
    const std::string untilClose = opening + "$#\n?" + jobWire(plan).substr(0, jobWire(plan).size() - 1);
    ASSERT_TRUE(wire.starts_with(untilClose)) << wire;
    const std::string queries = wire.substr(untilClose.size());
    // With a 50 ms poll over more than 2 s, three queries is a low floor.
    EXPECT_GE(queries.size(), 3u) << "polled while the controller ran";
    EXPECT_EQ(queries.find_first_not_of('?'), std::string::npos) << wire;
    controller.machine([](GRBLMachine& g) {
        EXPECT_EQ(g.position(), (Axes{-250, -250, 0}));
        EXPECT_EQ(g.finishedMoves(), 4u);
        EXPECT_FALSE(g.spindleOn());
    });
}

TEST(GRBLRunJobTest, ControllerThatStopsAnsweringStillFails)
{
    GRBLRun::Options options;
    options.lineBudget = 300ms;
    options.statusPoll = 50ms;
    options.idleBudget = 300ms;
    options.idlePoll = 50ms;
    // 100 mm at 150 mm/min is 40 s a side before the time scale, far beyond the 300 ms budgets.
    const Plan plan = square(100, 150);
    struct Case {
        const char* name;
        std::function<void(GRBLMachine&)> fault;
        std::string error;
    };
    const Case cases[] = {
        // Never answers a cut, though it answers every status query: Idle, so no reason to wait on.
        {"a line swallowed", [](GRBLMachine& g) { g.answer("G1 X100.000 Y100.000 F150.000 S500", ""); },
            "Истекло время ожидания ответа контроллера"},
        // Says "ok" to the closing "M5" at once and keeps running far beyond the block's budget.
        {"running too long",
            [](GRBLMachine& g) {
                g.answer("M5", "ok\r\n");
                g.answer("M5", "ok\r\n");
            },
            "Контроллер не подтвердил завершение. Проверьте станок"},
    };
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine([](GRBLMachine& g) {
            g.timeScale = 0.05; // 2 s a side
            g.coordinateSystems[0] = {-250, -250, 0};
            g.setPosition({-250, -250, 0});
        });
        const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
        controller.machine(c.fault);
        // In each case the run must end with an error rather than wait forever.
        EXPECT_EQ(failureOf([&] { GRBLRun(options).run(plan, controller.endpoint(), false, approved, {}); }),
            c.error)
            << c.name;
        // Both failures still end with feed hold and reset.
        EXPECT_TRUE(controller.waitForReceived(stopBytes)) << c.name;
    }

    // Falls silent, even to status queries, while a line waits for its "ok".
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& g) {
        g.timeScale = 0.05;
        g.coordinateSystems[0] = {-250, -250, 0};
        g.setPosition({-250, -250, 0});
    });
    const ControllerReport approved = GRBLRun::inspect(controller.endpoint(), std::nullopt);
    // Status replies also get a 300 ms deadline, so silence is noticed while the run waits for a
    // line's ok.
    options.device.statusDeadline = 300ms;
    std::string error;
    std::thread job([&] { error = failureOf([&] { GRBLRun(options).run(plan, controller.endpoint(), false, approved, {}); }); });
    // The first cut going out marks the moment to fall silent.
    EXPECT_TRUE(controller.waitForReceived("G1 X100.000 Y100.000 F150.000 S500\n"));
    controller.machine([](GRBLMachine& g) { g.silent = true; });
    job.join();
    EXPECT_EQ(error, "Истекло время ожидания ответа контроллера");
    EXPECT_TRUE(controller.waitForReceived(stopBytes));
}
