#pragma once

#include "LaserCore/Artwork/AffineTransform.hpp"
#include "LaserCore/Model/Contour.hpp"
#include "LaserCore/Model/Point.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace laser {

// A vector outline as a sequence of elements: move, line, quadratic, cubic and close.
class Path {
public:
    enum class Kind { move, line, quadratic, cubic, close };

    struct Element {
        Kind kind;
        Point points[3]; // move/line: [0] end; quadratic: [0] control, [1] end; cubic: [0], [1] controls, [2] end

        bool operator==(const Element&) const = default;
    };

    void moveTo(Point p) { elements_.push_back({Kind::move, {p, {}, {}}}); }
    void lineTo(Point p) { elements_.push_back({Kind::line, {p, {}, {}}}); }
    void quadTo(Point control, Point end) { elements_.push_back({Kind::quadratic, {control, end, {}}}); }
    void cubicTo(Point control1, Point control2, Point end) { elements_.push_back({Kind::cubic, {control1, control2, end}}); }
    void close() { elements_.push_back({Kind::close, {}}); }

    // Appends other's elements with every point mapped through transform.
    void append(const Path& other, const AffineTransform& transform);

    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }

    bool operator==(const Path&) const = default;

private:
    std::vector<Element> elements_;
};

// Cuts a path into polylines in its own coordinates; every curve becomes 32 points.
// Lone moves vanish; every contour returned has at least two points.
std::vector<Contour> flatten(const Path& path);

// The same, but each curve is halved until every chord lies within tolerance (in the path's
// units) of its piece of the curve, into at most 256 pieces. Nothing once the contours would
// hold more than maxPoints points.
std::optional<std::vector<Contour>> flatten(const Path& path, double tolerance, std::size_t maxPoints);

} // namespace laser
