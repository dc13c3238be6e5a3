#include "LaserCore/Artwork/Path.hpp"

#include <algorithm>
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

// Whether a Bézier curve with these inner control points strays farther than the tolerance from
// its chord p0–p (tolerance2: the tolerance squared). The curve lies in the hull of its control
// points, so no farther than the farthest of them. When they all project onto the chord itself,
// so does the curve, and its distance from the chord is |Σ bᵢ(t) dᵢ| over the inner points'
// distances dᵢ, at most weight × max |dᵢ| (weight: the largest sum of the inner Bernstein
// weights, 1/2 for a quadratic, 3/4 for a cubic). Every distance is compared squared, and the
// distance from the chord's line as a cross product against the chord's squared length, so
// the usual test takes neither square roots nor divisions. A NaN anywhere strays nowhere.
template <std::size_t inner>
bool strays(Point p0, const Point (&controls)[inner], Point p, double weight, double tolerance2)
{
    const double cx = p.x - p0.x;
    const double cy = p.y - p0.y;
    const double chord2 = cx * cx + cy * cy;
    bool onChord = chord2 > 0;
    double cross2 = 0;
    for (const Point c : controls) {
        const double dx = c.x - p0.x;
        const double dy = c.y - p0.y;
        const double along = dx * cx + dy * cy; // chord2 × where the point projects on the chord
        onChord = onChord && along >= 0 && along <= chord2;
        const double cross = dx * cy - dy * cx; // chord length × distance from the chord's line
        cross2 = std::max(cross2, cross * cross);
    }
    if (onChord)
        return weight * weight * cross2 > tolerance2 * chord2;
    double hull2 = 0;
    for (const Point c : controls) {
        const double dx = c.x - p0.x;
        const double dy = c.y - p0.y;
        const double t = chord2 > 0 ? std::clamp((dx * cx + dy * cy) / chord2, 0.0, 1.0) : 0;
        const double ex = dx - t * cx;
        const double ey = dy - t * cy;
        hull2 = std::max(hull2, ex * ex + ey * ey);
    }
    return hull2 > tolerance2;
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
                    halveQuadratic(current_, element.points[0], element.points[1]);
                else
                    stepQuadratic(current_, element.points[0], element.points[1]);
                break;
            case Path::Kind::cubic:
                beginIfEmpty();
                if (tolerance_)
                    halveCubic(current_, element.points[0], element.points[1], element.points[2]);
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

    // Halves the curve (de Casteljau) until each piece lies within the tolerance of its chord,
    // then adds the pieces' ends: points of the curve, the last one its end p exactly. The
    // pieces are taken left to right, each right half waiting on a stack while its left is cut.
    void halveQuadratic(Point p0, Point c, Point p)
    {
        struct Half {
            Point c, p;
            int depth;
        } waiting[maxHalvings];
        int waitingCount = 0;
        for (int depth = 0;;) {
            if (depth < maxHalvings && strays(p0, {c}, p, 0.5, tolerance2_)) {
                const Point a = midpoint(p0, c), b = midpoint(c, p), m = midpoint(a, b);
                waiting[waitingCount++] = {b, p, ++depth};
                c = a;
                p = m;
                continue;
            }
            add(p);
            if (waitingCount == 0)
                return;
            const Half& next = waiting[--waitingCount];
            p0 = p;
            c = next.c;
            p = next.p;
            depth = next.depth;
        }
    }

    void halveCubic(Point p0, Point c1, Point c2, Point p)
    {
        struct Half {
            Point c1, c2, p;
            int depth;
        } waiting[maxHalvings];
        int waitingCount = 0;
        for (int depth = 0;;) {
            if (depth < maxHalvings && strays(p0, {c1, c2}, p, 0.75, tolerance2_)) {
                const Point a = midpoint(p0, c1), b = midpoint(c1, c2), c = midpoint(c2, p);
                const Point ab = midpoint(a, b), bc = midpoint(b, c), m = midpoint(ab, bc);
                waiting[waitingCount++] = {bc, c, p, ++depth};
                c1 = a;
                c2 = ab;
                p = m;
                continue;
            }
            add(p);
            if (waitingCount == 0)
                return;
            const Half& next = waiting[--waitingCount];
            p0 = p;
            c1 = next.c1;
            c2 = next.c2;
            p = next.p;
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
    // Grown geometrically: a lettering appends one glyph at a time, and reserving just enough
    // each time would copy the whole path on every append.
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
