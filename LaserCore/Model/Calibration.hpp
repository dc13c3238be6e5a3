#pragma once

#include "LaserCore/Model/Operation.hpp"
#include "LaserCore/Base/Uuid.hpp"

#include <cstdint>
#include <string>

namespace laser {

// One saved successful material test, built by the power advisor.
struct Calibration {
    Uuid id = Uuid::random();
    std::string model;
    double watts = 0; // rated optical power, W
    std::string material; // trimmed
    double thickness = 0; // mm
    Operation operation = Operation::line;
    double darkness = 0; // share of the layer's area that is ink, 0…1
    double interval = 0; // mm
    double feed = 0; // mm/min
    double power = 0; // percent
    std::int64_t passes = 0;

    bool operator==(const Calibration&) const = default;
};

} // namespace laser
