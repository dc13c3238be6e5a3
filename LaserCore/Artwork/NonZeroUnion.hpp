#pragma once

#include "LaserCore/Model/Contour.hpp"

#include <cstddef>
#include <vector>

namespace laser {

// The outline of a drawing made of shapes (a lettering's glyphs), each a run of closed contours
// filled by the non-zero rule as fonts are, turned into contours that the planner's even-odd fill
// burns the same: wherever contours overlap (a glyph's own, as an accent drawn over its letter,
// or two glyphs', as a drop cap reaching into the next line) the overlapping shapes are replaced
// by the outline of their union, so the overlap burns once and counters stay open. Shapes that
// overlap nothing keep their contours exactly as they came, in their order; the union's contours
// take the place of the first shape they replace.
//
// shapeEnds: the index one past each shape's last contour, ascending, the last one
// contours.size(). Open contours take no part in the union and are kept where they are. Units
// are the caller's (any, y up); the union is exact to about a billionth of the drawing's extent.
std::vector<Contour> nonZeroUnion(std::vector<Contour> contours, const std::vector<std::size_t>& shapeEnds);

} // namespace laser
