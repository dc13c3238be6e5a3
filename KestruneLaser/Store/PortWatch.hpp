#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace kestrune {

// Tells when serial devices come or go, from libudev's monitor on a socket notifier: nothing runs
// while nothing is plugged or unplugged. The events of one plug-in (or of several at once) are
// settled into one `changed`. Listens to the udev daemon's events when one runs, else to the
// kernel's, which arrive without one (a container, say). Main thread only.
class PortWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int settleMilliseconds = 200;

    explicit PortWatch(QObject* parent = nullptr);
    ~PortWatch() override;
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    // Opens the monitor; false when the system offers none, and then nothing is ever reported.
    bool start();

signals:
    void changed();

private:
    void receive();

    udev* context_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;
};

} // namespace kestrune
