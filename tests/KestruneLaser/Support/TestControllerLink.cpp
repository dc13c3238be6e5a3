/*
 * Test double of the controller link. All of its mutable state sits in one Shared block behind a
 * single lock, held jointly by the link, every Session it creates and the port lister placed in
 * the options, so setters called from the test thread are seen by readings on other threads. Once
 * a USB report is scripted, readings and manual moves on a USB endpoint wait while the link is
 * held, then answer from the script without a device. Other endpoints go to the real GRBL code
 * with quick options. Tests count started and finished readings and created sessions.
 */
#include "KestruneLaser/Support/TestControllerLink.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/USBDiscovery.hpp"

using namespace std::chrono_literals;

namespace kestrune::test {

// Manual actions on a USB port end at once once a USB report is scripted; the rest is the core's.
class TestControllerLink::Session final : public GRBLSession {
public:
    // The shared pointer keeps the Shared block alive as long as any session exists.
    Session(const laser::GRBLRun::Options& options, std::shared_ptr<Shared> shared)
        : GRBLSession(options), shared_(std::move(shared))
    {
    }

    std::optional<laser::MachinePosition> move(const laser::MachineAction& action, const laser::Endpoint& endpoint,
        const laser::ControllerReport& expected) override
    {
        {
            std::unique_lock guard(shared_->lock);
            // A scripted USB move waits out a hold, then reports a default position without using
            // the action.
            if (shared_->scriptedUSB && std::holds_alternative<laser::Endpoint::USB>(endpoint.value)) {
                shared_->released.wait(guard, [this] { return !shared_->held; });
                return laser::MachinePosition{};
            }
        }
        // The lock is given back by now, since the real move may take long.
        return GRBLSession::move(action, endpoint, expected);
    }

private:
    std::shared_ptr<Shared> shared_;
};

TestControllerLink::TestControllerLink() : shared_(std::make_shared<Shared>())
{
    shared_->options = quickOptions();
}

laser::GRBLRun::Options TestControllerLink::quickOptions()
{
    laser::GRBLRun::Options options;
    // One startup drain wait and short polls shorten every real session and reading.
    options.device.startupDrainWaits = 1;
    options.statusPoll = 100ms;
    options.idlePoll = 20ms;
    return options;
}

void TestControllerLink::setDevices(std::vector<laser::USBDevice> devices)
{
    std::lock_guard guard(shared_->lock);
    shared_->devices = std::move(devices);
}

void TestControllerLink::makeOpenable(const std::string& path)
{
    std::lock_guard guard(shared_->lock);
    shared_->openable.push_back(path);
}

void TestControllerLink::setOptions(const laser::GRBLRun::Options& options)
{
    std::lock_guard guard(shared_->lock);
    shared_->options = options;
}

void TestControllerLink::setAutomaticChoice(bool on)
{
    std::lock_guard guard(shared_->lock);
    shared_->automatic = on;
}

void TestControllerLink::setUSBReport(std::optional<laser::ControllerReport> report)
{
    std::lock_guard guard(shared_->lock);
    // A null report still turns scripting on, so a USB reading then fails with an error.
    shared_->scriptedUSB = true;
    shared_->usbReport = std::move(report);
}

void TestControllerLink::hold()
{
    std::lock_guard guard(shared_->lock);
    shared_->held = true;
}

void TestControllerLink::release()
{
    {
        std::lock_guard guard(shared_->lock);
        shared_->held = false;
    }
    // Waiters in inspect and move recheck held after the wakeup.
    shared_->released.notify_all();
}

int TestControllerLink::readings() const
{
    std::lock_guard guard(shared_->lock);
    // Counted when a reading starts, so failed readings are included.
    return static_cast<int>(shared_->read.size());
}

int TestControllerLink::finishedReadings() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->finished;
}

std::vector<laser::Endpoint> TestControllerLink::readEndpoints() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->read;
}

int TestControllerLink::sessions() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->sessions;
}

std::vector<laser::USBDevice> TestControllerLink::devices()
{
    std::lock_guard guard(shared_->lock);
    return shared_->devices;
}

// When automatic choice is off, no device is chosen and discovery is not consulted.
std::optional<laser::USBDevice> TestControllerLink::automaticDevice(const std::vector<laser::USBDevice>& devices,
    const std::optional<std::vector<laser::USBDevice>>& previous)
{
    {
        std::lock_guard guard(shared_->lock);
        if (!shared_->automatic)
            return std::nullopt;
    }
    return laser::USBDiscovery::automaticDevice(devices, previous);
}

laser::ControllerReport TestControllerLink::inspect(const laser::Endpoint& endpoint,
    const std::optional<laser::USBDevice>& usb)
{
    // Counted when the reading returns or fails, after the lock below is given back.
    struct Finish {
        Shared& shared;
        ~Finish()
        {
            std::lock_guard guard(shared.lock);
            ++shared.finished;
        }
    } finish{*shared_};
    // Locals are destroyed in reverse order, so this guard unlocks before Finish locks the same
    // lock.
    std::unique_lock guard(shared_->lock);
    shared_->read.push_back(endpoint);
    if (shared_->scriptedUSB && std::holds_alternative<laser::Endpoint::USB>(endpoint.value)) {
        shared_->released.wait(guard, [this] { return !shared_->held; });
        if (!shared_->usbReport)
            throw laser::LaserError::invalid("Порт недоступен.");
        laser::ControllerReport report = *shared_->usbReport;
        // The scripted report takes the requested endpoint and device, so a script needn't name
        // them.
        report.endpoint = endpoint;
        report.usb = usb;
        return report;
    }
    // options() takes the same lock, and the device reading is not done under it.
    guard.unlock();
    return laser::GRBLRun::inspect(endpoint, usb, options().device);
}

std::shared_ptr<ControllerSession> TestControllerLink::session()
{
    {
        std::lock_guard guard(shared_->lock);
        ++shared_->sessions;
    }
    // options() is called only after the counting lock is released.
    return std::make_shared<Session>(options(), shared_);
}

laser::GRBLRun::Options TestControllerLink::options() const
{
    std::lock_guard guard(shared_->lock);
    laser::GRBLRun::Options options = shared_->options;
    // The lister reads openable when called, so paths added later by makeOpenable are seen.
    options.device.ports = [shared = shared_] {
        std::lock_guard guard(shared->lock);
        return shared->openable;
    };
    return options;
}

} // namespace kestrune::test
