#pragma once

#include "LaserCore/Model/Contour.hpp"
#include "LaserCore/Model/Lettering.hpp"
#include "LaserCore/Model/Operation.hpp"
#include "LaserCore/Model/Point.hpp"
#include "LaserCore/Model/Raster.hpp"
#include "LaserCore/Model/ReliefOptions.hpp"
#include "LaserCore/Base/Range.hpp"
#include "LaserCore/Base/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace laser {

// One engraving layer: an axis-aligned box on the bed (mm) with contours normalised to it
// and/or a raster stretched over it, plus its own laser settings. The ranges of the settings
// are the planner's to enforce.
struct Layer {
    // The settings the planner accepts.
    static constexpr double minSide = 0.001; // mm, width and height
    static constexpr Range<double> powerRange{0, 100}; // percent
    static constexpr Range<std::int64_t> passesRange{1, 25};
    static constexpr Range<double> intervalRange{0.025, 20}; // mm

    Uuid id = Uuid::random();
    std::string name;
    bool enabled = true;
    Point position{5, 5}; // lower-left corner of the box, mm
    double width = 0; // mm
    double height = 0; // mm
    std::vector<Contour> contours;
    std::optional<Raster> raster;
    std::optional<Lettering> lettering;
    std::optional<std::string> identificationCode;
    std::optional<ReliefOptions> relief;
    std::optional<Raster> depth;
    std::optional<Raster> mask;
    Operation operation = Operation::line;
    double feed = 800; // mm/min
    double power = 10; // percent of the machine's maxPWM
    std::int64_t passes = 1;
    double interval = 0.2; // mm
    double threshold = 128; // grey level 0…255
    double brightness = 0; // grey levels
    double contrast = 1; // factor around 127.5
    bool invert = false;

    Layer() = default;
    // A new layer with a fresh id; the operation is dither with a raster, line without.
    Layer(std::string name, double width, double height, std::vector<Contour> contours,
        std::optional<Raster> raster = std::nullopt);

    static Layer rectangle();
    static Layer ellipse();

    // The bed point (mm) of a normalised contour point.
    Point placed(Point normalised) const;

    bool operator==(const Layer&) const = default;
};

} // namespace laser
