#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace laser {

// One USB serial port with the descriptor data of the USB device behind it.
struct USBDevice {
    std::string path; // "/dev/ttyUSB…" or "/dev/ttyACM…"
    std::optional<std::string> product;
    std::optional<std::string> manufacturer;
    std::optional<int> vendorID;
    std::optional<int> productID;
    std::optional<std::string> serialNumber;
    // Changes when the device is plugged in again, so a re-plugged port is a new device.
    std::uint64_t registryID = 0;

    // Words in product or manufacturer names that mark a diode laser engraver, in test order.
    static constexpr std::array<std::string_view, 7> laserKeywords = {
        "laser", "engraver", "ortur", "atomstack", "sculpfun", "aufero", "longer ray"};

    const std::string& id() const { return path; }

    // Product and manufacturer names, case-insensitively, contain one of the laser keywords.
    bool isLikelyLaser() const;

    bool operator==(const USBDevice&) const = default;
};

} // namespace laser
