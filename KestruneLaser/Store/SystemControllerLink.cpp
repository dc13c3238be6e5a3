/*
 * Gives the store its real controller link. Each override hands straight to LaserCore: devices are
 * listed by Serial, the automatic choice comes from USBDiscovery, and a controller is read by
 * GRBLRun.
 */
#include "KestruneLaser/Store/ControllerLink.hpp"

#include "LaserCore/Link/GRBLRun.hpp"
#include "LaserCore/Link/Serial.hpp"
#include "LaserCore/Link/USBDiscovery.hpp"

namespace kestrune {

namespace {

class SystemLink final : public ControllerLink {
public:
    std::vector<laser::USBDevice> devices() override { return laser::Serial::devices(); }

    std::optional<laser::USBDevice> automaticDevice(const std::vector<laser::USBDevice>& devices,
        const std::optional<std::vector<laser::USBDevice>>& previous) override
    {
        return laser::USBDiscovery::automaticDevice(devices, previous);
    }

    laser::ControllerReport inspect(const laser::Endpoint& endpoint, const std::optional<laser::USBDevice>& usb) override
    {
        return laser::GRBLRun::inspect(endpoint, usb);
    }

    // Each call makes a new GRBLSession, so the store's run_ == session test can tell one run's or
    // move's late progress from another's.
    std::shared_ptr<ControllerSession> session() override { return std::make_shared<GRBLSession>(); }
};

} // namespace

std::shared_ptr<ControllerLink> ControllerLink::system()
{
    return std::make_shared<SystemLink>();
}

} // namespace kestrune
