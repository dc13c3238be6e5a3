#pragma once

#include "LaserCore/Link/USBDevice.hpp"

#include <optional>
#include <vector>

namespace laser {

// Which attached USB serial device to read without asking the user.
struct USBDiscovery {
    // The only likely laser of the list; failing that, when none is a likely laser and the
    // previous poll's list is known, the only device with USB ids that was not in it.
    // Nothing on the first poll or when the choice is ambiguous.
    static std::optional<USBDevice> automaticDevice(const std::vector<USBDevice>& devices,
        const std::optional<std::vector<USBDevice>>& previous);
};

} // namespace laser
