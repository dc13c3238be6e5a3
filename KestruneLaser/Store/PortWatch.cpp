#include "KestruneLaser/Store/PortWatch.hpp"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>
#include <unistd.h>

namespace kestrune {

PortWatch::PortWatch(QObject* parent) : QObject(parent)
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

bool PortWatch::start()
{
    if (notifier_ != nullptr)
        return true;
    context_ = context_ != nullptr ? context_ : udev_new();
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

} // namespace kestrune
