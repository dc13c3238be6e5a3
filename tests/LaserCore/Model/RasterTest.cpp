#include "LaserCore/Model/Raster.hpp"

#include <gtest/gtest.h>

using laser::Raster;

TEST(RasterTest, ValidChecksRangesBeforeTheByteCount)
{
    struct Case {
        std::int64_t columns;
        std::int64_t rows;
        std::size_t bytes;
        bool valid;
    };
    const Case cases[] = {
        {2048, 2048, 4'194'304, true},
        {1, 1, 1, true},
        {2049, 1, 2049, false},
        {1, 0, 0, false},
        {0, 0, 0, false},
        {3, 2, 5, false},
        {3, 2, 7, false},
        {-2, -3, 6, false},
        // The product of these wraps to 0 in 64 bits; the range test must refuse it first.
        {std::int64_t{1} << 32, std::int64_t{1} << 32, 0, false},
    };
    for (const Case& c : cases) {
        Raster raster{c.columns, c.rows, std::vector<std::uint8_t>(c.bytes)};
        EXPECT_EQ(raster.valid(), c.valid) << c.columns << " × " << c.rows << ", " << c.bytes << " bytes";
    }
}

TEST(RasterTest, ResampledTakesTheNearestSampleAtCellCentres)
{
    EXPECT_EQ((Raster{2, 1, {0, 255}}.resampled(4, 1)), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ((Raster{4, 1, {0, 10, 20, 255}}.resampled(2, 1)),
        (std::vector<float>{10.0f / 255.0f, 1}));
    EXPECT_EQ((Raster{1, 3, {0, 51, 255}}.resampled(1, 2)), (std::vector<float>{0, 1}));
    EXPECT_TRUE((Raster{2, 1, {0, 255}}.resampled(0, 5)).empty());
    EXPECT_TRUE((Raster{2, 1, {0, 255}}.resampled(5, 0)).empty());
}

TEST(RasterTest, ResampledNeverReadsOutsideABrokenRaster)
{
    EXPECT_TRUE((Raster{4, 4, {1, 2}}.resampled(8, 8)).empty());
    // Sizes whose product wraps in 64 bits (to 0 for the first pair) would leave a buffer too small
    // for the rows written into it.
    const Raster raster{2, 1, {0, 255}};
    EXPECT_TRUE(raster.resampled(4, std::int64_t{1} << 62).empty());
    EXPECT_TRUE(raster.resampled(std::int64_t{1} << 62, 4).empty());
    EXPECT_TRUE(raster.resampled(3, std::int64_t{1} << 62).empty());
}
