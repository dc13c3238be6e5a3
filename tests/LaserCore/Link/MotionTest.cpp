/*
 * Tests two small enums. JobAnchor has raw values 0 to 8 in allCases order, titles, and a point on
 * a box given by its corners. JogDirection has offsets of a given length, arrows and titles.
 */
#include "LaserCore/Model/JobAnchor.hpp"
#include "LaserCore/Link/JogDirection.hpp"

#include <gtest/gtest.h>

using namespace laser;

TEST(JobAnchorTest, RawValuesAndTitles)
{
    // Raw values outside 0 to 8 give no anchor.
    EXPECT_FALSE(JobAnchor::fromRawValue(9));
    EXPECT_FALSE(JobAnchor::fromRawValue(-1));
    EXPECT_EQ(JobAnchor::fromRawValue(4), JobAnchor::center);
    EXPECT_EQ(JobAnchor(JobAnchor::topRight).title(), "Правый верхний угол");
    for (std::int64_t raw = 0; raw < 9; ++raw)
        EXPECT_EQ(JobAnchor::allCases[static_cast<std::size_t>(raw)].rawValue(), raw);
}

TEST(JobAnchorTest, PointOfABox)
{
    const Point min{10, 20};
    const Point max{30, 60};
    EXPECT_EQ(JobAnchor(JobAnchor::bottomLeft).point(min, max), min);
    EXPECT_EQ(JobAnchor(JobAnchor::topRight).point(min, max), max);
    EXPECT_EQ(JobAnchor(JobAnchor::bottomRight).point(min, max), (Point{30, 20}));
    EXPECT_EQ(JobAnchor(JobAnchor::left).point(min, max), (Point{10, 40}));
    EXPECT_EQ(JobAnchor(JobAnchor::top).point(min, max), (Point{20, 60}));
    // With min and max swapped the result is still the midpoint 20, 40, so the centre does not
    // depend on argument order.
    EXPECT_EQ(JobAnchor(JobAnchor::center).point(max, min), (Point{20, 40}));
    // A box of zero size maps every anchor to its single point.
    for (JobAnchor anchor : JobAnchor::allCases)
        EXPECT_EQ(anchor.point(min, min), min);
}

TEST(JogDirectionTest, OffsetsArrowsAndTitles)
{
    EXPECT_EQ(JogDirection(JogDirection::north).offset(10), (Point{0, 10}));
    const Point diagonal = JogDirection(JogDirection::southwest).offset(10);
    // A diagonal is scaled to the given length: 10 times 1/√2 is 7.0710678… on each axis.
    EXPECT_DOUBLE_EQ(diagonal.x, -7.0710678118654755);
    EXPECT_DOUBLE_EQ(diagonal.y, -7.0710678118654755);
    EXPECT_EQ(JogDirection(JogDirection::east).offset(0), (Point{0, 0}));
    EXPECT_EQ(JogDirection::allCases.front(), JogDirection::northwest);
    EXPECT_EQ(JogDirection::allCases.back(), JogDirection::southeast);
    EXPECT_EQ(JogDirection(JogDirection::west).title(), "Влево (\u2212X)");
    EXPECT_EQ(JogDirection(JogDirection::northwest).arrow(), "\u2196");
}
