#pragma once

#include "LaserCore/Link/USBDevice.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace laser {

// The serial ports of the system.
struct Serial {
    // Device files of USB serial adapters and USB CDC devices ("/dev/ttyUSB…", "/dev/ttyACM…"),
    // sorted. Empty when "/dev" cannot be listed. Links such as "/dev/serial/by-id" are never
    // listed: a port is opened without following links.
    static std::vector<std::string> ports();
    // The same over another folder; the paths start with that folder.
    static std::vector<std::string> ports(const std::filesystem::path& directory);

    // The USB serial devices now attached, sorted by path; empty when the device registry
    // cannot be read. Reads sysfs only, so it works without a udev daemon. Synchronous.
    static std::vector<USBDevice> devices();
};

} // namespace laser
