#include "LaserCore/Artwork/Path.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace laser {

namespace {

// Steps of every curve when no tolerance is given, whatever its size.
constexpr int fixedCurveSteps = 32;
// With a tolerance, a curve is halved at most this often: 2⁸ = 256 pieces.
constexpr int maxHalvings = 8;

Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// A Bézier curve by its control points, from its start to its end: a quadratic has three.
template <std::size_t points>
using Bezier = std::array<Point, points>;

// Whether the curve strays farther than the tolerance from its chord (tolerance2: the tolerance
// squared). The curve lies in the hull of its control points, so no farther than the farthest
// of them. When the inner ones all project onto the chord itself, so does the curve, and its
// distance from the chord is |Σ bᵢ(t) dᵢ| over the inner points' distances dᵢ, at most
// weight × max |dᵢ| (weight: the largest sum of the inner Bernstein weights, 1/2 for a
// quadratic, 3/4 for a cubic). Every distance is compared squared, and the distance from the
// chord's line as a cross product against the chord's squared length, so the usual test takes
// neither square roots nor divisions. A NaN anywhere strays nowhere.
template <std::size_t points>
bool strays(const Bezier<points>& curve, double weight, double tolerance2)
{
    constexpr std::size_t degree = points - 1;
    const Point p0 = curve.front();
    const double cx = curve.back().x - p0.x;
    const double cy = curve.back().y - p0.y;
    const double chord2 = cx * cx + cy * cy;
    bool onChord = chord2 > 0;
    double cross2 = 0;
    for (std::size_t i = 1; i < degree; ++i) {
        const double dx = curve[i].x - p0.x;
        const double dy = curve[i].y - p0.y;
        const double along = dx * cx + dy * cy; // chord2 × where the point projects on the chord
        onChord = onChord && along >= 0 && along <= chord2;
        const double cross = dx * cy - dy * cx; // chord length × distance from the chord's line
        cross2 = std::max(cross2, cross * cross);
    }
    if (onChord)
        return weight * weight * cross2 > tolerance2 * chord2;
    double hull2 = 0;
    for (std::size_t i = 1; i < degree; ++i) {
        const double dx = curve[i].x - p0.x;
        const double dy = curve[i].y - p0.y;
        const double t = chord2 > 0 ? std::clamp((dx * cx + dy * cy) / chord2, 0.0, 1.0) : 0;
        const double ex = dx - t * cx;
        const double ey = dy - t * cy;
        hull2 = std::max(hull2, ex * ex + ey * ey);
    }
    return hull2 > tolerance2;
}

// Splits the curve at t = 1/2 (de Casteljau) into its left and right halves.
template <std::size_t points>
void halves(Bezier<points> curve, Bezier<points>& left, Bezier<points>& right)
{
    constexpr std::size_t degree = points - 1;
    left[0] = curve[0];
    right[degree] = curve[degree];
    for (std::size_t level = 1; level <= degree; ++level) {
        for (std::size_t i = 0; i + level <= degree; ++i)
            curve[i] = midpoint(curve[i], curve[i + 1]);
        left[level] = curve[0];
        right[degree - level] = curve[degree - level];
    }
}

class Flattener {
public:
    // Without a tolerance every curve gets fixedCurveSteps steps.
    Flattener(std::optional<double> tolerance, std::size_t maxPoints)
        : tolerance_(tolerance)
        , tolerance2_(tolerance ? *tolerance * *tolerance : 0)
        , maxPoints_(maxPoints)
    {
    }

