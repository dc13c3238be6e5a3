#pragma once

#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Machine.hpp"
#include "LaserCore/Model/Operation.hpp"

#include <cstdint>
#include <optional>

namespace kestrune {

// The settings of the tracing sheet: how the raster is traced and how the new layer will be
// engraved. Compared field by field: a change restarts the background trace, and a result is
// current only while the settings still equal those it was computed with.
struct TraceOptions {
    double threshold = 128; // grey level, offered as 0…255
    std::int64_t minimum = 3; // smallest traced spot, grid pixels
    bool silhouette = false; // trace the mask's outline instead of the dark pixels
    laser::Operation operation = laser::Operation::line; // line or fill
    double feed = 800; // mm/min
    double power = 10; // percent of maxPWM
    std::int64_t passes = 1;
    double interval = 0.2; // fill line interval, mm

    // The starting settings for a source layer: its own feed, power, passes and interval.
    static TraceOptions from(const laser::Layer& source);

    // The traced layer with these laser settings.
    laser::Layer applied(laser::Layer traced) const;

    // The predicted grey (255 untouched) of a burn with these settings on this machine; nothing
    // when the power lies outside 0…100 or the machine's maxPWM outside 1…65535.
    std::optional<std::uint8_t> engravingShade(const laser::Machine& machine) const;

    bool operator==(const TraceOptions&) const = default;
};

} // namespace kestrune
