#pragma once

#include "LaserCore/Artwork/SvgAttributes.hpp"
#include "LaserCore/Model/Contour.hpp"
#include "LaserCore/Model/Layer.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace laser {

// The page of a root "svg" whose width and height carry physical units: the drawing keeps its
// real size and position on it.
struct SvgPhysicalPage {
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        bool operator==(const Rect&) const = default;
    };

    static constexpr double minSide = 0.001; // mm
    static constexpr double maxSide = 5000; // mm
    static constexpr double userUnitsPerInch = 96;
    static constexpr double millimetersPerInch = 25.4;
    // How far past the page edge a mapped coordinate may stray (rounding) before it is refused.
    static constexpr double lowestCoordinate = -0.000001;
    static constexpr double highestCoordinate = 1.000001;

    double width = 0; // mm
    double height = 0; // mm
    // In user units, flipped to the reader's y-up space: x = min-x, y = −min-y − height.
    Rect viewBox;
    bool stretch = false; // preserveAspectRatio "none"; otherwise centred and uniformly scaled

    // The page of the root's attributes, or nothing when width or height has no physical unit.
    static std::optional<SvgPhysicalPage> from(const SvgAttributes& attributes);

    // Millimetres of a length ending in "mm", "cm" or "in", or nothing.
    static std::optional<double> millimeters(std::optional<std::string_view> text);

    // A line layer of the page's size holding the contours (y-up user units) mapped onto it.
    Layer layer(const std::vector<Contour>& contours, std::string name) const;

    bool operator==(const SvgPhysicalPage&) const = default;
};

} // namespace laser
