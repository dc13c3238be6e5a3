#pragma once

#include "LaserCore/Model/JobAnchor.hpp"
#include "LaserCore/Model/Machine.hpp"
#include "LaserCore/Plan/Move.hpp"
#include "LaserCore/Model/Point.hpp"
#include "LaserCore/Model/Raster.hpp"
#include "LaserCore/Base/Uuid.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace laser {

// The planned job and everything derived from it. Made by the Planner; every operation here is a
// pure read, callable from any thread, and total on any plan the planner makes.
struct Plan {
    static constexpr std::size_t maxMoves = 250'000;

    // Indices begin..<end into moves.
    struct Range {
        std::int64_t begin = 0;
        std::int64_t end = 0;

        bool operator==(const Range&) const = default;
    };

    // One repeat of one layer.
    struct Pass {
        Uuid layerID;
        std::string name; // the layer's name when planned
        std::int64_t index = 1; // 1-based repeat number
        std::int64_t count = 1; // repeats of that layer
        Range range;

        bool operator==(const Pass&) const = default;
    };

    // The smallest box holding every move's point, mm.
    struct Bounds {
        Point min;
        Point max;

        bool operator==(const Bounds&) const = default;
    };

    std::vector<Move> moves; // every pass of every layer, in order
    Machine machine; // the profile planned for; its maxFeed times rapids
    std::vector<Pass> passes; // in move order; empty for a frame
    std::map<Uuid, Raster> reliefPreviews; // relief renderings by layer id
    std::optional<Raster> engravingRaster; // predicted burn of a previewed raster layer
    double estimatedSeconds = 0;

    // Rapids included; none without moves.
    std::optional<Bounds> bounds() const;
    // Shifted so that the anchor's point of the bounds becomes the work zero.
    Plan positioned(std::optional<JobAnchor> anchor) const;
    // Five rapids around the bounds, without power.
    Plan frame() const;
    // The same path with the laser off throughout.
    Plan dryRun() const;
    bool isPowered() const;

    // G-code, one block per pass (one block for all moves when there are no passes), each framed
    // by "M5" lines. Lines carry no line ends.
    std::vector<std::vector<std::string>> commandBlocks() const;
    std::vector<std::string> lines() const;
    // The lines, each ended by "\n": exactly the bytes of an exported file.
    std::string gcode() const;

    // Seconds to follow the moves from the first: each leg's length × 60 / its feed, rapids at
    // the machine's maxFeed.
    static double estimate(const std::vector<Move>& moves, const Machine& machine);

    // Predicted grey of a burn (255 untouched) at a pwm of maxPWM, feed in mm/min, repeated passes times.
    static std::uint8_t relativeEngravingShade(std::int64_t pwm, std::int64_t maxPWM, double feed,
        std::int64_t passes);

    bool operator==(const Plan&) const = default;
};

} // namespace laser
