#pragma once

#include "LaserCore/Link/Endpoint.hpp"
#include "LaserCore/Link/USBDevice.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace laser {

// What one reading of a controller found. The user approves it; every later job or manual action
// reads the controller again and refuses to move when its "$I" lines or settings differ.
struct ControllerReport {
    Endpoint endpoint; // where it was read
    std::string version; // the first "$I" line starting "[VER:", or "GRBL 1.1"
    std::vector<std::string> buildInfo; // every "$I" reply line, in order
    std::map<int, double> settings; // "$$": setting number to value
    std::vector<std::string> offsets; // every "$#" reply line, in order
    std::string state; // the status report "<…>" read last
    std::optional<USBDevice> usb; // the device the reading was asked for, as given
    std::optional<std::string> modelHint; // laser model named by the controller or the USB product
    std::optional<double> opticalWatts; // W
    bool wattsFromCatalog = false; // opticalWatts is the catalogue's rating of modelHint

    bool operator==(const ControllerReport&) const = default;
};

} // namespace laser
