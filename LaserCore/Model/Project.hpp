#pragma once

#include "LaserCore/Model/Calibration.hpp"
#include "LaserCore/Model/JobAnchor.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Machine.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace laser {

// The document: the only thing kept between runs.
struct Project {
    static constexpr std::int64_t maxFileBytes = 33'554'432;
    static constexpr std::size_t maxLayers = 256;
    static constexpr std::size_t maxCalibrations = 500;

    std::int64_t version = 1;
    Machine machine;
    std::vector<Layer> layers; // in engraving order
    std::optional<std::vector<Calibration>> calibration;
    std::optional<JobAnchor> jobAnchor;

    // Reads a project file. Refuses a file over maxFileBytes (LaserError::limit) and a document
    // of another version, with more than maxLayers layers or with two layers of one id
    // (LaserError::invalid); file and decoding errors pass through (see ProjectFile).
    static Project load(const std::filesystem::path& path);
    // Writes the project file atomically: the file keeps its former content on any failure.
    // A text over maxFileBytes is refused with LaserError::limit before anything is written.
    void save(const std::filesystem::path& path) const;

    bool operator==(const Project&) const = default;
};

} // namespace laser
