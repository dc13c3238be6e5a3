#pragma once

#include "LaserCore/Model/Contour.hpp"

#include <cstddef>
#include <vector>

namespace laser {

// A run of contours filled together by the non-zero rule, as a glyph's are.
struct FilledShape {
    std::size_t end = 0; // one past its last contour
    // False only when its own contours are known not to overlap (overlapsItself() said so).
    bool overlapsItself = true;
};

// The outline of a drawing made of shapes (a lettering's glyphs), turned into contours that the
// planner's even-odd fill burns as the shapes' non-zero fill: wherever contours overlap (a glyph's
// own, as an accent drawn over its letter, or two glyphs', as a drop cap reaching into the next
// line) the overlapping shapes are replaced by the outline of their union, so the overlap burns
// once and counters stay open. Shapes that overlap nothing keep their contours exactly as they
// came, in their order; a union's contours take the place of the first shape it replaces.
//
// The shapes follow one another, the last ending at contours.size(). Open contours take no part
// in the union and stay where they are. Units are the caller's (any, y up); the union is exact to
// about a billionth of the drawing's extent.
std::vector<Contour> nonZeroUnion(std::vector<Contour> contours, const std::vector<FilledShape>& shapes);

// Whether the closed contours of one shape overlap, so that their non-zero fill differs from
// their even-odd fill. Told by areas, with the shape turned anticlockwise outside: a contour
// crossing itself into a loop wound the other way counts as overlapping too, which costs only a
// union that burns the same.
bool overlapsItself(const std::vector<Contour>& contours);

} // namespace laser
