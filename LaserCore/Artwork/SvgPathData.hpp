#pragma once

#include "LaserCore/Artwork/Path.hpp"

#include <string_view>

namespace laser {

// The "d" attribute of the SVG subset: M, L, H, V, C, S, Q, T and Z in absolute (upper-case)
// and relative (lower-case) forms, with implicit repetition. Arcs are refused.
struct SvgPathData {
    // Bound on the flattened size of one path: a curve counts 32 points, any other command 1.
    static constexpr int maxComplexity = 99'999;

    // Appends the geometry of the text to path in user units, without any transform.
    static void addPath(std::string_view text, Path& path);
};

} // namespace laser
