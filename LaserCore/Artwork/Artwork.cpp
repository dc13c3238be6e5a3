/*
 * Checks outside contours against the point and coordinate limits, finds their bounding box, and
 * rescales every point into the unit square of a new line layer. The layer's millimetre box
 * carries the aspect ratio.
 */
#include "LaserCore/Artwork/Artwork.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace laser {

namespace {
constexpr const char* noContoursMessage = "В файле нет поддерживаемых контуров или превышен лимит геометрии";
constexpr const char* zeroSizeMessage = "Контуры имеют нулевой размер";
constexpr double minimumSide = 0.001; // mm
} // namespace

Layer Artwork::normalized(const std::vector<Contour>& contours, std::string name, double size)
{
    // The running total covers all contours, so the limit holds for the whole drawing and not for
    // each contour.
    std::size_t count = 0;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const Contour& contour : contours) {
        count += contour.points.size();
        // The check runs before a contour's points are read, so an oversized input is refused
        // without scanning it.
        if (count > maxNormalizedPoints)
            throw LaserError::invalid(noContoursMessage);
        for (const Point& p : contour.points) {
            // Written so that NaN fails too.
            if (!(std::abs(p.x) <= maxNormalizedCoordinate && std::abs(p.y) <= maxNormalizedCoordinate))
                throw LaserError::invalid(noContoursMessage);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    // Reached when there are no contours or only empty ones.
    if (count == 0)
        throw LaserError::invalid(noContoursMessage);

    const double extentX = maxX - minX;
    const double extentY = maxY - minY;
    const double extent = std::max(extentX, extentY);
    // The extent is zero when every point coincides. A straight horizontal or vertical line still
    // passes, because one axis has extent.
    if (!(extent > 0))
        throw LaserError::invalid(zeroSizeMessage);

    std::vector<Contour> unit;
    unit.reserve(contours.size());
    for (const Contour& contour : contours) {
        Contour scaled{{}, contour.closed};
        scaled.points.reserve(contour.points.size());
        // An axis with zero extent maps to 0, so a horizontal line lies along y = 0 of the unit
        // square.
        for (const Point& p : contour.points)
            scaled.points.push_back({extentX > 0 ? (p.x - minX) / extentX : 0,
                extentY > 0 ? (p.y - minY) / extentY : 0});
        unit.push_back(std::move(scaled));
    }
    // With extents 20 × 10 and size 50, the box is 50 × 25 mm. A flat axis gets minimumSide, not
    // zero.
    return Layer(std::move(name), std::max(extentX * size / extent, minimumSide),
        std::max(extentY * size / extent, minimumSide), std::move(unit));
}

} // namespace laser
