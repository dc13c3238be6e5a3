#pragma once

#include "LaserCore/Link/ControllerReport.hpp"
#include "LaserCore/Link/Endpoint.hpp"
#include "LaserCore/Link/GRBLSetting.hpp"
#include "LaserCore/Link/GRBLStatus.hpp"
#include "LaserCore/Link/MachineAction.hpp"
#include "LaserCore/Link/MachinePosition.hpp"
#include "LaserCore/Link/SerialDevice.hpp"
#include "LaserCore/Link/USBDevice.hpp"
#include "LaserCore/Model/Point.hpp"
#include "LaserCore/Plan/Plan.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace laser {

// One controller session: a job run or one manual action on a GRBL 1.1 controller, made anew
// for each and usable once. Before anything moves it reads the controller again and refuses to
// go on when it differs from the report the user approved.
//
// run and move block and belong on a background thread; stop() may be called from any thread
// at any time and is noticed within one 50 ms poll tick. Failures throw LaserError, a stop
// throws Cancelled; when motion may have begun, the stopping bytes go out before either.
class GRBLRun {
public:
    using Settings = GRBLSetting::Map;
    // Lines acknowledged, lines of the whole job, moves known to be finished. Called on the
    // thread running the job; must not block.
    using Progress = std::function<void(std::int64_t sent, std::int64_t total, std::int64_t movesDone)>;

    // Time budgets of the controller's answers, in seconds.
    static constexpr int buildInfoSeconds = 8; // "$I"
    static constexpr int querySeconds = 5; // "$$", "$#", "$N", "M5", "G21 G54", "G10 L20"
    static constexpr int homingSeconds = 120; // "$H"
    static constexpr int motionSeconds = 60; // a rapid to the work zero, a jog
    static constexpr std::int64_t progressLines = 32; // a progress call every so many lines, and at each block's first line
    static constexpr double minJogStep = 0.1; // mm
    static constexpr double maxJogStep = 100; // mm
    static constexpr double maxJogFeed = 50000; // mm/min
    static constexpr double originTolerance = 0.005; // mm between the new G54 and the carriage

    // The waits of a session. The defaults are the ones for a real controller; tests shorten
    // them or put a pseudo-terminal on the port list.
    struct Options {
        SerialDevice::Options device;
        // A job line waits this long for its "ok" while the controller is not reporting Run.
        std::chrono::milliseconds lineBudget = std::chrono::seconds(60);
        // How often a job line still waiting for its "ok" asks for the status.
        std::chrono::milliseconds statusPoll = std::chrono::seconds(1);
        // A block waits this long for the machine to come to rest.
        std::chrono::milliseconds idleBudget = std::chrono::seconds(900);
        std::chrono::milliseconds idlePoll = std::chrono::milliseconds(150);
    };

    GRBLRun();
    explicit GRBLRun(Options options);
    GRBLRun(const GRBLRun&) = delete;
    GRBLRun& operator=(const GRBLRun&) = delete;

    // Asks the running operation to stop. Any thread, any time, any number of times.
    void stop();

    // Reads the controller's identification, settings, offsets and state over a connection of
    // its own. Blocking; a stop requested through `stop` ends it within one 50 ms poll tick with
    // Cancelled. Nothing moves, so nothing is written to stop the machine.
    static ControllerReport inspect(const Endpoint& endpoint, const std::optional<USBDevice>& usb,
        std::stop_token stop = {});
    static ControllerReport inspect(const Endpoint& endpoint, const std::optional<USBDevice>& usb,
        const SerialDevice::Options& options, std::stop_token stop = {});

    // Streams the plan's command blocks line by line, after checking the controller against
    // `expected`, its settings and the job's place within the travel, and homing when asked.
    void run(const Plan& plan, const Endpoint& endpoint, bool home, const ControllerReport& expected,
        const Progress& progress);

    // One manual action; the carriage position afterwards when it could be read.
    std::optional<MachinePosition> move(const MachineAction& action, const Endpoint& endpoint,
        const ControllerReport& expected);

    // The status report "<…>" the session read last, however run or move ended; empty when it
    // read none. On the session's thread, after run or move has returned.
    const std::string& lastStatus() const { return lastStatus_; }

private:
    struct Configuration {
        std::vector<std::string> buildInfo; // "$I" lines
        Settings settings; // "$$"
    };
    // How a failure brings the machine to rest: feed hold and soft reset, or, for a jog, jog
    // cancel, which keeps the controller's position.
    enum class Halt { abortMotion, cancelJog };

    // Runs `work`, during which the machine may move. When it fails or is stopped, the stopping
    // bytes of `halt` go out before the error goes on unchanged. With `moving`, only when that
    // flag, which `work` may set, is true by then.
    static void guardMotion(SerialDevice& device, Halt halt, const std::function<void()>& work);
    static void guardMotion(SerialDevice& device, Halt halt, const bool& moving, const std::function<void()>& work);

    // Keeps the device's last status report in lastStatus_ when the operation ends, however.
    struct KeepLastStatus {
        const SerialDevice& device;
        std::string& kept;
        ~KeepLastStatus() { kept = device.lastStatus(); }
    };

    // The one opening of the session: the port, then the controller checked against `expected`.
    std::unique_ptr<SerialDevice> openController(const Endpoint& endpoint, const ControllerReport& expected,
        Settings& settings);
    void waitForIdle(SerialDevice& device, bool allowJog);
    // Sleeps in poll ticks, so that a stop is seen meanwhile.
    void pause(std::chrono::milliseconds duration);

    std::optional<MachinePosition> home(SerialDevice& device, const Settings& settings, GRBLStatus::State state);
    std::optional<MachinePosition> goToOrigin(SerialDevice& device, const Settings& settings, Point origin);
    static MachinePosition setOrigin(SerialDevice& device, const Settings& settings, Point origin);
    std::optional<MachinePosition> jog(SerialDevice& device, const Settings& settings, Point origin,
        const MachineAction::Jog& jog);

    static Configuration readConfiguration(SerialDevice& device);
    // The G54 offset (x, y), once G92 and the tool length offset are known to be zero.
    static Point workOffset(SerialDevice& device);
    static MachinePosition readPosition(SerialDevice& device, std::optional<Point> origin);
    // After the motion itself succeeded, a position that cannot be read is no failure.
    static std::optional<MachinePosition> positionIfReadable(SerialDevice& device, Point origin);
    // x within −$130 … 0 and y within −$131 … 0.
    static bool withinTravel(const Settings& settings, Point point);

    std::stop_source stop_; // stop() requests it; the session's port and waits watch its token
    std::atomic<bool> used_ = false;
    Options options_;
    std::string lastStatus_; // the session's thread only
};

} // namespace laser
