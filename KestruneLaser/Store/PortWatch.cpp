#include "KestruneLaser/Store/PortWatch.hpp"

#include "LaserCore/Link/Serial.hpp"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>
#include <memory>
#include <unistd.h>
#include <utility>

namespace kestrune {

PortWatch::PortWatch(QObject* parent) : PortWatch(true, &laser::Serial::devices, parent) { }

PortWatch::PortWatch(bool monitor, Listing listing, QObject* parent)
    : QObject(parent), monitorAllowed_(monitor), listing_(std::move(listing))
{
    settle_.setSingleShot(true);
    settle_.setInterval(settleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &PortWatch::changed);
}

PortWatch::~PortWatch()
{
    delete notifier_;
    if (monitor_ != nullptr)
        udev_monitor_unref(monitor_);
    if (context_ != nullptr)
        udev_unref(context_);
}

PortWatch::Source PortWatch::start()
{
    if (source_ != Source::none)
        return source_;
    if (monitorAllowed_ && openMonitor()) {
        source_ = Source::monitor;
    } else {
        source_ = Source::poll;
        poll(0);
    }
    return source_;
}

bool PortWatch::openMonitor()
{
    context_ = udev_new();
    if (context_ == nullptr)
        return false;
    // The daemon's events come after its rules have run (the device node is ready); without a
    // daemon only the kernel's arrive.
    const bool daemon = ::access("/run/udev/control", F_OK) == 0;
    monitor_ = udev_monitor_new_from_netlink(context_, daemon ? "udev" : "kernel");
    if (monitor_ == nullptr)
        return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &PortWatch::receive);
    return true;
}

void PortWatch::receive()
{
    // Drains what is queued; the socket does not block. Only serial ports count, whatever the
    // filter let through (kernel events carry no udev header to filter on).
    bool relevant = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* subsystem = udev_device_get_subsystem(device);
        relevant = relevant || (subsystem != nullptr && std::strcmp(subsystem, "tty") == 0);
        udev_device_unref(device);
    }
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
        [this](JobEnd) { poll(pollMilliseconds); });
}

} // namespace kestrune
