/*
 * Holds the whole project as one value with member-by-member equality; ProjectFile writes it as
 * JSON text and reads it back.
 */
#pragma once

#include "LaserCore/Calibration.hpp"
#include "LaserCore/JobAnchor.hpp"
#include "LaserCore/Layer.hpp"
#include "LaserCore/Machine.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace laser {

// The document: the only thing kept between runs.
struct Project {
    // The cap on the encoded text: 2^25 bytes, or 32 MiB.
    static constexpr std::int64_t maxFileBytes = 33'554'432;
    static constexpr std::size_t maxLayers = 256;
    static constexpr std::size_t maxCalibrations = 500;

    std::int64_t version = 1;
    Machine machine;
    std::vector<Layer> layers; // in engraving order
    std::optional<std::vector<Calibration>> calibration;
    std::optional<JobAnchor> jobAnchor;

    bool operator==(const Project&) const = default;
};

} // namespace laser
