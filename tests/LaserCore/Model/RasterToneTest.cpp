/*
 * Checks RasterTone::of against a table of cases: contrast scales a grey's distance from 127.5,
 * brightness is added, the result is clamped to 0–255, and inversion then mirrors it.
 */
#include "LaserCore/Model/RasterTone.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace laser;

TEST(RasterToneTest, ContrastBrightnessClampAndInversion)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double grey;
        double contrast;
        double brightness;
        bool invert;
        double tone;
    };
    // For example, 100 at contrast 2 gives (100 − 127.5) × 2 + 127.5 = 72.5. A NaN contrast comes
    // out as 0, or as 255 when inverted.
    const Case cases[] = {
        {100, 1, 0, false, 100},
        {100, 2, 0, false, 72.5},
        {100, 1, 255, false, 255},
        {0, 1, 0, false, 0},
        {10, 1, -50, false, 0},
        {10, 1, -50, true, 255},
        {250, 1, 50, true, 0},
        {100, 1, 0, true, 155},
        {100, nan, 0, false, 0},
        {100, nan, 0, true, 255},
    };
    for (const Case& c : cases) {
        Layer layer;
        layer.contrast = c.contrast;
        layer.brightness = c.brightness;
        layer.invert = c.invert;
        EXPECT_EQ(RasterTone::of(c.grey, layer), c.tone)
            << c.grey << " contrast " << c.contrast << " brightness " << c.brightness << " invert " << c.invert;
    }
}