    std::optional<std::vector<Contour>> run(const Path& path)
    {
        for (const Path::Element& element : path.elements()) {
            switch (element.kind) {
            case Path::Kind::move:
                finish(false);
                current_ = start_ = element.points[0];
                building_.push_back(current_);
                break;
            case Path::Kind::line:
                beginIfEmpty();
                add(element.points[0]);
                break;
            case Path::Kind::quadratic:
                beginIfEmpty();
                if (tolerance_)
                    halve<3>({current_, element.points[0], element.points[1]}, 0.5);
                else
                    stepQuadratic(current_, element.points[0], element.points[1]);
                break;
            case Path::Kind::cubic:
                beginIfEmpty();
                if (tolerance_)
                    halve<4>({current_, element.points[0], element.points[1], element.points[2]}, 0.75);
                else
                    stepCubic(current_, element.points[0], element.points[1], element.points[2]);
                break;
            case Path::Kind::close:
                finish(true);
                current_ = start_;
                break;
            }
            // A contour of one point may still vanish; one of two or more is kept.
            if (kept_ + (building_.size() > 1 ? building_.size() : 0) > maxPoints_)
                return std::nullopt;
        }
        finish(false);
        return std::move(contours_);
    }

private:
    // Adds the points at t = i / fixedCurveSteps, i = 1 … fixedCurveSteps (the last is p exactly).
    void stepQuadratic(Point p0, Point c, Point p)
    {
        for (int i = 1; i <= fixedCurveSteps; ++i) {
            const double t = static_cast<double>(i) / fixedCurveSteps;
            const double u = 1 - t;
            add({u * u * p0.x + 2 * u * t * c.x + t * t * p.x, u * u * p0.y + 2 * u * t * c.y + t * t * p.y});
        }
    }

    void stepCubic(Point p0, Point c1, Point c2, Point p)
    {
        for (int i = 1; i <= fixedCurveSteps; ++i) {
            const double t = static_cast<double>(i) / fixedCurveSteps;
            const double u = 1 - t;
            add({u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p.x,
                u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p.y});
        }
    }

    // Halves the curve until each piece lies within the tolerance of its chord (weight: see
    // strays()), then adds the pieces' ends: points of the curve, the last one its end exactly.
    // The pieces are taken left to right, each right half waiting on a stack while its left is cut.
    template <std::size_t points>
    void halve(Bezier<points> curve, double weight)
    {
        struct Half {
            Bezier<points> curve;
            int depth;
        } waiting[maxHalvings];
        int waitingCount = 0;
        for (int depth = 0;;) {
            if (depth < maxHalvings && strays(curve, weight, tolerance2_)) {
                Half& right = waiting[waitingCount++];
                halves(curve, curve, right.curve);
                right.depth = ++depth;
                continue;
            }
            add(curve.back());
            if (waitingCount == 0)
                return;
            const Half& next = waiting[--waitingCount];
            curve = next.curve;
            depth = next.depth;
        }
    }

    void beginIfEmpty()
    {
        if (building_.empty())
            building_.push_back(current_);
    }

    void add(Point p)
    {
        building_.push_back(p);
        current_ = p;
    }

    void finish(bool closed)
    {
        if (building_.size() > 1) {
            kept_ += building_.size();
            contours_.push_back({std::move(building_), closed});
        }
        building_.clear();
    }

    std::optional<double> tolerance_;
    double tolerance2_; // the tolerance squared
    std::size_t maxPoints_;
    std::vector<Contour> contours_;
    std::size_t kept_ = 0; // points of contours_
    std::vector<Point> building_;
    Point current_;
    Point start_;
};

} // namespace

void Path::append(const Path& other, const AffineTransform& transform)
{
    // Grown geometrically: a path appended to piece by piece would otherwise be copied whole on
    // every append.
    if (const std::size_t needed = elements_.size() + other.elements_.size(); needed > elements_.capacity())
        elements_.reserve(std::max(needed, 2 * elements_.capacity()));
    for (Element element : other.elements_) {
        for (Point& point : element.points)
            point = transform.apply(point);
        elements_.push_back(element);
    }
}

std::vector<Contour> flatten(const Path& path)
{
    return *Flattener(std::nullopt, std::numeric_limits<std::size_t>::max()).run(path);
}

std::optional<std::vector<Contour>> flatten(const Path& path, double tolerance, std::size_t maxPoints)
{
    return Flattener(tolerance, maxPoints).run(path);
}

} // namespace laser
