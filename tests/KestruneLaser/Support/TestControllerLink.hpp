#pragma once

#include "KestruneLaser/Store/ControllerLink.hpp"

#include "LaserCore/Link/GRBLRun.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::test {

// The store's controller link in tests: a USB device list the test sets, the core's automatic
// choice, and the core's readings and GRBLRun sessions with short waits. A USB path opens only
// when the test made it openable (a simulated controller behind a pseudo-terminal); any other
// path fails at once as an unplugged port. TCP endpoints reach the simulated controller on
// 127.0.0.1. Readings and sessions may run on any thread and outlive the test's store.
//
// Once a USB report is scripted, USB readings answer from the script instead, and a manual
// action on a USB port ends at once at the work zero; both wait while the link is held, so a
// reading or a motion can be watched in progress.
class TestControllerLink final : public ControllerLink {
public:
    TestControllerLink();

    void setDevices(std::vector<laser::USBDevice> devices);
    void makeOpenable(const std::string& path);
    // Waits of the sessions made from now on.
    void setOptions(const laser::GRBLRun::Options& options);
    // Off: never picks a device by itself, the test chooses ports as the user would.
    void setAutomaticChoice(bool on);
    // What a USB reading returns (its endpoint and device set to the ones read); none makes it fail.
    void setUSBReport(std::optional<laser::ControllerReport> report);
    void hold();
    void release();

    int readings() const; // started
    int finishedReadings() const; // returned or failed
    std::vector<laser::Endpoint> readEndpoints() const;
    int sessions() const;

    std::vector<laser::USBDevice> devices() override;
    std::optional<laser::USBDevice> automaticDevice(const std::vector<laser::USBDevice>& devices,
        const std::optional<std::vector<laser::USBDevice>>& previous) override;
    laser::ControllerReport inspect(const laser::Endpoint& endpoint, const std::optional<laser::USBDevice>& usb) override;
    std::shared_ptr<ControllerSession> session() override;

    // Short waits for a controller whose motion takes no or little time.
    static laser::GRBLRun::Options quickOptions();

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable released;
        bool held = false;
        bool automatic = true;
        bool scriptedUSB = false;
        std::optional<laser::ControllerReport> usbReport;
        std::vector<std::string> openable;
        std::vector<laser::USBDevice> devices;
        std::vector<laser::Endpoint> read;
        int finished = 0;
        int sessions = 0;
        laser::GRBLRun::Options options;
    };

    laser::GRBLRun::Options options() const;
    class Session;

    // Shared with the port lists of sessions that may outlive the link.
    std::shared_ptr<Shared> shared_;
};

} // namespace kestrune::test
