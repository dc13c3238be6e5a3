#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/Path.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <gtest/gtest.h>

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
