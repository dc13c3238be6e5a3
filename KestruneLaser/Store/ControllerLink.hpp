#pragma once

#include "LaserCore/Link/ControllerReport.hpp"
#include "LaserCore/Link/Endpoint.hpp"
#include "LaserCore/Link/GRBLRun.hpp"
#include "LaserCore/Link/MachineAction.hpp"
#include "LaserCore/Link/MachinePosition.hpp"
#include "LaserCore/Link/USBDevice.hpp"
#include "LaserCore/Plan/Plan.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

// One controller session, used once: a job run or one manual action. run and move block and are
// called on the session's own thread; stop() may come from any thread at any time.
class ControllerSession {
public:
    virtual ~ControllerSession() = default;
    virtual void stop() = 0;
    virtual void run(const laser::Plan& plan, const laser::Endpoint& endpoint, bool home,
        const laser::ControllerReport& expected, const laser::GRBLRun::Progress& progress) = 0;
    virtual std::optional<laser::MachinePosition> move(const laser::MachineAction& action,
        const laser::Endpoint& endpoint, const laser::ControllerReport& expected) = 0;
    // The controller's status report "<…>" the session read last; empty when it read none. On the
    // session's thread, after run or move has returned.
    virtual std::string lastStatus() const = 0;
};

// A session on the core's GRBLRun; the real link's sessions, and those of tests with short waits.
class GRBLSession : public ControllerSession {
public:
    GRBLSession() = default;
    explicit GRBLSession(laser::GRBLRun::Options options) : run_(std::move(options)) { }

    void stop() override { run_.stop(); }
    void run(const laser::Plan& plan, const laser::Endpoint& endpoint, bool home,
        const laser::ControllerReport& expected, const laser::GRBLRun::Progress& progress) override
    {
        run_.run(plan, endpoint, home, expected, progress);
    }
    std::optional<laser::MachinePosition> move(const laser::MachineAction& action, const laser::Endpoint& endpoint,
        const laser::ControllerReport& expected) override
    {
        return run_.move(action, endpoint, expected);
    }
    std::string lastStatus() const override { return run_.lastStatus(); }

private:
    laser::GRBLRun run_;
};

// What the store needs of the controller link: the device listing and discovery (main thread,
// quick), the reading (blocking, any thread) and new sessions. Production uses the core's
// Serial, USBDiscovery and GRBLRun; tests substitute devices and shorten waits.
class ControllerLink {
public:
    virtual ~ControllerLink() = default;
    virtual std::vector<laser::USBDevice> devices() = 0;
    virtual std::optional<laser::USBDevice> automaticDevice(const std::vector<laser::USBDevice>& devices,
        const std::optional<std::vector<laser::USBDevice>>& previous) = 0;
    virtual laser::ControllerReport inspect(const laser::Endpoint& endpoint,
        const std::optional<laser::USBDevice>& usb) = 0;
    virtual std::shared_ptr<ControllerSession> session() = 0;

    // The real link: the core's discovery and GRBLRun with its default waits.
    static std::shared_ptr<ControllerLink> system();
};

} // namespace kestrune
