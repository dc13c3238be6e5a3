#pragma once

#include "LaserCore/Model/Calibration.hpp"
#include "LaserCore/Model/JobAnchor.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Machine.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace laser {

// The document: the only thing kept between runs.
struct Project {
    static constexpr std::int64_t maxFileBytes = 33'554'432;
    static constexpr std::size_t maxLayers = 256;
    static constexpr std::size_t maxCalibrations = 500;
    // The longest free text of a project (a layer's name, lettering and code, the profile's model
    // and material, a saved test's model and material) in UTF-16 code units, as the window's text
    // fields count them: a field bounded by it never cuts a text the file holds. Reading refuses
    // a longer text as a fault of its field, and the store keeps every edit within it.
    static constexpr std::size_t maxTextLength = 4096;

    std::int64_t version = 1;
    Machine machine;
    std::vector<Layer> layers; // in engraving order
    std::optional<std::vector<Calibration>> calibration;
    std::optional<JobAnchor> jobAnchor;

    // The first layer with this id, or null; the pointer lasts until the layer list changes.
    const Layer* find(const Uuid& id) const;
    Layer* find(const Uuid& id);
    // The position of the first layer with this id in the engraving order.
    std::optional<std::size_t> indexOf(const Uuid& id) const;

    // At most maxTextLength UTF-16 code units.
    static bool textFits(std::string_view text);
    // Every free text of the record fits.
    static bool textsFit(const Layer& layer);
    static bool textsFit(const Machine& machine);

    // Reads a project file. Refuses a file over maxFileBytes (LaserError::limit), a document that
    // does not decode or holds a text over maxTextLength (LaserError::invalid worded in Russian
    // with the place, see ProjectFile) and one of another version, with more than maxLayers
    // layers or with two layers of one id (LaserError::invalid); file errors pass through.
    static Project load(const std::filesystem::path& path);
    // Writes the project file atomically: the file keeps its former content on any failure.
    // A text over maxFileBytes is refused with LaserError::limit before anything is written.
    void save(const std::filesystem::path& path) const;

    bool operator==(const Project&) const = default;
};

} // namespace laser
