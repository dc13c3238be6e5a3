#pragma once

#include "LaserCore/Model/Point.hpp"

namespace laser {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty (the column-vector convention of SVG and PostScript).
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    static AffineTransform rotation(double radians);
    // x' = x + tan(angle)·y, and y' = tan(angle)·x + y.
    static AffineTransform skewX(double radians);
    static AffineTransform skewY(double radians);

    // The transform that applies this one first, then other.
    AffineTransform then(const AffineTransform& other) const;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    bool operator==(const AffineTransform&) const = default;
};

} // namespace laser
