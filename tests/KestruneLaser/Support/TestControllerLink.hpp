#pragma once

#include "KestruneLaser/Store/ControllerLink.hpp"

#include "LaserCore/Link/GRBLRun.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrune::test {

// The store's controller link in tests: a USB device list the test sets, the core's automatic
// choice, and the core's readings and GRBLRun sessions with short waits. A USB path opens only
// when the test made it openable (a simulated controller behind a pseudo-terminal); any other
// path fails at once as an unplugged port. TCP endpoints reach the simulated controller on
// 127.0.0.1. Readings and sessions may run on any thread and outlive the test's store.
class TestControllerLink final : public ControllerLink {
public:
    TestControllerLink();

    void setDevices(std::vector<laser::USBDevice> devices);
    void makeOpenable(const std::string& path);
    // Waits of the sessions made from now on.
    void setOptions(const laser::GRBLRun::Options& options);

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
        std::vector<std::string> openable;
        std::vector<laser::USBDevice> devices;
        std::vector<laser::Endpoint> read;
        int finished = 0;
        int sessions = 0;
        laser::GRBLRun::Options options;
    };

    laser::GRBLRun::Options options() const;

    // Shared with the port lists of sessions that may outlive the link.
    std::shared_ptr<Shared> shared_;
};

} // namespace kestrune::test
