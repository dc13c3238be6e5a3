#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace laser::test {

// Millimetres on the three axes of the controller.
struct Axes {
    double x = 0;
    double y = 0;
    double z = 0;

    bool operator==(const Axes&) const = default;
};

// The behaviour of a GRBL 1.1 controller in laser mode, without any transport: bytes in, reply
// bytes out, and motion that takes wall-clock time. SimulatedGRBL puts it behind a socket or a
// pseudo-terminal and guards it with a lock; nothing here is thread-safe.
//
// What it models: the start-up banner; "$", "$$", "$#", "$G", "$I", "$N", "$Nn=…", "$n=…",
// "$H", "$X" and "$J=" jogs; G0/G1 with G17–G19, G20/G21, G40, G43.1/G49, G53, G54–G59,
// G61, G80, G90/G91, G92/G92.1, G94, G10 L2/L20, M3/M4/M5, M8/M9, F, S, N, T; "?" status
// reports with state, MPos or WPos ($10), FS and WCO; the real-time bytes feed hold "!",
// cycle start "~", soft reset 0x18 and jog cancel 0x85; soft limits ($20) with error:15 for
// jogs and ALARM:2 for G-code; error:9 for G-code in Alarm or Jog, error:8 for "$" commands
// while moving. Arcs, dwell, probing, check mode and sleep are left out (error:20 / error:3).
//
// A soft reset during motion or homing prints ALARM:3 or ALARM:6 (after homing also the "ok" of
// the interrupted "$H"), then the banner; with alarmPause, as in GRBL 1.1, the banner comes that
// long after the alarm and every byte received meanwhile is thrown away.
//
// Timing: a move lasts its length over its feed (rapids and feeds capped by $110–$112),
// without acceleration, times timeScale. A line is answered "ok" when its move enters the
// planner of 16 blocks, so a full planner holds the "ok" back; a spindle change (M3, M4, M5)
// or G10 is answered only once all queued motion has finished, as GRBL does in laser mode.
class GRBLMachine {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { idle, run, hold, jog, alarm, door, home, sleep };
    enum class Drop { close, reset }; // end of stream, or a connection reset

    static constexpr std::size_t plannerBlocks = 16;
    static constexpr std::size_t lineBufferSize = 80; // GRBL keeps at most 79 characters
    static constexpr std::string_view banner = "Grbl 1.1h ['$' for help]";

    GRBLMachine();

    // Stored configuration, free to change between exchanges.
    std::map<int, double> settings;        // "$$"; starts as a homed 400 × 400 mm laser
    std::vector<std::string> buildInfo;    // "$I" lines; starts "[VER:1.1h.20190825:]", "[OPT:V,15,128]"
    std::array<std::string, 2> startupBlocks; // "$N0", "$N1"
    std::array<Axes, 6> coordinateSystems;    // G54 … G59
    Axes coordinateOffset;                    // G92; cleared by a soft reset
    double toolLengthOffset = 0;              // TLO (z); cleared by a soft reset
    double timeScale = 1;       // wall seconds per machine second; 0 ends every move at once
    bool greetOnConnect = false; // print the banner to every new connection
    bool silent = false;         // answer nothing at all, not even "?"
    // How long a soft reset that raised an alarm takes to restart; GRBL 1.1 pauses 0.5 s after
    // printing an alarm. Zero restarts at once; a test that needs the pause to outlast its own
    // steps, however slow, makes it long and ends it with endResetPause.
    std::chrono::milliseconds alarmPause{0};

    // Faults. The next arrival of exactly `line` (without its line end) is answered with
    // `bytes` verbatim instead of being executed; triggers for one line fire in order.
    void answer(std::string line, std::string bytes);
    // The next "?" is answered with `report` (without its line end) instead of the modelled
    // status report; reports given here are used in order.
    void answerStatus(std::string report);
    // The next arrival of `line` ends the connection instead.
    void dropOn(std::string line, Drop how = Drop::close);
    // An alarm raised by the machine now: motion stops, "ALARM:<code>" is sent. Codes 1 and 2
    // (hard and soft limit) lock the controller until a soft reset, as in GRBL.
    void alarm(int code);

    State state() const { return state_; }
    bool resetting() const { return resetEnd_.has_value(); } // within the alarm pause of a reset
    void endResetPause(); // the reset under way restarts now
    // Puts the controller at rest into a state: idle, hold, alarm, door or sleep.
    void setState(State state);
    Axes position() const; // machine coordinates now
    void setPosition(Axes position); // stops any motion first
    bool spindleOn() const { return spindle_ != 5; }
    double spindleSpeed() const { return speed_; }
    std::size_t queuedMoves() const { return queue_.size(); }
    std::size_t finishedMoves() const { return finished_; }

    // The transport's side.
    void connected();
    void receive(std::string_view bytes, Clock::time_point now);
    void advance(Clock::time_point now);
    // When advance must run next for motion or homing to finish on time.
    std::optional<Clock::time_point> nextEvent() const;
    std::string takeOutput();
    std::optional<Drop> takeDrop();

private:
    struct Block {
        Axes target;
        double seconds;
        double feed; // mm/min, for the status report
        bool jog;
    };
    struct Trigger {
        std::string line;
        std::string bytes;
        std::optional<Drop> drop;
    };
    struct Modal {
        int motion = 0; // G0 or G1
        bool inches = false;
        bool incremental = false;
        int coordinateSystem = 0; // index into coordinateSystems
        double feed = 0;          // mm/min
    };

    void reply(std::string_view line);
    void status(int code);
    void realTime(unsigned char byte);
    void processLines();
    int execute(const std::string& raw);
    int system(const std::string& line);
    int gcode(std::string_view line, bool jog);
    void startHoming();
    void finishHoming();
    void softReset();
    void restart(); // the end of a soft reset: the input is thrown away and the banner printed
    void runStartupBlocks();
    void stopMotion();
    void enqueue(Axes target, double feed, bool jog);
    double setting(int number, double fallback = 0) const;
    bool withinTravel(const Axes& target) const;
    Axes workOffset() const;
    std::string report();

    Clock::time_point now_ {};
    State state_ = State::idle;
    std::deque<Block> queue_;
    Clock::time_point blockStart_ {};
    Axes from_;            // where the executing block started; the position when at rest
    Axes programPosition_; // where the queued motion ends
    bool held_ = false;
    std::optional<Clock::time_point> homingEnd_;
    std::optional<Clock::time_point> resetEnd_; // a soft reset waits out its alarm pause
    bool homingInterrupted_ = false; // the "$H" a reset cut short is answered at the restart
    bool locked_ = false; // a limit alarm waits for a soft reset
    Modal modal_;
    int spindle_ = 5; // M3, M4 or M5
    double speed_ = 0;
    std::string partial_;
    std::deque<std::string> lines_;
    std::deque<Trigger> triggers_;
    std::deque<std::string> statusAnswers_;
    std::string output_;
    std::optional<Drop> drop_;
    std::size_t finished_ = 0;
    std::optional<Axes> reportedOffset_; // WCO of the last report that carried one
    int reportsWithoutOffset_ = 0;
};

} // namespace laser::test
