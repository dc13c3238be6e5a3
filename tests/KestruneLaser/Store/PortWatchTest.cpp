#include "KestruneLaser/Store/PortWatch.hpp"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <stdexcept>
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

laser::USBDevice device(const char* path, std::uint64_t registryID)
{
    laser::USBDevice result;
    result.path = path;
    result.registryID = registryID;
    return result;
}

} // namespace

// A real kernel event on a serial-class device reaches the monitor. It needs netlink (some
// sandboxes have none) and the right to write a device's uevent file (root).
TEST(PortWatchTest, AKernelEventOfASerialDeviceIsAChange)
{
    PortWatch watch;
    if (watch.start() != PortWatch::Source::monitor)
        GTEST_SKIP() << "this system offers no udev monitor (no netlink socket for uevents)";
    EXPECT_EQ(watch.start(), PortWatch::Source::monitor) << "a second start changes nothing";
    QSignalSpy changed(&watch, &PortWatch::changed);
    std::ofstream trigger("/sys/class/tty/tty0/uevent");
    if (!trigger)
        GTEST_SKIP() << "cannot trigger a uevent here (writing /sys/class/tty/tty0/uevent needs root)";
    trigger << "change" << std::flush;
    if (!trigger)
        GTEST_SKIP() << "the kernel refused the synthetic uevent";
    EXPECT_TRUE(changed.wait(eventWait));
}

// Without a monitor the watch polls the listing off the main thread; a listing that differs from
// the one before is one change, an equal one none.
TEST(PortWatchTest, WithoutAMonitorAPollOfTheListingReportsChanges)
{
    Devices devices;
    devices.set({device("/dev/ttyUSB0", 11)});
    PortWatch watch(false, devices.listing());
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
