/*
 * Checks DesignShape's catalogue and the layers it builds: titles, frame flags, raw-value lookup,
 * and for each shape the outline's point count, start point, bounds and symmetry. Outlines live in
 * the unit square; shapes drawn around its centre (0.5, 0.5) are also checked for winding, lobe
 * count and radius range with the local helpers. The second contours of the cartouche and oval are
 * checked as scaled copies of their first, and the leaf's as an open segment.
 */
#include "LaserCore/Artwork/DesignShape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

using namespace laser;

namespace {

// Distance from the centre of the unit square; for example (0.5, 1.0) gives 0.5.
double radius(Point p) { return std::hypot(p.x - 0.5, p.y - 0.5); }

// Positive when the points run counter-clockwise.
double signedArea(const std::vector<Point>& points)
{
    // Shoelace sum over each edge, wrapping from the last point to the first; the square
    // (0,0),(1,0),(1,1),(0,1) sums to 2, giving area 1.
    double twice = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// Local maxima of the distance from the centre, around the closed outline.
int lobes(const std::vector<Point>& points)
{
    int count = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double r = radius(points[i]);
        // A lobe tip is strictly farther than the previous point and not nearer than the next,
        // with 1e-12 slack; a flat top of two equal points counts once, on its first point.
        if (r > radius(points[(i + n - 1) % n]) + 1e-12 && r >= radius(points[(i + 1) % n]) - 1e-12)
            ++count;
    }
    return count;
}

bool mirrorSymmetric(const std::vector<Point>& points)
{
    // Each point needs a partner mirrored across x = 0.5 within 1e-9; every pair is compared, so
    // the cost grows with the square of the point count.
    return std::all_of(points.begin(), points.end(), [&](Point p) {
        return std::any_of(points.begin(), points.end(),
            [&](Point q) { return std::abs(q.x - (1 - p.x)) < 1e-9 && std::abs(q.y - p.y) < 1e-9; });
    });
}

} // namespace

TEST(DesignShapeTest, CatalogueAndTitles)
{
    std::vector<std::string_view> titles;
    for (DesignShape shape : DesignShape::allCases)
        titles.push_back(shape.rawValue());
    EXPECT_EQ(titles, (std::vector<std::string_view>{
                          "Картуш", "Щит", "Волнистая рамка", "Овальная рамка", "Розетка", "Лист", "Звезда"}));
    // Exactly four of the seven shapes are frames.
    EXPECT_EQ(std::count_if(DesignShape::allCases.begin(), DesignShape::allCases.end(),
                  [](DesignShape shape) { return shape.isFrame(); }),
        4);
    EXPECT_TRUE(DesignShape(DesignShape::oval).isFrame());
    EXPECT_FALSE(DesignShape(DesignShape::rosette).isFrame());

    EXPECT_EQ(DesignShape::fromRawValue("Волнистая рамка"), DesignShape::scalloped);
    EXPECT_EQ(DesignShape::fromRawValue("Овальная рамка"), DesignShape::oval);
    // Lookup needs the exact title: partial or differently cased text gives nullopt.
    EXPECT_EQ(DesignShape::fromRawValue("рамка"), std::nullopt);
    EXPECT_EQ(DesignShape::fromRawValue("картуш"), std::nullopt);

    // Seven entries after hashing means all cases are distinct under the hash and equality.
    const std::unordered_set<DesignShape> set(DesignShape::allCases.begin(), DesignShape::allCases.end());
    EXPECT_EQ(set.size(), 7u);
}

