/*
 * Simulates a GRBL controller on a byte stream for tests. receive() splits incoming bytes into
 * real-time commands, handled at once, and lines, which processLines() runs in order as `$` system
 * commands or G-code; every reply collects in output_ until takeOutput(). Motion is a planner
 * queue of timed blocks whose durations are multiplied by timeScale; advance(now) retires the
 * blocks whose time has passed, and nextEvent() tells the caller when to call it again. Homing and
 * the pause after an alarming reset are deadlines that advance() completes. Triggers, canned
 * status answers and drops let a test replace the normal answer to a chosen line.
 */
#include "Support/GRBLMachine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace laser::test {

namespace {

// Results of a line besides GRBL's status codes (0 = "ok", n = "error:n").
constexpr int waiting = -1; // the line stays until the planner has room or motion has ended
// processLines removes such a line but sends no status for it.
constexpr int answered = -2; // the reply is already out, or comes later (homing)

// The setting numbers that $$ prints with no decimals; every other setting gets three.
const std::set<int> integerSettings = {0, 1, 2, 3, 4, 5, 6, 10, 13, 20, 21, 22, 23, 26, 30, 31, 32};

std::string format(double value, int decimals)
{
    // A negative zero compares equal to 0, so this turns −0 into +0 before printing.
    if (value == 0)
        value = 0; // GRBL never prints "-0.000" for an exact zero
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

double& component(Axes& axes, int index)
{
    // Index 0 picks x, 1 picks y, and any other index picks z.
    return index == 0 ? axes.x : index == 1 ? axes.y : axes.z;
}

double component(const Axes& axes, int index)
{
    return index == 0 ? axes.x : index == 1 ? axes.y : axes.z;
}

Axes operator+(Axes a, const Axes& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Axes operator-(Axes a, const Axes& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Axes scaled(const Axes& a, double factor)
{
    return {a.x * factor, a.y * factor, a.z * factor};
}

double length(const Axes& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

std::string formatAxes(const Axes& axes, int decimals)
{
    return format(axes.x, decimals) + "," + format(axes.y, decimals) + "," + format(axes.z, decimals);
}

GRBLMachine::Clock::duration wallTime(double seconds)
{
    return std::chrono::duration_cast<GRBLMachine::Clock::duration>(std::chrono::duration<double>(seconds));
}

// GRBL's number syntax: optional sign, digits with at most one decimal point.
bool readNumber(std::string_view line, std::size_t& index, double& value)
{
    const std::size_t start = index;
    if (index < line.size() && (line[index] == '-' || line[index] == '+'))
        ++index;
    int digits = 0;
    bool point = false;
    for (; index < line.size(); ++index) {
        const char c = line[index];
        if ('0' <= c && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    // A lone sign or point such as "X-" or "X." has no digits and fails; the callers answer it
    // with error 2.
    if (digits == 0)
        return false;
    std::string text(line.substr(start, index - start));
    // std::from_chars rejects a leading '+', so it is stripped first: "+1.5" reads as 1.5.
    if (text.front() == '+')
        text.erase(0, 1);
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// GRBL's line preparation: white space, control characters and comments dropped, letters
// upper-cased. None when the result would overflow the line buffer.
std::optional<std::string> normalised(std::string_view raw)
{
    std::string line;
    bool comment = false;
    for (const char c : raw) {
        if (comment) {
            // Everything up to and including the next ')' is dropped; parentheses do not nest.
            comment = c != ')';
            continue;
        }
        if (c == '(') {
            comment = true;
            continue;
        }
        // A semicolon comments out the rest of the line.
        if (c == ';')
            break;
        // Spaces and control characters are dropped; the cast keeps bytes of 0x80 and above.
        if (static_cast<unsigned char>(c) <= ' ')
            continue;
        // At most lineBufferSize − 1 characters are kept; a longer line becomes error 14 in
        // execute().
        if (line.size() >= GRBLMachine::lineBufferSize - 1)
            return std::nullopt;
        line += ('a' <= c && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return line;
}

} // namespace

// The settings map starts with these numbers, and $n=value can only change a number already
// present in it.
GRBLMachine::GRBLMachine()
    : settings{{0, 10}, {1, 25}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {10, 1}, {11, 0.010},
        {12, 0.002}, {13, 0}, {20, 1}, {21, 0}, {22, 1}, {23, 0}, {24, 25}, {25, 500}, {26, 250},
        {27, 1}, {30, 1000}, {31, 0}, {32, 1}, {100, 80}, {101, 80}, {102, 250}, {110, 6000},
        {111, 6000}, {112, 500}, {120, 500}, {121, 500}, {122, 10}, {130, 400}, {131, 400}, {132, 200}}
    , buildInfo{"[VER:1.1h.20190825:]", "[OPT:V,15,128]"}
{
}

void GRBLMachine::answer(std::string line, std::string bytes)
{
    // The first line received that equals `line` exactly gets `bytes` instead of being executed,
    // and the trigger is used up.
    triggers_.push_back({std::move(line), std::move(bytes), std::nullopt});
}

void GRBLMachine::answerStatus(std::string report)
{
    // Canned replies to '?', used first in first out, each once; report() answers when none are
    // left.
    statusAnswers_.push_back(std::move(report));
}

void GRBLMachine::dropOn(std::string line, Drop how)
{
    // When `line` arrives, drop_ is set and processLines() stops until the test calls takeDrop().
    triggers_.push_back({std::move(line), {}, how});
}

void GRBLMachine::alarm(int code)
{
    // Codes 1 and 2 lock the controller: processLines() then discards every line until softReset()
    // or setState() clears locked_.
    stopMotion();
    homingEnd_.reset();
    state_ = State::alarm;
    reply("ALARM:" + std::to_string(code));
    if (code == 1 || code == 2) {
        locked_ = true;
        reply("[MSG:Reset to continue]");
    }
}

void GRBLMachine::setState(State state)
{
    // Lets a test force a state; motion and homing are discarded and any lock lifted.
    stopMotion();
    homingEnd_.reset();
    locked_ = false;
    state_ = state;
}

Axes GRBLMachine::position() const
{
    // While held, from_ is where the feed hold stopped; otherwise the point moves linearly along
    // the front block. From (0,0,0) to (−10,0,0) in 2 s with timeScale 1, 0.5 s in gives
    // (−2.5,0,0).
    if (queue_.empty() || held_)
        return from_;
    const Block& block = queue_.front();
    const double total = block.seconds * timeScale;
    const double elapsed = std::chrono::duration<double>(now_ - blockStart_).count();
    // A block of no duration counts as complete at once.
    const double fraction = total <= 0 ? 1 : std::clamp(elapsed / total, 0.0, 1.0);
    return from_ + scaled(block.target - from_, fraction);
}

void GRBLMachine::setPosition(Axes position)
{
    stopMotion();
    // The queue is gone, so moving states fall back to idle; alarm and homing are kept.
    if (state_ == State::run || state_ == State::jog || state_ == State::hold)
        state_ = State::idle;
    from_ = programPosition_ = position;
}

void GRBLMachine::connected()
{
    // A new connection loses the half-received line, and the next status report includes WCO
    // again.
    partial_.clear();
    reportedOffset_.reset();
    if (greetOnConnect) {
        reply("");
        reply(banner);
        if (state_ == State::alarm)
            reply("[MSG:'$H'|'$X' to unlock]");
    }
}

void GRBLMachine::receive(std::string_view bytes, Clock::time_point now)
{
    advance(now);
    // During the reset pause every byte is discarded, real-time bytes included.
    if (resetEnd_)
        return; // GRBL clears its input when the reset completes; real-time bytes are lost too
    for (const char c : bytes) {
        if (silent)
            continue;
        const auto byte = static_cast<unsigned char>(c);
        // Real-time bytes act at once, even in the middle of a line, and never become part of one;
        // 0x18 is ctrl-X.
        if (byte == '?' || byte == '!' || byte == '~' || byte == 0x18 || byte >= 0x80)
            realTime(byte);
        else if (byte == '\n' || byte == '\r')
            lines_.push_back(std::exchange(partial_, {}));
        else if (partial_.size() < 16 * lineBufferSize)
            partial_ += c;
    }
    processLines();
}

void GRBLMachine::advance(Clock::time_point now)
{
    // Time only moves forward: an earlier `now` is ignored.
    now_ = std::max(now_, now);
    while (!queue_.empty() && !held_) {
        // Each block ends where the previous one ended, not at `now`, so several blocks retired in
        // one call keep their exact timing: blocks of 1 s and 2 s started at t = 0, advanced to t
        // = 2.5 s, retire the first and keep the second until t = 3 s.
        const Clock::time_point end = blockStart_ + wallTime(queue_.front().seconds * timeScale);
        if (now_ < end)
            break;
        from_ = queue_.front().target;
        queue_.pop_front();
        ++finished_;
        blockStart_ = end;
    }
    // A drained queue ends run and jog, but a hold stays a hold.
    if (queue_.empty() && (state_ == State::run || state_ == State::jog))
        state_ = State::idle;
    if (homingEnd_ && now_ >= *homingEnd_)
        finishHoming();
    if (resetEnd_ && now_ >= *resetEnd_)
        restart();
    // A retired block frees planner room, so a line left waiting may now run.
    processLines();
}

std::optional<GRBLMachine::Clock::time_point> GRBLMachine::nextEvent() const
{
    // Reset first, then homing, then the end of the front block; nothing while held or idle, so
    // the caller need not advance.
    if (resetEnd_)
        return resetEnd_;
    if (homingEnd_)
        return homingEnd_;
    if (!queue_.empty() && !held_)
        return blockStart_ + wallTime(queue_.front().seconds * timeScale);
    return std::nullopt;
}

std::string GRBLMachine::takeOutput()
{
    return std::exchange(output_, {});
}

std::optional<GRBLMachine::Drop> GRBLMachine::takeDrop()
{
    return std::exchange(drop_, std::nullopt);
}

void GRBLMachine::reply(std::string_view line)
{
    // Each reply line ends in CR LF.
    output_ += line;
    output_ += "\r\n";
}

void GRBLMachine::status(int code)
{
    reply(code == 0 ? std::string("ok") : "error:" + std::to_string(code));
}

void GRBLMachine::realTime(unsigned char byte)
{
    switch (byte) {
    case '?':
        // Canned answers take precedence over the live report.
        if (statusAnswers_.empty()) {
            reply(report());
        } else {
            reply(statusAnswers_.front());
            statusAnswers_.pop_front();
        }
        break;
    case '!':
        // The front block is cut at the current point and its time shrunk in proportion to the
        // distance left, so '~' finishes it at the same speed: a 10 mm, 2 s block held after 4 mm
        // keeps 1.2 s.
        if (state_ == State::run && !queue_.empty()) {
            const Axes here = position();
            Block& block = queue_.front();
            const double whole = length(block.target - from_);
            block.seconds *= whole > 0 ? length(block.target - here) / whole : 0;
            from_ = here;
            held_ = true;
            state_ = State::hold;
        } else if (state_ == State::jog) {
            stopMotion();
            state_ = State::idle;
        } else if (state_ == State::idle) {
            state_ = State::hold;
        }
        break;
    case '~':
        if (state_ == State::hold) {
            // Resuming restarts the front block's clock now, for the shortened time left.
            held_ = false;
            blockStart_ = now_;
            state_ = queue_.empty() ? State::idle : State::run;
        }
        break;
    case 0x18:
        softReset();
        break;
    case 0x85:
        if (state_ == State::jog) {
            stopMotion();
            state_ = State::idle;
        }
        break;
    default:
        break; // other real-time bytes (overrides, safety door) are not modelled
    }
}

void GRBLMachine::processLines()
{
    // Lines run in order; a waiting line stays at the front, and nothing runs while homing, while
    // locked, or until a pending drop is taken.
    while (!lines_.empty() && state_ != State::home && !locked_ && !drop_) {
        const int code = execute(lines_.front());
        if (code == waiting)
            return;
        lines_.pop_front();
        // The negative codes waiting and answered send no status here.
        if (code >= 0)
            status(code);
    }
    // A locked controller, like GRBL stuck in its alarm loop, never sees these lines.
    if (locked_)
        lines_.clear();
}

int GRBLMachine::execute(const std::string& raw)
{
    // Triggers compare the raw line before normalising, so case and spaces must match exactly; the
    // first match wins.
    const auto trigger = std::find_if(triggers_.begin(), triggers_.end(),
        [&](const Trigger& candidate) { return candidate.line == raw; });
    if (trigger != triggers_.end()) {
        output_ += trigger->bytes;
        drop_ = trigger->drop;
        triggers_.erase(trigger);
        return answered;
    }
    const std::optional<std::string> line = normalised(raw);
    // The line overflowed the line buffer.
    if (!line)
        return 14;
    // A blank or comment-only line just gets "ok".
    if (line->empty())
        return 0;
    if (line->front() == '$')
        return system(*line);
    // G-code is refused in alarm with error 9, and so is any line while jogging.
    if (state_ == State::alarm || state_ == State::jog)
        return 9;
    return gcode(*line, false);
}

int GRBLMachine::system(const std::string& line)
{
    // $, $J, $$, $G and $X are handled in any state, with their own checks; every later command
    // needs idle or alarm, else error 8.
    if (line == "$") {
        reply("[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]");
        return 0;
    }
    if (line.starts_with("$J")) {
        if (state_ != State::idle && state_ != State::jog)
            return 8;
        if (line.size() < 3 || line[2] != '=')
            return 3;
        // The text after "$J=" is parsed as G-code in jog mode.
        return gcode(std::string_view(line).substr(3), true);
    }
    if (line == "$$") {
        if (state_ == State::run || state_ == State::hold)
            return 8;
        for (const auto& [number, value] : settings) {
            std::string text(1, '$');
            text += std::to_string(number);
            text += '=';
            // Integer settings print bare ("$10=1"), the others with three decimals ("$11=0.010").
            text += format(value, integerSettings.contains(number) ? 0 : 3);
            reply(text);
        }
        return 0;
    }
    if (line == "$G") {
        // Coordinate system index 0…5 prints as G54…G59; plane, feed mode, coolant and tool are
        // always printed as fixed values.
        reply("[GC:G" + std::to_string(modal_.motion) + " G" + std::to_string(54 + modal_.coordinateSystem)
            + " G17 " + (modal_.inches ? "G20" : "G21") + (modal_.incremental ? " G91" : " G90") + " G94 M"
            + std::to_string(spindle_) + " M9 T0 F" + format(modal_.feed, 0) + " S" + format(speed_, 0) + "]");
        return 0;
    }
    if (line == "$X") {
        if (state_ == State::alarm) {
            reply("[MSG:Caution: Unlocked]");
            state_ = State::idle;
        }
        return 0;
    }
    if (state_ != State::idle && state_ != State::alarm)
        return 8;
    // With $13=1 positions are reported in inches: divided by 25.4, with four decimals.
    const double unit = setting(13) == 1 ? 25.4 : 1;
    const int decimals = unit == 1 ? 3 : 4;
    if (line == "$#") {
        for (std::size_t index = 0; index < coordinateSystems.size(); ++index)
            reply("[G" + std::to_string(54 + index) + ":" + formatAxes(scaled(coordinateSystems[index], 1 / unit), decimals) + "]");
        reply("[G28:" + formatAxes({}, decimals) + "]");
        reply("[G30:" + formatAxes({}, decimals) + "]");
        reply("[G92:" + formatAxes(scaled(coordinateOffset, 1 / unit), decimals) + "]");
        reply("[TLO:" + format(toolLengthOffset / unit, decimals) + "]");
        reply("[PRB:" + formatAxes({}, decimals) + ":0]");
        return 0;
    }
    if (line == "$I") {
        for (const std::string& info : buildInfo)
            reply(info);
        return 0;
    }
    if (line == "$N") {
        for (std::size_t index = 0; index < startupBlocks.size(); ++index)
            reply("$N" + std::to_string(index) + "=" + startupBlocks[index]);
        return 0;
    }
    if (line == "$H") {
        // Homing must be enabled with $22=1, else error 5; its "ok" comes when homing finishes.
        if (setting(22) != 1)
            return 5;
        startHoming();
        return answered;
    }
    if (line.starts_with("$N")) {
        // Only $N0= and $N1= are accepted; the rest of the line, already normalised, is stored.
        if (line.size() < 4 || line[3] != '=' || (line[2] != '0' && line[2] != '1'))
            return 3;
        // Alarm passed the state check above, but storing a startup block needs idle.
        if (state_ != State::idle)
            return 8;
        startupBlocks[static_cast<std::size_t>(line[2] - '0')] = line.substr(4);
        return 0;
    }
    const std::size_t equals = line.find('=');
    int number = 0;
    // The setting number must run exactly from after '$' to the '=': "$1x=2" gives error 3.
    if (equals == std::string::npos
        || std::from_chars(line.data() + 1, line.data() + equals, number).ptr != line.data() + equals)
        return 3;
    double value = 0;
    std::size_t index = equals + 1;
    // A bad value is error 2; trailing text or an unknown setting number is error 3.
    if (!readNumber(line, index, value))
        return 2;
    if (index != line.size() || !settings.contains(number))
        return 3;
    settings[number] = value;
    return 0;
}

int GRBLMachine::gcode(std::string_view line, bool jog)
{
    std::map<char, double> words;
    // G numbers are multiplied by ten and rounded, so G1 is 10 and G92.1 is 921.
    std::vector<int> gCodes; // in tenths: G92.1 is 921
    std::vector<double> mCodes;
    for (std::size_t index = 0; index < line.size();) {
        const char letter = line[index++];
        // Any character other than an upper-case letter where a word starts is error 1.
        if (letter < 'A' || letter > 'Z')
            return 1;
        double value = 0;
        if (!readNumber(line, index, value))
            return 2;
        if (letter == 'G')
            gCodes.push_back(static_cast<int>(std::lround(value * 10)));
        else if (letter == 'M')
            mCodes.push_back(value);
        else if (!words.emplace(letter, value).second)
            return 25;
    }
    // A word outside these letters is error 16 in a jog and error 20 in G-code; any M code in a
    // jog is error 16.
    const std::string_view allowed = jog ? "XYZFN" : "XYZFSPLNT";
    for (const auto& word : words) {
        if (allowed.find(word.first) == std::string_view::npos)
            return jog ? 16 : 20;
    }
    if (jog && !mCodes.empty())
        return 16;

    Modal next = modal_;
    bool machineCoordinates = false, setCoordinates = false, setOffset = false, clearOffset = false;
    bool setToolLength = false, clearToolLength = false;
    for (const int code : gCodes) {
        // A jog accepts only G20, G21, G53, G90 and G91.
        if (jog && code != 200 && code != 210 && code != 530 && code != 900 && code != 910)
            return 16;
        // G54…G59 select coordinate systems 0…5; G59.1 falls through to the switch and gets error
        // 20.
        if (540 <= code && code <= 590 && code % 10 == 0) {
            next.coordinateSystem = (code - 540) / 10;
            continue;
        }
        switch (code) {
        case 0: next.motion = 0; break;
        case 10: next.motion = 1; break;
        case 100: setCoordinates = true; break;
        case 200: next.inches = true; break;
        case 210: next.inches = false; break;
        case 431: setToolLength = true; break;
        case 490: clearToolLength = true; break;
        case 530: machineCoordinates = true; break;
        case 900: next.incremental = false; break;
        case 910: next.incremental = true; break;
        case 920: setOffset = true; break;
        case 921: clearOffset = true; break;
        // G17, G18, G19, G40, G61, G80, G91.1 and G94 are accepted and have no effect.
        case 170: case 180: case 190: case 400: case 610: case 800: case 911: case 940: break;
        default: return 20;
        }
    }
    std::optional<int> spindle;
    for (const double code : mCodes) {
        // M3, M4 and M5 set the spindle, the last one winning; M8 and M9 are accepted with no
        // effect.
        if (code == 3 || code == 4 || code == 5)
            spindle = static_cast<int>(code);
        else if (code != 8 && code != 9)
            return 20;
    }

    // Under G20, from this line or earlier, axis words and F are converted to millimetres: X1
    // becomes 25.4.
    const double scale = next.inches ? 25.4 : 1;
    std::array<std::optional<double>, 3> axes;
    for (int axis = 0; axis < 3; ++axis) {
        if (const auto word = words.find(static_cast<char>('X' + axis)); word != words.end())
            axes[static_cast<std::size_t>(axis)] = word->second * scale;
    }
    const bool hasAxes = axes[0] || axes[1] || axes[2];
    if (words.contains('F'))
        next.feed = words['F'] * scale;
    // A jog needs F on its own line, whatever the modal feed.
    if (jog && !words.contains('F'))
        return 22;

    std::size_t coordinateIndex = 0;
    if (setCoordinates) {
        const auto level = words.find('L');
        const auto system = words.find('P');
        // G10 needs L2 or L20 and an integer P from 0 to 6; P0 means the current system, and P1…P6
        // are indices 0…5.
        if (level == words.end() || (level->second != 2 && level->second != 20) || system == words.end()
            || !(0 <= system->second && system->second <= 6) || std::floor(system->second) != system->second)
            return 20;
        coordinateIndex = system->second == 0 ? static_cast<std::size_t>(next.coordinateSystem)
                                              : static_cast<std::size_t>(system->second) - 1;
    }

    // With G10, G92 or G43.1 the axis words are data, not a move.
    const bool motion = hasAxes && !setCoordinates && !setOffset && !setToolLength;
    Axes target = programPosition_;
    double feed = 0; // none: a rapid
    if (motion) {
        // Absolute targets add the origin, which is the selected system plus the G92 offset plus
        // the tool length on Z: with G54 at X = −100, X10 goes to −90. G53 takes machine
        // coordinates; G91 adds to the program position.
        const Axes origin = coordinateSystems[static_cast<std::size_t>(next.coordinateSystem)] + coordinateOffset
            + Axes{0, 0, toolLengthOffset};
        for (int axis = 0; axis < 3; ++axis) {
            const auto& value = axes[static_cast<std::size_t>(axis)];
            if (!value)
                continue;
            component(target, axis) = machineCoordinates ? *value
                : next.incremental                      ? component(programPosition_, axis) + *value
                                                        : *value + component(origin, axis);
        }
        // G1 and jogs need a positive feed, else error 22; G0 keeps feed 0, a rapid limited only
        // by the axis maximum rates.
        if (jog || next.motion == 1) {
            if (next.feed <= 0)
                return 22;
            feed = next.feed;
        }
        // Under soft limits ($20=1), a jog beyond travel is refused with error 15, while G-code
        // raises alarm 2, which locks.
        if (setting(20) == 1 && !withinTravel(target)) {
            if (jog)
                return 15;
            alarm(2);
            return answered;
        }
    }

    // Every wait comes before the first change, so a waiting line later runs in full.
    const bool spindleChange = !jog && spindle && *spindle != spindle_;
    // Spindle changes and G10 wait for the queue to empty.
    if ((spindleChange || setCoordinates) && !queue_.empty())
        return waiting;
    const bool moves = motion && target != programPosition_;
    // A full planner makes the line wait; a move to the current position needs no room and queues
    // nothing.
    if (moves && queue_.size() >= plannerBlocks)
        return waiting;

    if (!jog) {
        // Jogs leave the modal state, the spindle and the speed as they were.
        modal_ = next;
        if (spindle)
            spindle_ = *spindle;
        if (const auto speed = words.find('S'); speed != words.end())
            speed_ = speed->second;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const auto& value = axes[static_cast<std::size_t>(axis)];
        if (!value)
            continue;
        const double toolLength = axis == 2 ? toolLengthOffset : 0;
        if (setCoordinates) {
            Axes& system = coordinateSystems[coordinateIndex];
            // L2 stores the value itself; L20 picks the system so the current position reads as
            // the value: at program X = −50, with no G92 offset, L20 X10 sets X to −60.
            component(system, axis) = words['L'] == 2
                ? *value
                : component(programPosition_, axis) - component(coordinateOffset, axis) - *value - toolLength;
        } else if (setOffset) {
            // G92 picks the offset so the current position reads as the given value in the
            // selected system.
            component(coordinateOffset, axis) = component(programPosition_, axis)
                - component(coordinateSystems[static_cast<std::size_t>(next.coordinateSystem)], axis) - *value
                - toolLength;
        }
    }
    if (clearOffset)
        coordinateOffset = {};
    // G43.1 takes only its Z word.
    if (setToolLength && axes[2])
        toolLengthOffset = *axes[2];
    if (clearToolLength)
        toolLengthOffset = 0;
    // enqueue() measures the move from programPosition_, which it then moves to the target.
    if (moves)
        enqueue(target, feed, jog);
    return 0;
}

void GRBLMachine::enqueue(Axes target, double feed, bool jog)
{
    const Axes delta = target - programPosition_;
    const double distance = length(delta);
    // The rate at which no axis exceeds its own maximum ($110…$112, mm/min).
    double rate = feed > 0 ? feed : std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double step = std::abs(component(delta, axis));
        const double maximum = setting(110 + axis);
        if (step > 0 && maximum > 0)
            rate = std::min(rate, maximum * distance / step);
    }
    // A rapid with no positive axis maximum has no finite rate and takes no time.
    const double seconds = std::isfinite(rate) && rate > 0 ? distance / rate * 60 : 0;
    // On an empty queue the block starts now from the program position; otherwise it starts when
    // the previous block ends.
    if (queue_.empty()) {
        blockStart_ = now_;
        from_ = programPosition_;
    }
    // The stored rate is what the FS field reports; it is 0 when unbounded.
    queue_.push_back({target, seconds, std::isfinite(rate) ? rate : 0, jog});
    programPosition_ = target;
    // A block queued during a hold waits for '~'.
    if (state_ == State::idle)
        state_ = jog ? State::jog : State::run;
    else if (state_ == State::hold)
        held_ = true; // queued behind the hold until cycle start
}

void GRBLMachine::startHoming()
{
    // Pull-off defaults to 1 when $27 is missing; the seek rate is $25, or 500 when that is not
    // positive.
    const double pullOff = setting(27, 1);
    const double rate = setting(25) > 0 ? setting(25) : 500;
    const Axes here = position();
    // Homing lasts a straight move from here to (−pull-off, −pull-off) at the seek rate; Z stays.
    const double distance = length(Axes{-pullOff, -pullOff, here.z} - here);
    state_ = State::home;
    homingEnd_ = now_ + wallTime(distance / rate * 60 * timeScale);
}

void GRBLMachine::finishHoming()
{
    const double pullOff = setting(27, 1);
    // Homing ends at the pull-off point; startup blocks run, then the "ok" for $H is sent.
    from_ = programPosition_ = {-pullOff, -pullOff, from_.z};
    homingEnd_.reset();
    state_ = State::idle;
    runStartupBlocks();
    status(0);
}

void GRBLMachine::softReset()
{
    if (resetEnd_)
        return; // one reset at a time
    // A reset while homing raises alarm 6 and one with motion queued raises alarm 3; otherwise no
    // alarm. The alarm state survives the reset.
    homingInterrupted_ = state_ == State::home;
    const bool alarmRaised = homingInterrupted_ || !queue_.empty();
    if (alarmRaised) {
        reply(homingInterrupted_ ? "ALARM:6" : "ALARM:3");
        state_ = State::alarm;
    }
    stopMotion();
    homingEnd_.reset();
    locked_ = false;
    if (state_ == State::run || state_ == State::hold || state_ == State::jog)
        state_ = State::idle;
    // Modal state, spindle, speed, the G92 offset and the tool length are cleared; coordinate
    // systems and settings are kept.
    modal_ = {};
    spindle_ = 5;
    speed_ = 0;
    coordinateOffset = {};
    toolLengthOffset = 0;
    partial_.clear();
    lines_.clear();
    reportedOffset_.reset();
    // After an alarm with a positive pause, the banner waits for resetEnd_, reached by advance()
    // or endResetPause().
    if (alarmRaised && alarmPause > std::chrono::milliseconds(0)) {
        resetEnd_ = now_ + alarmPause;
        return;
    }
    restart();
}

void GRBLMachine::endResetPause()
{
    // Lets a test end the pause without moving time on.
    if (resetEnd_)
        restart();
}

void GRBLMachine::restart()
{
    resetEnd_.reset();
    // The $H cut short by the reset gets its "ok" now, ahead of the banner.
    if (std::exchange(homingInterrupted_, false))
        status(0);
    partial_.clear(); // what arrived during the pause
    lines_.clear();
    reply("");
    reply(banner);
    // In alarm the unlock hint replaces the startup blocks.
    if (state_ == State::alarm)
        reply("[MSG:'$H'|'$X' to unlock]");
    else
        runStartupBlocks();
}

void GRBLMachine::runStartupBlocks()
{
    for (const std::string& block : startupBlocks) {
        if (block.empty())
            continue;
        const std::optional<std::string> line = normalised(block);
        // Each stored block runs as G-code and is echoed as ">block:ok" or ">block:error:n".
        const int code = line ? gcode(*line, false) : 14;
        reply(">" + block + ":" + (code <= 0 ? std::string("ok") : "error:" + std::to_string(code)));
    }
}

void GRBLMachine::stopMotion()
{
    // The machine stops at its interpolated point, and the program position follows so that later
    // moves start from there.
    from_ = position();
    programPosition_ = from_;
    queue_.clear();
    held_ = false;
}

double GRBLMachine::setting(int number, double fallback) const
{
    const auto found = settings.find(number);
    return found == settings.end() ? fallback : found->second;
}

bool GRBLMachine::withinTravel(const Axes& target) const
{
    for (int axis = 0; axis < 3; ++axis) {
        const double value = component(target, axis);
        // Each machine axis must lie between −$13x and 0: with $130 = 400, X may range from −400
        // to 0.
        if (value > 0 || value < -setting(130 + axis))
            return false;
    }
    return true;
}

Axes GRBLMachine::workOffset() const
{
    // The current work origin in machine coordinates, as used for WPos and WCO.
    return coordinateSystems[static_cast<std::size_t>(modal_.coordinateSystem)] + coordinateOffset
        + Axes{0, 0, toolLengthOffset};
}

std::string GRBLMachine::report()
{
    // Indexed by the underlying value of State.
    static constexpr std::string_view names[] = {"Idle", "Run", "Hold:0", "Jog", "Alarm", "Door:0", "Home", "Sleep"};
    const double unit = setting(13) == 1 ? 25.4 : 1;
    const int decimals = unit == 1 ? 3 : 4;
    const Axes machine = position();
    const Axes offset = workOffset();
    // Bit 0 of $10 selects MPos over WPos.
    const bool machinePosition = (static_cast<int>(setting(10)) & 1) != 0;
    // The feed shown is the front block's rate, and 0 while held or idle.
    const double feed = queue_.empty() || held_ ? 0 : queue_.front().feed;

    std::string text(1, '<');
    text.append(names[static_cast<int>(state_)]).push_back('|');
    text += machinePosition ? "MPos:" + formatAxes(scaled(machine, 1 / unit), decimals)
                            : "WPos:" + formatAxes(scaled(machine - offset, 1 / unit), decimals);
    text += "|FS:" + format(feed / unit, unit == 1 ? 0 : 1) + "," + format(speed_, 0);
    // Like GRBL, the work offset is repeated now and then and whenever it changed.
    if (!reportedOffset_ || *reportedOffset_ != offset || ++reportsWithoutOffset_ >= 10) {
        text += "|WCO:" + formatAxes(scaled(offset, 1 / unit), decimals);
        reportedOffset_ = offset;
        reportsWithoutOffset_ = 0;
    }
    return text + ">";
}

} // namespace laser::test
