/*
 * Checks serial port listing. Serial::ports, pointed at a temporary folder of empty device files,
 * keeps only the entries whose names fit the ttyUSB or ttyACM form and returns their full paths in
 * string order. A folder that does not exist yields an empty list. On the build machine, every
 * device from Serial::devices must also appear among the listed ports.
 */
#include "LaserCore/Link/Serial.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace laser;
using namespace laser::test;

TEST(SerialTest, PortsAreUSBSerialDeviceNames)
{
    TemporaryDirectory dev;
    // The list mixes names that pass with near misses: lower case, a leading character, other tty
    // kinds and "cu." names all fail, while "ttyACM" with no number still passes.
    for (const char* name : {"ttyUSB1", "ttyACM0", "ttyUSB0", "ttyUSB10", "ttyS0", "tty0", "cu.usbserial",
             "ttyusb0", "xttyUSB0", "ttyAMA0", "ttyACM"})
        writeFile(dev / name, "");
    std::filesystem::create_directories(dev / "serial" / "by-id");
    // The link points back at ttyUSB0 from a subfolder, and the expected result lists ttyUSB0 only
    // once.
    std::filesystem::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-1a86_USB_Serial-if00-port0");
    const std::string folder = dev.path().string();
    // String order puts ttyUSB10 right after ttyUSB1 and before any ttyUSB2.
    EXPECT_EQ(Serial::ports(dev.path()), (std::vector<std::string>{folder + "/ttyACM", folder + "/ttyACM0",
                                             folder + "/ttyUSB0", folder + "/ttyUSB1", folder + "/ttyUSB10"}));
    EXPECT_EQ(Serial::ports(dev / "missing"), std::vector<std::string>());
}

TEST(SerialTest, EnumerationListsOnlySerialPorts)
{
    // Build machines may have no USB device at all; the enumeration must still run.
    const std::vector<std::string> ports = Serial::ports();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    for (const std::string& port : ports)
        EXPECT_TRUE(port.starts_with("/dev/tty")) << port;
    const std::vector<USBDevice> devices = Serial::devices();
    for (std::size_t index = 0; index < devices.size(); ++index) {
        // The devices come out sorted by path with no duplicates, so each must be a listed port
        // and strictly follow the one before it.
        EXPECT_NE(std::find(ports.begin(), ports.end(), devices[index].path), ports.end());
        if (index > 0) {
            EXPECT_LT(devices[index - 1].path, devices[index].path);
        }
        // Vendor and product ids are either both known or both absent.
        EXPECT_EQ(devices[index].vendorID.has_value(), devices[index].productID.has_value());
    }
}
