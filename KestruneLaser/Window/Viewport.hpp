#pragma once

#include "LaserCore/Model/Point.hpp"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>

namespace kestrune {

// Bed millimetres (y up) to canvas points (y down): `area` centred in a canvas of `size`, with a
// margin of 28 points on each side. An area under 1 mm on a side is fitted as if it were 1 mm.
struct Viewport {
    static constexpr double margin = 28; // points on each side
    static constexpr double minimumScale = 0.01; // points per mm

    QRectF area; // mm, y up: x/y are the minimum corner
    QSizeF size; // points
    double scale = 1; // points per mm

    Viewport() = default;
    Viewport(QRectF area, QSizeF size)
        : area(area), size(size),
          scale(std::max(std::min((size.width() - 2 * margin) / std::max(area.width(), 1.0),
                             (size.height() - 2 * margin) / std::max(area.height(), 1.0)),
              minimumScale))
    {
    }

    QPointF map(double x, double y) const
    {
        return {size.width() / 2 + (x - area.center().x()) * scale, size.height() / 2 - (y - area.center().y()) * scale};
    }
    QPointF map(laser::Point point) const { return map(point.x, point.y); }
    // A bed rectangle (minimum corner, size in mm) on the canvas.
    QRectF map(const QRectF& rect) const
    {
        return {map(rect.left(), rect.top() + rect.height()), QSizeF(rect.width() * scale, rect.height() * scale)};
    }
};

} // namespace kestrune
