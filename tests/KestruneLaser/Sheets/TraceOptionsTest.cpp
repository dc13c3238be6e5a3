/*
 * Checks TraceOptions: building it from a source layer and applying it to a traced layer. from
 * copies the source's feed, power, passes and interval and sets fixed tracing defaults. applied
 * writes the laser settings onto a traced layer. engravingShade turns power and the machine's
 * maxPWM into a preview shade, or gives nothing when either is out of range.
 */
#include "KestruneLaser/Sheets/TraceOptions.hpp"

#include "LaserCore/Plan/Plan.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kestrune {
namespace {

using laser::Operation;

// The expected value lists threshold, minimum, silhouette, operation, feed, power, passes and
// interval. The first four are defaults: 128, 3, false and line, whatever the source holds.
TEST(TraceOptionsTest, StartsFromTheSourcesLaserSettings)
{
    laser::Layer source("фото", 40, 30, {});
    source.feed = 1500;
    source.power = 35;
    source.passes = 4;
    source.interval = 0.08;
    source.threshold = 90; // the source's own tone threshold is not the tracing threshold
    const TraceOptions options = TraceOptions::from(source);
    EXPECT_EQ(options, (TraceOptions{128, 3, false, Operation::line, 1500, 35, 4, 0.08}));
}

// The traced layer keeps its own threshold (77, not the options' 200) and its id.
TEST(TraceOptionsTest, AppliedCarriesEveryLaserSetting)
{
    const TraceOptions options{200, 7, true, Operation::fill, 950, 62.5, 3, 0.15};
    laser::Layer traced("контуры", 20, 10, {});
    traced.threshold = 77;
    const laser::Layer layer = options.applied(traced);
    EXPECT_EQ(layer.operation, Operation::fill);
    EXPECT_EQ(layer.feed, 950);
    EXPECT_EQ(layer.power, 62.5);
    EXPECT_EQ(layer.passes, 3);
    EXPECT_EQ(layer.interval, 0.15);
    EXPECT_EQ(layer.threshold, 77);
    EXPECT_EQ(layer.id, traced.id);
}

TEST(TraceOptionsTest, EngravingShade)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double power;
        std::int64_t maxPWM;
        std::optional<std::int64_t> pwm; // nothing: plain white
    };
    // Each pwm is the power share of maxPWM after rounding, for example 100 % of 1000 gives 1000.
    // Both 3.5 and 500.5 end up below a half and round down. Power outside 0 to 100, NaN, a maxPWM
    // of 0 or one above 65535 gives no shade.
    const Case cases[] = {
        {"full power", 100, 1000, 1000},
        {"the planner's rounding", 0.35, 1000, 3},
        {"no power", 0, 1000, 0},
        {"a half rounds away from zero", 50, 1, 1},
        {"just below a half rounds down", 50.05, 1000, 500},
        {"largest pwm", 100, 65535, 65535},
        {"power above 100", 150, 1000, std::nullopt},
        {"negative power", -1, 1000, std::nullopt},
        {"power not a number", nan, 1000, std::nullopt},
        {"maxPWM 0", 50, 0, std::nullopt},
        {"maxPWM beyond 16 bits", 50, 65536, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceOptions options;
        options.power = c.power;
        options.feed = 600;
        options.passes = 2;
        laser::Machine machine;
        machine.maxPWM = c.maxPWM;
        const std::optional<std::uint8_t> shade = options.engravingShade(machine);
        if (!c.pwm)
            EXPECT_FALSE(shade);
        else
            EXPECT_EQ(shade, laser::Plan::relativeEngravingShade(*c.pwm, c.maxPWM, 600, 2));
    }
}

} // namespace
} // namespace kestrune
