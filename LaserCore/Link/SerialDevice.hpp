#pragma once

#include "LaserCore/Link/Endpoint.hpp"
#include "LaserCore/Base/FileDescriptor.hpp"
#include "LaserCore/Link/LocalSocket.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace laser {

// One open connection to a GRBL controller, over a USB serial port or TCP, with GRBL's strict
// send-and-wait line exchange. Every wait is bounded by a deadline and polled in 50 ms ticks,
// consulting the stop token of the operation before each tick and after every read, so a stop
// or a lost link is noticed quickly. Failures throw LaserError, a stop throws Cancelled. Used by
// one thread, the one running the controller operation; dropping the object closes the port.
class SerialDevice {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds pollTick{50};
    static constexpr std::size_t readChunk = 512;             // bytes per read
    static constexpr std::size_t maxUnterminatedReply = 8192; // bytes buffered without a line end
    static constexpr std::size_t maxReplyLines = 127;         // collected before "ok"
    static constexpr int maxStatusLines = 128;                // read while waiting for "<…>"
    static constexpr std::chrono::milliseconds statusDeadline{3000};
    static constexpr std::chrono::milliseconds realTimeDeadline{400};
    static constexpr int startupDrainWaits = 20;
    static constexpr std::chrono::milliseconds startupDrainWait{50};
    // How long a TCP session's first command waits, after an alarm or a stray "ok", for the
    // banner that would show a soft reset under way. GRBL pauses 0.5 s after an alarm line.
    static constexpr std::chrono::milliseconds resetWait{1500};

    // The waits and the list of openable ports; tests shorten the waits or put a
    // pseudo-terminal on the list. The defaults are the ones to use with a real controller.
    struct Options {
        std::chrono::milliseconds statusDeadline = SerialDevice::statusDeadline;
        std::chrono::milliseconds realTimeDeadline = SerialDevice::realTimeDeadline;
        int startupDrainWaits = SerialDevice::startupDrainWaits;
        std::chrono::milliseconds startupDrainWait = SerialDevice::startupDrainWait;
        std::chrono::milliseconds connectWait = LocalSocket::connectWait;
        std::chrono::milliseconds resetWait = SerialDevice::resetWait;
        // The USB paths that may be opened.
        std::function<std::vector<std::string>()> ports;
    };

    // Opens the port: a USB path must be one of the system's serial ports and is opened
    // exclusively in raw 115200 8N1 without flow control; a TCP endpoint must be on the local
    // network. Throws LaserError. Every wait ends with Cancelled once `stop` is requested; a
    // default token never stops.
    explicit SerialDevice(const Endpoint& endpoint, std::stop_token stop = {});
    SerialDevice(const Endpoint& endpoint, std::stop_token stop, Options options);
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    bool isUSB() const { return isUSB_; }

    // Writes every byte before the deadline. With allowCancelled the stop token is not
    // consulted, so stopping bytes still go out after a stop.
    void transmit(std::string_view bytes, Clock::time_point deadline, bool allowCancelled = false);
    // Returns once the descriptor reports one of the poll events.
    void ready(short events, Clock::time_point deadline, bool allowCancelled = false);
    // The next non-empty reply line, decoded as UTF-8 and trimmed. Always honours the stop token.
    std::string line(Clock::time_point deadline);
    // Sends one line (without its line end) and returns the reply lines before "ok".
    std::vector<std::string> command(std::string_view line, int seconds);
    // A line GRBL may answer only after motion it has already accepted: it holds every "ok"
    // while its planner is full, and answers a spindle change once the queued motion has ended.
    // While the "ok" is outstanding the status is asked for every `statusPoll`; a report of a
    // running machine ("<Run|") gives the line its `budget` afresh, any other report leaves the
    // budget as it is, so only a controller that is neither moving nor answering runs out of
    // time. Each report asked for is read before the call returns (within the status deadline);
    // reports are not reply lines.
    std::vector<std::string> commandWhileRunning(std::string_view line, std::chrono::milliseconds budget,
        std::chrono::milliseconds statusPoll);
    // Asks with "?" and returns the status report line "<…>".
    std::string status();
    // The status report read last, by status() or while a line was running; empty before any.
    const std::string& lastStatus() const { return lastStatus_; }
    // Throws for an error, alarm or start-up banner line.
    static void rejectError(std::string_view line);
    // Deals with what the controller sent before this session, such as what is left of a soft
    // reset another session sent to stop the machine. A serial port waits about a second
    // (stoppable), then throws away all pending input. A TCP connection does not wait: its
    // next command recognises such leftovers ahead of its reply instead (see settledReply).
    void drainStartup();
    // Feed hold then soft reset; never fails, even after a stop.
    void abortMotion() noexcept;
    // Jog cancel; never fails, even after a stop.
    void cancelJog() noexcept;

private:
    // False when `until` passes first.
    bool await(short events, Clock::time_point until, bool allowCancelled);
    // None when `until` passes before a whole line has arrived.
    std::optional<std::string> nextLine(Clock::time_point until);
    // Lines read ahead go back in front of the unread input, in order.
    void putBack(const std::vector<std::string>& lines);
    // The reply lines up to "ok"; `first` is its first line when already read.
    std::vector<std::string> reply(Clock::time_point deadline, std::optional<std::string> first = std::nullopt);
    // The reply to the first command of a TCP session, `sent` being the bytes of that command.
    std::vector<std::string> settledReply(std::string_view sent, Clock::time_point deadline);
    // After an alarm or a stray "ok": true when GRBL's banner follows within the reset wait,
    // with nothing but alarm, "ok" and message lines before it. Otherwise the lines read on
    // the way are put back and the answer is false.
    bool resetUnderWay(Clock::time_point deadline);
    void writeRealTime(std::string_view bytes) noexcept;
    void throwIfCancelled() const;

    FileDescriptor fd_;
    std::stop_token stop_;
    std::string incoming_; // received bytes not yet returned as a line
    bool isUSB_ = false;
    // A TCP session whose first command is still to come after drainStartup.
    bool settling_ = false;
    std::string lastStatus_;
    Options options_;
};

} // namespace laser
