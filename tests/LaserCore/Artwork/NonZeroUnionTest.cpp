#include "LaserCore/Artwork/NonZeroUnion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace laser;

namespace {

// A closed rectangle, anticlockwise (y up) unless drawn clockwise.
Contour box(double x0, double y0, double x1, double y1, bool clockwise = false)
{
    std::vector<Point> points{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (clockwise)
        std::reverse(points.begin(), points.end());
    return {points, true};
}

// Whether the planner's even-odd fill burns the point.
bool burns(const std::vector<Contour>& contours, Point at)
{
    bool inside = false;
    for (const Contour& contour : contours) {
        if (!contour.closed)
            continue;
        const std::vector<Point>& p = contour.points;
        for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            if ((p[i].y > at.y) != (p[j].y > at.y)
                && at.x < p[j].x + (p[i].x - p[j].x) * (at.y - p[j].y) / (p[i].y - p[j].y))
                inside = !inside;
    }
    return inside;
}

// Each shape's contours, with whether the shape is known to keep clear of itself.
struct Drawing {
    std::vector<Contour> contours;
    std::vector<FilledShape> shapes;

    Drawing& shape(std::vector<Contour> own, bool overlapsItself = true)
    {
        contours.insert(contours.end(), own.begin(), own.end());
        shapes.push_back({contours.size(), overlapsItself});
        return *this;
    }
};

} // namespace

TEST(NonZeroUnionTest, ShapesThatOverlapNothingKeepTheirContours)
{
    // Apart, nested as a counter in either habit, touching along an edge or at a corner: the
    // even-odd fill already burns these as the non-zero one does, and they come back as they were.
    for (const bool judged : {true, false}) {
        Drawing drawing;
        drawing.shape({box(0, 0, 10, 10), box(3, 3, 7, 7, true)}, judged) // an O
            .shape({box(12, 0, 22, 10, true), box(15, 3, 19, 7)}, judged) // an O drawn the other way
            .shape({box(22, 0, 30, 10)}, judged) // against the second O's edge
            .shape({box(30, 10, 40, 20)}, judged) // at its neighbour's corner
            .shape({{{{50, 0}, {60, 0}}, false}}, judged); // an open stroke
        EXPECT_EQ(nonZeroUnion(drawing.contours, drawing.shapes), drawing.contours) << judged;
    }
}

TEST(NonZeroUnionTest, OverlapsBurnOnceAndCountersStayOpen)
{
    const struct {
        std::string name;
        Drawing drawing;
        std::vector<Point> burned;
        std::vector<Point> open;
    } cases[] = {
        {"a bar across its stem", Drawing().shape({box(0, 0, 2, 10), box(-2, 4, 4, 6)}), {{1, 5}, {-1, 5}, {3, 5}},
            {{1, 11}, {3, 8}}},
        {"two letters in opposite habits", Drawing().shape({box(0, 0, 10, 10)}).shape({box(8, 0, 18, 10, true)}),
            {{9, 5}, {1, 5}, {17, 5}}, {{19, 5}}},
        {"a bowl with a bar through it, as ₽", Drawing().shape({box(0, 0, 10, 10), box(3, 3, 7, 7, true), box(-2, 4, 12, 5)}),
            {{5, 4.5}, {1, 4.5}, {11, 4.5}, {1, 1}}, {{5, 6}, {5, 3.5}, {13, 4.5}}},
        {"a contour inside one of its own direction", Drawing().shape({box(0, 0, 10, 10), box(3, 3, 7, 7)}),
            {{5, 5}, {1, 1}}, {{11, 5}}},
        {"a drop cap's tail in the next line's accent", Drawing().shape({box(0, 0, 10, 10), box(3, 3, 7, 7, true)}, false)
                .shape({box(5, -4, 9, 1)}, false),
            {{6, 0.5}, {6, -2}, {1, 1}}, {{5, 5}, {2, -2}}},
    };
    for (const auto& c : cases) {
        const std::vector<Contour> result = nonZeroUnion(c.drawing.contours, c.drawing.shapes);
        for (const Point& p : c.burned)
            EXPECT_TRUE(burns(result, p)) << c.name << " at " << p.x << ", " << p.y;
        for (const Point& p : c.open)
            EXPECT_FALSE(burns(result, p)) << c.name << " at " << p.x << ", " << p.y;
        EXPECT_TRUE(std::all_of(result.begin(), result.end(), [](const Contour& contour) { return contour.closed; }))
            << c.name;
    }
}

TEST(NonZeroUnionTest, AUnionTakesThePlaceOfItsFirstShape)
{
    const Contour first = box(0, 0, 5, 5);
    const Contour stroke{{{10, 20}, {20, 20}}, false};
    const Contour last = box(40, 0, 45, 5);
    Drawing drawing;
    drawing.shape({first}, false)
        .shape({box(10, 0, 20, 10), stroke}, false)
        .shape({box(15, 5, 25, 15)}, false)
        .shape({last}, false);
    const std::vector<Contour> result = nonZeroUnion(drawing.contours, drawing.shapes);
    // The two overlapping squares become one outline of eight corners, where the first of them
    // stood; the open stroke keeps its place after it.
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], first);
    EXPECT_EQ(result[1].points.size(), 8u);
    EXPECT_EQ(result[2], stroke);
    EXPECT_EQ(result[3], last);
    EXPECT_TRUE(burns(result, {17, 7}));
}

TEST(NonZeroUnionTest, OverlapsItselfOnlyWhereContoursOverlap)
{
    const struct {
        std::string name;
        std::vector<Contour> contours;
        bool overlaps;
    } cases[] = {
        {"a square", {box(0, 0, 10, 10)}, false},
        {"an O", {box(0, 0, 10, 10), box(3, 3, 7, 7, true)}, false},
        {"an O drawn clockwise", {box(0, 0, 10, 10, true), box(3, 3, 7, 7)}, false},
        {"two squares side by side", {box(0, 0, 10, 10), box(10, 0, 20, 10)}, false},
        {"a cross of two bars", {box(0, 4, 10, 6), box(4, 0, 6, 10)}, true},
        {"a square in a square", {box(0, 0, 10, 10), box(3, 3, 7, 7)}, true},
        {"a loop that winds twice", {{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 0}}, true}},
            true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overlapsItself(c.contours), c.overlaps) << c.name;
}
