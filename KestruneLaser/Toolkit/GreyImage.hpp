#pragma once

#include "LaserCore/Model/Raster.hpp"

#include <QImage>

#include <cstddef>

namespace kestrune {

// The grey image of a raster for display (bed canvas, inspector thumbnails, tracing sheet):
// columns × rows, 8-bit grey, row 0 at the top. Rasters are up to 4 MiB each and are drawn on
// every frame, so images are cached by the identity of the raster's pixel buffer (copies of a
// raster share it) and built once per buffer. An image stays cached only while some raster still
// holds its buffer (every edit of a layer makes a new engraving preview, and the old one's image
// must go with it), and the cache as a whole within cacheBudgetBytes.
//
// Main thread only.
class GreyImage {
public:
    // A null image when the raster is not valid (sides 1…2048, one byte per pixel).
    static QImage image(const laser::Raster& raster);

    // The uncached conversion.
    static QImage make(const laser::Raster& raster);

    // The number of cached images; the cache drops the least recently used beyond the budget.
    static std::size_t cachedCount();
    static void clearCache();
    // Drops the images whose buffers no raster holds any more; image() does so too. For a view
    // that shows no raster now, so that what it showed before goes all the same.
    static void dropUnused();
    static constexpr std::size_t cacheBudgetBytes = 192u << 20;
};

} // namespace kestrune
