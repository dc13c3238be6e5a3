#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/Path.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace laser;

TEST(FlattenTest, SubpathsAndCurves)
{
    Path lone;
    lone.moveTo({1, 1});
    EXPECT_TRUE(flatten(lone).empty());

    Path closedSegment;
    closedSegment.moveTo({0, 0});
    closedSegment.lineTo({2, 0});
    closedSegment.close();
    EXPECT_EQ(flatten(closedSegment), (std::vector<Contour>{{{{0, 0}, {2, 0}}, true}}));

    Path curve;
    curve.moveTo({0, 0});
    curve.cubicTo({0, 1}, {3, 1}, {3, 0});
    const std::vector<Contour> cubic = flatten(curve);
    ASSERT_EQ(cubic.size(), 1u);
    ASSERT_EQ(cubic[0].points.size(), 33u);
    EXPECT_EQ(cubic[0].points.back(), (Point{3, 0}));
    EXPECT_FALSE(cubic[0].closed);
    EXPECT_DOUBLE_EQ(cubic[0].points[16].x, 1.5);
    EXPECT_DOUBLE_EQ(cubic[0].points[16].y, 0.75);

    Path quadratic;
    quadratic.moveTo({0, 0});
    quadratic.quadTo({1, 2}, {2, 0});
    const std::vector<Contour> quad = flatten(quadratic);
    ASSERT_EQ(quad[0].points.size(), 33u);
    EXPECT_DOUBLE_EQ(quad[0].points[16].y, 1);
}

TEST(FlattenTest, LineAfterCloseStartsAtTheSubpathStart)
{
    Path path;
    path.moveTo({0, 0});
    path.lineTo({1, 0});
    path.lineTo({1, 1});
    path.close();
    path.lineTo({5, 5});
    path.moveTo({9, 9});
    path.close();
    const std::vector<Contour> contours = flatten(path);
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_TRUE(contours[0].closed);
    EXPECT_EQ(contours[1], (Contour{{{0, 0}, {5, 5}}, false}));
}

