/*
 * Checks the Layer value type, its two ready-made shapes and the mapping of points onto its box,
 * plus the Operation catalogue and LaserError messages. Layers compare by every field, including
 * an id drawn fresh on construction. Contours are held in unit coordinates and placed onto the
 * layer's box on demand.
 */
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Operation.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace laser;

TEST(LayerTest, InitialiserPicksOperationFromRasterAndDrawsFreshIds)
{
    const Layer plain("a", 10, 20, {});
    // The raster argument alone decides the starting operation: dither with a raster, line without
    // one.
    const Layer picture("a", 10, 20, {}, Raster{1, 1, {0}});
    EXPECT_EQ(plain.operation, Operation::line);
    EXPECT_EQ(picture.operation, Operation::dither);
    EXPECT_EQ(plain.position, (Point{5, 5}));
    EXPECT_EQ(plain.feed, 800);
    EXPECT_EQ(plain.power, 10);
    EXPECT_EQ(plain.passes, 1);
    EXPECT_EQ(plain.interval, 0.2);
    EXPECT_EQ(plain.threshold, 128);

    // Same arguments but a new id, so the two layers differ until the id is copied.
    Layer twin("a", 10, 20, {});
    EXPECT_NE(plain, twin);
    twin.id = plain.id;
    EXPECT_EQ(plain, twin);
    twin.invert = true;
    EXPECT_NE(plain, twin);
}

TEST(LayerTest, ReadyMadeRectangleAndEllipse)
{
    const Layer rectangle = Layer::rectangle();
    EXPECT_EQ(rectangle.name, "Прямоугольник");
    EXPECT_EQ(rectangle.width, 30);
    EXPECT_EQ(rectangle.height, 20);
    ASSERT_EQ(rectangle.contours.size(), 1u);
    EXPECT_EQ(rectangle.contours[0], (Contour{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true}));

    const Layer ellipse = Layer::ellipse();
    EXPECT_EQ(ellipse.name, "Эллипс");
    EXPECT_EQ(ellipse.width, 25);
    ASSERT_EQ(ellipse.contours.size(), 1u);
    const Contour& circle = ellipse.contours[0];
    EXPECT_TRUE(circle.closed);
    ASSERT_EQ(circle.points.size(), 128u);
    // The ellipse starts at angle zero, on the right edge of the unit square.
    EXPECT_EQ(circle.points.front(), (Point{1, 0.5}));
    EXPECT_GT(circle.points[1].y, 0.5); // counter-clockwise
    for (const Point& p : circle.points) {
        EXPECT_NEAR(p.distance({0.5, 0.5}), 0.5, 1e-12);
        EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1);
    }
}

TEST(LayerTest, PlacedMapsNormalisedPointsOntoTheBox)
{
    Layer layer = Layer::rectangle();
    layer.position = {10, 20};
    EXPECT_EQ(layer.placed({0, 0}), (Point{10, 20}));
    // (1, 0.5) scaled by the 30 × 20 box is (30, 10), and the position shifts it to (40, 30).
    EXPECT_EQ(layer.placed({1, 0.5}), (Point{40, 30}));
}

TEST(LayerTest, DistanceDoesNotOverflow)
{
    EXPECT_EQ((Point{0, 0}).distance({3, 4}), 5);
    // The differences reach 2e300, whose square overflows a double, so a finite result shows the
    // distance is not computed by squaring them directly.
    EXPECT_TRUE(std::isfinite((Point{-1e300, 0}).distance({1e300, 1e300})));
}

TEST(OperationTest, RawValuesTitlesAndRasterFlag)
{
    EXPECT_EQ(Operation::fromRawValue("atkinson"), Operation::atkinson);
    // fromRawValue is case-sensitive and accepts no aliases.
    EXPECT_FALSE(Operation::fromRawValue("Line"));
    EXPECT_FALSE(Operation::fromRawValue("floyd"));
    EXPECT_EQ(Operation(Operation::dither).title(), "Floyd\u2013Steinberg");
    EXPECT_EQ(Operation(Operation::bayer).title(), "Bayer 4\u00D74");
    EXPECT_EQ(Operation(Operation::grayscale).title(), "Полутона");
    for (Operation operation : Operation::allCases) {
        EXPECT_EQ(Operation::fromRawValue(operation.rawValue()), operation);
        EXPECT_EQ(operation.isRaster(), operation != Operation::line && operation != Operation::fill);
    }
    EXPECT_EQ(Operation::allCases.front(), Operation::line);
    EXPECT_EQ(Operation::allCases.back(), Operation::bayer);
}

TEST(LaserErrorTest, Messages)
{
    EXPECT_STREQ(LaserError::limit().what(), "Превышен допустимый размер файла или объём траекторий");
    // invalid keeps the given text as it is, even when it is empty.
    EXPECT_EQ(LaserError::invalid("").errorDescription(), "");
    EXPECT_EQ(LaserError::invalid("Нет слоёв").kind(), LaserError::Kind::invalid);
}
