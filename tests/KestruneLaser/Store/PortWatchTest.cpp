#include "KestruneLaser/Store/PortWatch.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

using kestrune::PortWatch;

namespace {

constexpr int eventWait = 20'000; // ms, a generous bound for a sanitizer build on a busy machine

// The device listing a poll reads, changed by the test while the worker reads it.
class Devices {
public:
    PortWatch::Listing listing()
    {
        return [this] {
            const std::lock_guard lock(mutex_);
            ++reads_;
            if (failNext_) {
                failNext_ = false;
                throw std::runtime_error("registry unreadable");
            }
            return devices_;
        };
    }
    void set(std::vector<laser::USBDevice> devices)
    {
        const std::lock_guard lock(mutex_);
        devices_ = std::move(devices);
    }
    void failNextRead()
    {
        const std::lock_guard lock(mutex_);
        failNext_ = true;
    }
    int reads()
    {
        const std::lock_guard lock(mutex_);
        return reads_;
    }
    // Waits until the poll has read the listing `more` further times.
    bool readAgain(int more)
    {
        const int target = reads() + more;
        return QTest::qWaitFor([&] { return reads() >= target; }, eventWait);
    }

private:
    std::mutex mutex_;
    std::vector<laser::USBDevice> devices_;
    int reads_ = 0;
    bool failNext_ = false;
};

// Device events the test sends to a watch: one datagram an event, naming its subsystem, on a
// socket pair of the test's own in place of the system's monitor.
class Events {
public:
    Events()
    {
        if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets_) != 0)
            throw std::system_error(errno, std::generic_category(), "socketpair");
    }
    ~Events()
    {
        ::close(sockets_[0]);
        ::close(sockets_[1]);
    }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    PortWatch::MonitorOpener opener()
    {
        return [this] { return std::make_unique<Reader>(*this); };
    }
    void send(const std::vector<std::string>& subsystems)
    {
        for (const std::string& subsystem : subsystems)
            ASSERT_EQ(::send(sockets_[1], subsystem.data(), subsystem.size(), 0), static_cast<ssize_t>(subsystem.size()));
    }
    // How many events the watch has taken.
    std::size_t received() const { return received_; }

private:
    class Reader final : public PortWatch::Monitor {
    public:
        explicit Reader(Events& events) : events_(events) { }
        int socket() const override { return events_.sockets_[0]; }
        std::vector<std::string> receive() override
        {
            std::vector<std::string> subsystems;
            char buffer[64];
            for (ssize_t size; (size = ::recv(events_.sockets_[0], buffer, sizeof buffer, 0)) >= 0;)
                subsystems.emplace_back(buffer, static_cast<std::size_t>(size));
            events_.received_ += subsystems.size();
            return subsystems;
        }

    private:
        Events& events_;
    };

    int sockets_[2] = {-1, -1}; // the watch reads [0], the test writes [1]
    std::size_t received_ = 0;
};

laser::USBDevice device(const char* path, std::uint64_t registryID)
{
    laser::USBDevice result;
    result.path = path;
    result.registryID = registryID;
    return result;
}

} // namespace

// Only serial ports count, and the events queued at once (the burst of one plug-in) are one change.
// Each case queues its events before the watch reads any.
TEST(PortWatchTest, AnEventOfASerialDeviceIsOneChange)
{
    const struct Case {
        const char* name;
        std::vector<std::string> subsystems;
        int changes;
    } cases[] = {
        {"a serial port", {"tty"}, 1},
        {"the events of one plug-in", {"usb", "tty", "usb-serial", "tty"}, 1},
        {"another subsystem", {"block"}, 0},
        {"an event naming no subsystem", {""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events events;
        // No settle wait: a change is then due in the next turn of the event loop.
        PortWatch watch(events.opener(), {}, {0, PortWatch::Intervals{}.pollMilliseconds});
        ASSERT_EQ(watch.start(), PortWatch::Source::monitor);
        EXPECT_EQ(watch.start(), PortWatch::Source::monitor) << "a second start changes nothing";
        QSignalSpy changed(&watch, &PortWatch::changed);
        events.send(c.subsystems);
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.received() == c.subsystems.size(); }, eventWait));
        if (c.changes > 0) {
            ASSERT_TRUE(changed.count() > 0 || changed.wait(eventWait));
        }
        // Two more turns: a settle wait started by the drain would have ended in the first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.count(), c.changes);
    }
}

// The monitor the studio opens, where the system lets it listen to device events (some
// sandboxes have no netlink): it has a socket to wait on, and reading it never blocks. It only
// listens; nothing here makes an event.
TEST(PortWatchTest, TheSystemMonitorReadsWithoutBlocking)
{
    const std::unique_ptr<PortWatch::Monitor> monitor = PortWatch::systemMonitor();
    if (!monitor)
        GTEST_SKIP() << "this system offers no udev monitor (no netlink socket for uevents)";
    EXPECT_GE(monitor->socket(), 0);
    monitor->receive(); // whatever is queued, then returns: the queue is empty
}

// Without a monitor the watch polls the listing off the main thread; a listing that differs from
// the one before is one change, an equal one none.
TEST(PortWatchTest, WithoutAMonitorAPollOfTheListingReportsChanges)
{
    Devices devices;
    devices.set({device("/dev/ttyUSB0", 11)});
    // A system without a monitor, and a poll quicker than the studio's.
    PortWatch watch([] { return nullptr; }, devices.listing(), {PortWatch::Intervals{}.settleMilliseconds, 20});
    QSignalSpy changed(&watch, &PortWatch::changed);
    EXPECT_EQ(watch.start(), PortWatch::Source::poll);
    EXPECT_EQ(watch.source(), PortWatch::Source::poll);
    ASSERT_TRUE(devices.readAgain(1));
    ASSERT_TRUE(devices.readAgain(1)) << "the poll goes on";
    EXPECT_EQ(changed.count(), 0) << "the first listing is only noted, and an equal one is no change";

    devices.set({device("/dev/ttyUSB0", 11), device("/dev/ttyACM0", 12)});
    ASSERT_TRUE(changed.wait(eventWait));
    ASSERT_TRUE(devices.readAgain(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);

    // The same port plugged in again: the registry gives it a new id.
    devices.set({device("/dev/ttyUSB0", 13), device("/dev/ttyACM0", 12)});
    ASSERT_TRUE(changed.wait(eventWait));
    EXPECT_EQ(changed.count(), 2);

    // A listing that fails is skipped; the next one is compared with the last one read.
    devices.failNextRead();
    ASSERT_TRUE(devices.readAgain(2));
    devices.set({});
    ASSERT_TRUE(changed.wait(eventWait));
    EXPECT_EQ(changed.count(), 3);
}