namespace {

double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// The farthest that 1000 samples of the curve (given by its point at t) lie from the polyline.
template <class Curve>
double farthestFrom(const std::vector<Point>& polyline, Curve at)
{
    double farthest = 0;
    for (int i = 0; i <= 1000; ++i) {
        double nearest = INFINITY;
        for (std::size_t k = 0; k + 1 < polyline.size(); ++k)
            nearest = std::min(nearest, distanceToSegment(at(i / 1000.0), polyline[k], polyline[k + 1]));
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

} // namespace

TEST(FlattenTest, ToleranceBoundsEveryChord)
{
    // A quarter circle of radius 100 as one cubic, a tight S-bend, and a quadratic arch.
    const double k = 0.5522847498 * 100;
    const struct {
        Point p0, c1, c2, p;
    } cubics[] = {
        {{100, 0}, {100, k}, {k, 100}, {0, 100}},
        {{0, 0}, {50, 40}, {-10, 40}, {40, 0}},
    };
    for (const auto& c : cubics) {
        const auto at = [&](double t) {
            const double u = 1 - t;
            return Point{u * u * u * c.p0.x + 3 * u * u * t * c.c1.x + 3 * u * t * t * c.c2.x + t * t * t * c.p.x,
                u * u * u * c.p0.y + 3 * u * u * t * c.c1.y + 3 * u * t * t * c.c2.y + t * t * t * c.p.y};
        };
        Path path;
        path.moveTo(c.p0);
        path.cubicTo(c.c1, c.c2, c.p);
        std::size_t previous = 0;
        for (const double tolerance : {1.0, 0.1, 0.01, 0.001}) {
            const auto contours = flatten(path, tolerance, 100'000);
            ASSERT_TRUE(contours);
            ASSERT_EQ(contours->size(), 1u);
            const std::vector<Point>& points = (*contours)[0].points;
            EXPECT_EQ(points.front(), c.p0);
            EXPECT_EQ(points.back(), c.p);
            EXPECT_LE(farthestFrom(points, at), tolerance) << tolerance;
            EXPECT_GT(points.size(), previous) << "a finer tolerance takes more points";
            previous = points.size();
        }
    }

    Path arch;
    arch.moveTo({0, 0});
    arch.quadTo({10, 20}, {20, 0});
    const auto quadratic = flatten(arch, 0.05, 100'000);
    ASSERT_TRUE(quadratic);
    EXPECT_LE(farthestFrom((*quadratic)[0].points, [](double t) { return Point{20 * t, 40 * t * (1 - t)}; }), 0.05);
    EXPECT_LT((*quadratic)[0].points.size(), 33u);
}

TEST(FlattenTest, StraightCurvesAreOneChord)
{
    // Control points on the chord, even bunched at one end as converted fonts often have them.
    Path path;
    path.moveTo({0, 0});
    path.cubicTo({0, 0}, {1, 0}, {10, 0});
    path.quadTo({10, 0}, {10, 5});
    path.close();
    const auto contours = flatten(path, 1e-6, 100'000);
    ASSERT_TRUE(contours);
    EXPECT_EQ(*contours, (std::vector<Contour>{{{{0, 0}, {10, 0}, {10, 5}}, true}}));
}

TEST(FlattenTest, ToleranceFlatteningStopsPastThePointBudget)
{
    // Two closed triangles of three points each, and a lone move that adds nothing.
    Path path;
    for (const double x : {0.0, 10.0}) {
        path.moveTo({x, 0});
        path.lineTo({x + 1, 0});
        path.lineTo({x, 1});
        path.close();
    }
    path.moveTo({50, 50});
    EXPECT_TRUE(flatten(path, 0.1, 6));
    EXPECT_FALSE(flatten(path, 0.1, 5));

    // A curve whose control points make no sense is still cut into at most 256 pieces.
    Path wild;
    wild.moveTo({0, 0});
    wild.cubicTo({0, 1e12}, {1, -1e12}, {1, 0});
    const auto pieces = flatten(wild, 1e-9, 100'000);
    ASSERT_TRUE(pieces);
    EXPECT_EQ((*pieces)[0].points.size(), 257u);
}

TEST(NormalizedTest, SizesAndAxes)
{
    const Layer segment = Artwork::normalized({{{{0, 0}, {10, 0}}, false}}, "seg", 50);
    EXPECT_EQ(segment.width, 50);
    EXPECT_EQ(segment.height, 0.001);
    EXPECT_EQ(segment.contours[0].points, (std::vector<Point>{{0, 0}, {1, 0}}));
    EXPECT_EQ(segment.name, "seg");
    EXPECT_EQ(segment.operation, Operation::line);

    const Layer box = Artwork::normalized({{{{-5, 2}, {15, 12}}, true}}, "box", 50);
    EXPECT_EQ(box.width, 50);
    EXPECT_EQ(box.height, 25);
    EXPECT_EQ(box.contours[0], (Contour{{{0, 0}, {1, 1}}, true}));
}

TEST(NormalizedTest, Refusals)
{
    const std::string noContours = "В файле нет поддерживаемых контуров или превышен лимит геометрии";
    auto message = [](const std::vector<Contour>& contours) {
        try {
            Artwork::normalized(contours, "x", 50);
        } catch (const LaserError& error) {
            return error.errorDescription();
        }
        return std::string("accepted");
    };
    Contour many{std::vector<Point>(100'000), false};
    many.points.back() = {1, 1};
    EXPECT_EQ(message({many}), "accepted");
    many.points.push_back({2, 2});
    EXPECT_EQ(message({many}), noContours);
    EXPECT_EQ(message({}), noContours);
    EXPECT_EQ(message({{{{0, 0}, {1e9 + 1, 0}}, false}}), noContours);
    EXPECT_EQ(message({{{{0, 0}, {NAN, 0}}, false}}), noContours);
    EXPECT_EQ(message({{{{3, 3}, {3, 3}}, false}}), "Контуры имеют нулевой размер");
}