TEST(DesignShapeTest, OutlinesOfEveryShape)
{
    const struct {
        DesignShape shape;
        std::size_t points;
        std::size_t contours;
        Point first;
        bool symmetric; // about the vertical middle line
        int lobes; // for the shapes drawn around the centre, else 0
        double minRadius;
        double maxRadius;
    } cases[] = {
        {DesignShape::cartouche, 16, 2, {0.16, 0}, true, 0, 0, 0},
        {DesignShape::shield, 12, 1, {0.5, 0}, true, 0, 0, 0},
        {DesignShape::scalloped, 192, 1, {0.5, 1.0}, true, 12, 0.40, 0.50},
        {DesignShape::oval, 128, 2, {0.5, 1.0}, true, 0, 0.5, 0.5},
        {DesignShape::rosette, 120, 1, {0.5, 0.99}, true, 6, 0.19, 0.49},
        {DesignShape::leaf, 6, 2, {0.04, 0.06}, false, 0, 0, 0},
        {DesignShape::star, 10, 1, {0.5, 0.99}, true, 5, 0.21, 0.49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shape.rawValue()));
        const Layer layer = c.shape.layer();
        EXPECT_EQ(layer.name, c.shape.rawValue());
        // Frames get a 60 by 42 layer and other shapes 10 by 10, each placed at (5, 5).
        EXPECT_EQ(layer.width, c.shape.isFrame() ? 60 : 10);
        EXPECT_EQ(layer.height, c.shape.isFrame() ? 42 : 10);
        EXPECT_EQ(layer.operation, Operation::line);
        EXPECT_EQ(layer.position, (Point{5, 5}));
        EXPECT_FALSE(layer.lettering || layer.raster || layer.identificationCode);

        ASSERT_EQ(layer.contours.size(), c.contours);
        // Only the first contour is measured here; the second ones are checked in SecondContours.
        const std::vector<Point>& outline = layer.contours[0].points;
        EXPECT_TRUE(layer.contours[0].closed);
        ASSERT_EQ(outline.size(), c.points);
        EXPECT_NEAR(outline[0].x, c.first.x, 1e-15);
        EXPECT_NEAR(outline[0].y, c.first.y, 1e-15);
        EXPECT_TRUE(std::all_of(outline.begin(), outline.end(),
            [](Point p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; }));
        EXPECT_EQ(mirrorSymmetric(outline), c.symmetric);

        // Only rows with maxRadius set, the shapes drawn around the centre, are checked for
        // winding, lobes and radius range; the oval, for example, has radius 0.5 everywhere and no
        // lobes.
        if (c.maxRadius > 0) {
            EXPECT_GT(signedArea(outline), 0); // counter-clockwise
            EXPECT_EQ(lobes(outline), c.lobes);
            double low = 1, high = 0;
            for (Point p : outline) {
                low = std::min(low, radius(p));
                high = std::max(high, radius(p));
            }
            EXPECT_NEAR(low, c.minRadius, 1e-12);
            EXPECT_NEAR(high, c.maxRadius, 1e-12);
        }
    }
}

TEST(DesignShapeTest, SecondContours)
{
    // The inner contour maps the outer through x' = 0.84x + 0.08 and y' = 0.8y + 0.1, so outer
    // bounds of 0 and 1 become 0.08 to 0.92 across and 0.1 to 0.9 up.
    for (DesignShape shape : {DesignShape::cartouche, DesignShape::oval}) {
        const Layer layer = shape.layer();
        const Contour& outer = layer.contours[0];
        const Contour& inner = layer.contours[1];
        EXPECT_TRUE(inner.closed);
        ASSERT_EQ(inner.points.size(), outer.points.size());
        for (std::size_t i = 0; i < inner.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(inner.points[i].x, 0.84 * outer.points[i].x + 0.08);
            EXPECT_DOUBLE_EQ(inner.points[i].y, 0.8 * outer.points[i].y + 0.1);
        }
        const auto [left, right] = std::minmax_element(inner.points.begin(), inner.points.end(),
            [](Point a, Point b) { return a.x < b.x; });
        const auto [bottom, top] = std::minmax_element(inner.points.begin(), inner.points.end(),
            [](Point a, Point b) { return a.y < b.y; });
        // These bounds hold only if the outer contour reaches all four sides of the unit square.
        EXPECT_NEAR(left->x, 0.08, 1e-12);
        EXPECT_NEAR(right->x, 0.92, 1e-12);
        EXPECT_NEAR(bottom->y, 0.1, 1e-12);
        EXPECT_NEAR(top->y, 0.9, 1e-12);
    }
    // The leaf's second contour is a single open two-point segment.
    EXPECT_EQ(DesignShape(DesignShape::leaf).layer().contours[1], (Contour{{{0.1, 0.12}, {0.78, 0.79}}, false}));
}
