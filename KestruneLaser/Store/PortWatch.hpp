#pragma once

#include "KestruneLaser/Store/BackgroundWork.hpp"

#include "LaserCore/Link/USBDevice.hpp"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace kestrune {

// Tells when serial devices come or go, from the system's device monitor (libudev's) on a socket
// notifier: nothing runs while nothing is plugged or unplugged. The events of one plug-in (or of
// several at once) are settled into one `changed`. The monitor listens to the udev daemon's
// events when one runs, else to the kernel's, which arrive without one (a container, say). Where
// no monitor can be opened (no netlink in a sandbox, say), the device listing is read every poll
// interval on a worker thread instead, and a listing that differs from the one before is a
// change. Main thread only.
class PortWatch : public QObject {
    Q_OBJECT

public:
    // What the poll compares; called on the worker thread.
    using Listing = std::function<std::vector<laser::USBDevice>()>;

    // A source of device events: a socket that turns readable when events are queued, and a
    // reader that takes every queued event without blocking and gives the subsystem each one
    // names ("tty" for a serial port). Used on the main thread only.
    class Monitor {
    public:
        virtual ~Monitor() = default;
        virtual int socket() const = 0;
        virtual std::vector<std::string> receive() = 0;
    };
    // Opens a monitor; none where the system offers none.
    using MonitorOpener = std::function<std::unique_ptr<Monitor>()>;

    struct Intervals {
        int settleMilliseconds = 200; // from the first event of a burst to `changed`
        int pollMilliseconds = 1500; // between two readings of the listing, without a monitor
    };

    // How the watch learns of changes.
    enum class Source { none, monitor, poll };

    // The system's monitor, else a poll of the core's device listing.
    explicit PortWatch(QObject* parent = nullptr);
    // An empty `openMonitor` stands for a system that offers no monitor; `listing` is what the
    // poll reads.
    PortWatch(MonitorOpener openMonitor, Listing listing, Intervals intervals, QObject* parent = nullptr);
    ~PortWatch() override;
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    // libudev's monitor of tty devices, or none where it cannot be opened.
    static std::unique_ptr<Monitor> systemMonitor();

    // Starts watching: through the monitor when it opens, else by the poll. Says which; a second
    // call changes nothing.
    Source start();
    Source source() const { return source_; }

signals:
    void changed();

private:
    void receive();
    void poll(int waitMilliseconds);

    MonitorOpener openMonitor_;
    Listing listing_;
    Intervals intervals_;
    Source source_ = Source::none;
    std::unique_ptr<Monitor> monitor_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;
    // The listing the last poll read; none before the first.
    std::optional<std::vector<laser::USBDevice>> polled_;
    BackgroundWork polls_{this, 1};
};

} // namespace kestrune
