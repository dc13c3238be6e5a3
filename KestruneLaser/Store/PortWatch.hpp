#pragma once

#include "KestruneLaser/Store/BackgroundWork.hpp"

#include "LaserCore/Link/USBDevice.hpp"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace kestrune {

// Tells when serial devices come or go, from libudev's monitor on a socket notifier: nothing runs
// while nothing is plugged or unplugged. The events of one plug-in (or of several at once) are
// settled into one `changed`. Listens to the udev daemon's events when one runs, else to the
// kernel's, which arrive without one (a container, say). Where no monitor can be opened (no
// netlink in a sandbox, say), the device listing is read every pollMilliseconds on a worker
// thread instead, and a listing that differs from the one before is a change. Main thread only.
class PortWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int settleMilliseconds = 200;
    static constexpr int pollMilliseconds = 1500;

    // What the poll compares; called on the worker thread.
    using Listing = std::function<std::vector<laser::USBDevice>()>;
    // How the watch learns of changes.
    enum class Source { none, monitor, poll };

    // The system's monitor, else a poll of the core's device listing.
    explicit PortWatch(QObject* parent = nullptr);
    // `monitor` false stands for a system that offers no monitor; `listing` is what the poll reads.
    PortWatch(bool monitor, Listing listing, QObject* parent = nullptr);
    ~PortWatch() override;
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    // Starts watching: through the monitor when it opens, else by the poll. Says which; a second
    // call changes nothing.
    Source start();
    Source source() const { return source_; }

signals:
    void changed();

private:
    bool openMonitor();
    void receive();
    void poll(int waitMilliseconds);

    bool monitorAllowed_ = true;
    Listing listing_;
    Source source_ = Source::none;
    udev* context_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;
    // The listing the last poll read; none before the first.
    std::optional<std::vector<laser::USBDevice>> polled_;
    BackgroundWork polls_{this, 1};
};

} // namespace kestrune
