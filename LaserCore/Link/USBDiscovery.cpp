/*
 * Chooses a device to open unattended in two stages: a sole likely laser by name wins outright,
 * and only when no device looks like a laser does it fall back to a device that is new since the
 * previous poll.
 */
#include "LaserCore/Link/USBDiscovery.hpp"

#include <algorithm>

namespace laser {

std::optional<USBDevice> USBDiscovery::automaticDevice(const std::vector<USBDevice>& devices,
    const std::optional<std::vector<USBDevice>>& previous)
{
    std::vector<const USBDevice*> lasers;
    for (const USBDevice& device : devices) {
        if (device.isLikelyLaser())
            lasers.push_back(&device);
    }
    if (lasers.size() == 1)
        return *lasers.front();
    // Two or more likely lasers are ambiguous, and without a previous list every device would
    // count as new.
    if (!lasers.empty() || !previous)
        return std::nullopt;

    std::vector<const USBDevice*> candidates;
    for (const USBDevice& device : devices) {
        // Equality compares every field, registryID included, so a re-plugged device counts as
        // new.
        const bool known = std::find(previous->begin(), previous->end(), device) != previous->end();
        if (device.vendorID && device.productID && !known)
            candidates.push_back(&device);
    }
    if (candidates.size() == 1)
        return *candidates.front();
    return std::nullopt;
}

} // namespace laser
