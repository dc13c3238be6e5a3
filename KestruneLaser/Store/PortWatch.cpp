#include "KestruneLaser/Store/PortWatch.hpp"

#include "LaserCore/Link/Serial.hpp"

#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>
#include <unistd.h>
#include <utility>

namespace kestrune {
namespace {

class UdevMonitor final : public PortWatch::Monitor {
public:
    UdevMonitor(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) { }
    ~UdevMonitor() override
    {
        udev_monitor_unref(monitor_);
        udev_unref(context_);
    }
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    int socket() const override { return udev_monitor_get_fd(monitor_); }

    // The monitor's socket does not block: the loop ends when the queue is empty.
    std::vector<std::string> receive() override
    {
        std::vector<std::string> subsystems;
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            const char* subsystem = udev_device_get_subsystem(device);
            subsystems.emplace_back(subsystem != nullptr ? subsystem : "");
            udev_device_unref(device);
        }
        return subsystems;
    }

private:
    udev* context_;
    udev_monitor* monitor_;
};

} // namespace

PortWatch::PortWatch(QObject* parent) : PortWatch(&PortWatch::systemMonitor, &laser::Serial::devices, {}, parent) { }

PortWatch::PortWatch(MonitorOpener openMonitor, Listing listing, Intervals intervals, QObject* parent)
    : QObject(parent), openMonitor_(std::move(openMonitor)), listing_(std::move(listing)), intervals_(intervals)
{
    settle_.setSingleShot(true);
    settle_.setInterval(intervals_.settleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &PortWatch::changed);
}

// The notifier goes before the monitor whose socket it watches.
PortWatch::~PortWatch() { delete notifier_; }

std::unique_ptr<PortWatch::Monitor> PortWatch::systemMonitor()
{
    udev* context = udev_new();
    if (context == nullptr)
        return nullptr;
    // The daemon's events come after its rules have run (the device node is ready); without a
    // daemon only the kernel's arrive.
    const bool daemon = ::access("/run/udev/control", F_OK) == 0;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, daemon ? "udev" : "kernel");
    if (monitor == nullptr) {
        udev_unref(context);
        return nullptr;
    }
    auto opened = std::make_unique<UdevMonitor>(context, monitor);
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0)
        return nullptr;
    return opened;
}

PortWatch::Source PortWatch::start()
{
    if (source_ != Source::none)
        return source_;
    if (openMonitor_)
        monitor_ = openMonitor_();
    if (monitor_) {
        source_ = Source::monitor;
        notifier_ = new QSocketNotifier(monitor_->socket(), QSocketNotifier::Read);
        connect(notifier_, &QSocketNotifier::activated, this, &PortWatch::receive);
    } else {
        source_ = Source::poll;
        poll(0);
    }
    return source_;
}

void PortWatch::receive()
{
    // Drains what is queued. Only serial ports count, whatever the filter let through (kernel
    // events carry no udev header to filter on).
    const std::vector<std::string> subsystems = monitor_->receive();
    const bool relevant = std::find(subsystems.begin(), subsystems.end(), "tty") != subsystems.end();
    if (relevant && !settle_.isActive())
        settle_.start();
}

void PortWatch::poll(int waitMilliseconds)
{
    // The first listing is only noted: whoever watches has just read its own. Only the polls
    // write polled_, one at a time, so a poll's listing is always still current when it lands.
    using Known = std::optional<std::vector<laser::USBDevice>>;
    polls_.start(
        waitMilliseconds, std::stop_token(), std::make_shared<const Known>(polled_),
        [this]() -> const Known& { return polled_; },
        [listing = listing_](const Known&, std::stop_token) { return listing(); },
        [this](const Known& before, JobOutcome<std::vector<laser::USBDevice>> outcome) {
            if (!outcome.value || before == outcome.value)
                return;
            polled_ = std::move(outcome.value);
            if (before && !settle_.isActive())
                settle_.start();
        },
        [this](JobEnd) { poll(intervals_.pollMilliseconds); });
}

} // namespace kestrune
