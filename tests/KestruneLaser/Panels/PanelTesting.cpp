#include "PanelTesting.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/GRBLRun.hpp"

#include <chrono>

using namespace std::chrono_literals;

namespace kestrune::test {

namespace {

laser::GRBLRun::Options quickOptions()
{
    laser::GRBLRun::Options options;
    options.device.startupDrainWaits = 1;
    options.statusPoll = 100ms;
    options.idlePoll = 20ms;
    return options;
}

class Session final : public ControllerSession {
public:
    explicit Session(std::shared_ptr<PanelLink> link) : link_(std::move(link)), run_(quickOptions()) { }

    void stop() override { run_.stop(); }
    void run(const laser::Plan& plan, const laser::Endpoint& endpoint, bool home, const laser::ControllerReport& expected,
        const laser::GRBLRun::Progress& progress) override
    {
        run_.run(plan, endpoint, home, expected, progress);
    }
    std::optional<laser::MachinePosition> move(const laser::MachineAction& action, const laser::Endpoint& endpoint,
        const laser::ControllerReport& expected) override
    {
        if (std::holds_alternative<laser::Endpoint::TCP>(endpoint.value))
            return run_.move(action, endpoint, expected);
        link_->waitWhileHeld();
        return laser::MachinePosition{};
    }

private:
    std::shared_ptr<PanelLink> link_;
    laser::GRBLRun run_;
};

} // namespace

void PanelLink::setDevices(std::vector<laser::USBDevice> devices)
{
    std::lock_guard guard(lock_);
    devices_ = std::move(devices);
}

void PanelLink::setUSBReport(std::optional<laser::ControllerReport> report)
{
    std::lock_guard guard(lock_);
    usbReport_ = std::move(report);
}

void PanelLink::hold()
{
    std::lock_guard guard(lock_);
    held_ = true;
}

void PanelLink::release()
{
    {
        std::lock_guard guard(lock_);
        held_ = false;
    }
    released_.notify_all();
}

int PanelLink::readings() const
{
    std::lock_guard guard(lock_);
    return readings_;
}

std::vector<laser::USBDevice> PanelLink::devices()
{
    std::lock_guard guard(lock_);
    return devices_;
}

laser::ControllerReport PanelLink::inspect(const laser::Endpoint& endpoint, const std::optional<laser::USBDevice>& usb)
{
    std::unique_lock guard(lock_);
    ++readings_;
    if (std::holds_alternative<laser::Endpoint::TCP>(endpoint.value)) {
        guard.unlock();
        return laser::GRBLRun::inspect(endpoint, usb, quickOptions().device);
    }
    released_.wait(guard, [this] { return !held_; });
    if (!usbReport_)
        throw laser::LaserError::invalid("Порт недоступен.");
    laser::ControllerReport report = *usbReport_;
    report.endpoint = endpoint;
    report.usb = usb;
    return report;
}

void PanelLink::waitWhileHeld()
{
    std::unique_lock guard(lock_);
    released_.wait(guard, [this] { return !held_; });
}

std::shared_ptr<ControllerSession> PanelLink::session()
{
    return std::make_shared<Session>(shared_from_this());
}

void approveUSB(StoreBench& bench)
{
    laser::USBDevice device;
    device.path = "/dev/ttyUSB0";
    bench.link->setDevices({device});
    laser::ControllerReport report;
    report.version = "[VER:1.1h.20190825:]";
    report.settings = {{110, 6000}, {111, 6000}, {130, 400}, {131, 400}};
    bench.link->setUSBReport(report);
    bench.store.refreshPorts(); // the only device is preselected
    bench.store.inspect();
    ASSERT_TRUE(eventually([&] { return !bench.store.inspecting(); }));
    bench.store.approveDevice();
    ASSERT_TRUE(bench.store.machineReady()) << bench.store.inspectionMessage().toStdString();
}

laser::Raster squareRaster(std::int64_t columns, std::int64_t rows)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns * rows), 255);
    for (std::int64_t row = rows / 4; row < rows * 3 / 4; ++row) {
        for (std::int64_t column = columns / 4; column < columns * 3 / 4; ++column)
            pixels[static_cast<std::size_t>(row * columns + column)] = 20;
    }
    return laser::Raster{columns, rows, std::move(pixels)};
}

laser::Layer rasterLayer(std::int64_t columns, std::int64_t rows)
{
    return laser::Layer("Фото", 20, 20, {}, squareRaster(columns, rows));
}

} // namespace kestrune::test
