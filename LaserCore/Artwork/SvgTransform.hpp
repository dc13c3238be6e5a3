#pragma once

#include "LaserCore/Artwork/AffineTransform.hpp"

#include <cstddef>
#include <string_view>

namespace laser {

// The "transform" attribute of the SVG subset.
struct SvgTransform {
    static constexpr std::size_t maxFunctions = 64;

    // One transform for the whole list; the empty text is the identity. The functions are
    // translate, scale, rotate (about the origin or a centre), matrix, skewX and skewY, with
    // angles in degrees. A point is mapped by the last function first, as in SVG.
    static AffineTransform parseTransform(std::string_view text);
};

} // namespace laser
