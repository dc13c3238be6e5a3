/*
 * Exercises Plan and its G-code formatting on hand-built move lists. Moves from the local helpers
 * are grouped into passes, each naming a half-open range of move indices. Each pass becomes a
 * block wrapped in M5, the modal setup line and M5. The positioned, frame and dryRun
 * transformations are checked for which fields they keep or drop, and estimate and
 * relativeEngravingShade are checked for their numbers.
 */
#include "LaserCore/Plan/GCodeFormat.hpp"
#include "LaserCore/Plan/Plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace laser;

namespace {

using Lines = std::vector<std::string>;

// A rapid carries no feed and power 0. Whether feed is set is what makes a move a G0 or a G1 line
// below.
Move rapidTo(double x, double y) { return Move({x, y}, std::nullopt, 0); }
Move burnTo(double x, double y, double feed, std::int64_t pwm) { return Move({x, y}, feed, pwm); }

// Fills in estimatedSeconds from the moves and the default machine, so tests can compare it with
// what positioned, frame and dryRun produce.
Plan planOf(std::vector<Move> moves, std::vector<Plan::Pass> passes = {})
{
    Plan plan;
    plan.moves = std::move(moves);
    plan.passes = std::move(passes);
    plan.estimatedSeconds = Plan::estimate(plan.moves, plan.machine);
    return plan;
}

} // namespace

// Every value prints with exactly three decimals and a dot. −0.0 loses its sign, but a negative
// value that rounds to zero keeps it, as −0.0004 shows.
TEST(GCodeFormatTest, ThreeDecimalsWithoutLocaleOrNegativeZero)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.000"},
        {-0.0, "0.000"},
        {-0.0004, "-0.000"},
        {12.3456, "12.346"},
        {0.0005, "0.001"},
        // Exact ties go to the even digit; 1.0005 lies just below its tie although × 1000 gives 1000.5.
        {0.0625, "0.062"},
        {0.1875, "0.188"},
        {-0.0625, "-0.062"},
        {1.0005, "1.000"},
        {2.0005, "2.001"},
        {-7.07106781, "-7.071"},
        {1234567.5, "1234567.500"},
        {800, "800.000"},
        {std::numeric_limits<double>::max(), nullptr},
    };
    for (const auto& [value, expected] : cases) {
        const std::string text = GCodeFormat::decimal(value);
        // For the largest double only the suffix is checked, since its integer part alone runs
        // past 300 digits.
        if (expected)
            EXPECT_EQ(text, expected) << value;
        else
            EXPECT_EQ(text.substr(text.size() - 4), ".000");
    }
}

// With no moves there are no bounds, so frame and positioned have nothing to trace or shift and
// return the plan unchanged.
TEST(PlanTest, EmptyPlanStillFramesItsSingleBlock)
{
    const Plan empty;
    EXPECT_FALSE(empty.bounds());
    EXPECT_FALSE(empty.isPowered());
    EXPECT_EQ(empty.lines(), (Lines{"M5", "G21 G90 G94 G17 G54 G40 G49 G80", "M5"}));
    EXPECT_EQ(empty.gcode(), "M5\nG21 G90 G94 G17 G54 G40 G49 G80\nM5\n");
    EXPECT_EQ(empty.frame(), empty);
    EXPECT_EQ(empty.positioned(JobAnchor::center), empty);
}

TEST(PlanTest, MoveLinesAndBlocksPerPass)
{
    const Uuid id = Uuid::random();
    // The ranges 0–2, 2–4 and 4–6 give one block of two moves per pass. −0.0 prints as X0.000 and
    // −0.0004 as X-0.000, as GCodeFormat does.
    const Plan plan = planOf(
        {rapidTo(10, 5), burnTo(20, 5, 800, 100), rapidTo(-0.0, 0), burnTo(12.3456, 0, 800, 250), rapidTo(-0.0004, 1),
            burnTo(3, 4, 1500.25, 0)},
        {{id, "a", 1, 2, {0, 2}}, {id, "a", 2, 2, {2, 4}}, {Uuid(), "b", 1, 1, {4, 6}}});
    const std::vector<Lines> expected{
        {"M5", "G21 G90 G94 G17 G54 G40 G49 G80", "M4 S0", "G0 X10.000 Y5.000 S0", "G1 X20.000 Y5.000 F800.000 S100", "M5"},
        {"M5", "G21 G90 G94 G17 G54 G40 G49 G80", "M4 S0", "G0 X0.000 Y0.000 S0", "G1 X12.346 Y0.000 F800.000 S250", "M5"},
        // Nothing burns in this block, so the laser is never armed.
        {"M5", "G21 G90 G94 G17 G54 G40 G49 G80", "G0 X-0.000 Y1.000 S0", "G1 X3.000 Y4.000 F1500.250 S0", "M5"},
    };
    EXPECT_EQ(plan.commandBlocks(), expected);

    // lines() is the blocks concatenated in order, and gcode() ends every line, the last included,
    // with a newline.
    Lines all;
    for (const Lines& block : expected)
        all.insert(all.end(), block.begin(), block.end());
    EXPECT_EQ(plan.lines(), all);
    std::string text;
    for (const std::string& line : all)
        text += line + "\n";
    EXPECT_EQ(plan.gcode(), text);
}

TEST(PlanTest, HandMadeRangesOutsideTheMovesAreCutDown)
{
    // The first range starts below 0 and keeps only move 0, and the second runs past the end and
    // keeps only move 1. The reversed 7–3 keeps nothing yet still yields a framed empty block.
    const Plan plan = planOf({rapidTo(1, 1), burnTo(2, 2, 100, 5)},
        {{Uuid(), "a", 1, 1, {-4, 1}}, {Uuid(), "a", 1, 1, {1, 9}}, {Uuid(), "a", 1, 1, {7, 3}}});
    const std::vector<Lines> expected{
        {"M5", "G21 G90 G94 G17 G54 G40 G49 G80", "G0 X1.000 Y1.000 S0", "M5"},
        {"M5", "G21 G90 G94 G17 G54 G40 G49 G80", "M4 S0", "G1 X2.000 Y2.000 F100.000 S5", "M5"},
        {"M5", "G21 G90 G94 G17 G54 G40 G49 G80", "M5"},
    };
    EXPECT_EQ(plan.commandBlocks(), expected);
}

TEST(PlanTest, PositionedPutsTheAnchorPointAtTheWorkZero)
{
    // The moves span 10–40 by 20–60, a 30 × 40 box, so each anchor's expected bounds are that box
    // shifted to put the anchor at 0,0.
    Plan plan = planOf({rapidTo(10, 20), burnTo(40, 20, 600, 300), burnTo(40, 60, 600, 300)});
    plan.passes = {{Uuid::random(), "a", 1, 1, {0, 3}}};
    plan.reliefPreviews[plan.passes[0].layerID] = Raster{1, 1, {7}};
    plan.engravingRaster = Raster{1, 1, {9}};

    // No anchor returns the plan as is, engraving raster included, while each anchored result
    // below drops that raster.
    EXPECT_EQ(plan.positioned(std::nullopt), plan);

    struct Case {
        JobAnchor anchor;
        Plan::Bounds bounds;
    };
    const Case cases[] = {
        {JobAnchor::bottomLeft, {{0, 0}, {30, 40}}},
        {JobAnchor::center, {{-15, -20}, {15, 20}}},
        {JobAnchor::topRight, {{-30, -40}, {0, 0}}},
        {JobAnchor::top, {{-15, -40}, {15, 0}}},
    };
    for (const Case& c : cases) {
        const Plan shifted = plan.positioned(c.anchor);
        EXPECT_EQ(shifted.bounds(), c.bounds) << c.anchor.title();
        EXPECT_EQ(shifted.moves[1].feed, 600);
        EXPECT_EQ(shifted.moves[1].pwm, 300);
        EXPECT_EQ(shifted.passes, plan.passes);
        EXPECT_EQ(shifted.reliefPreviews, plan.reliefPreviews);
        EXPECT_FALSE(shifted.engravingRaster);
        EXPECT_DOUBLE_EQ(shifted.estimatedSeconds, plan.estimatedSeconds);
    }
}

TEST(PlanTest, FrameTracesTheBoundsWithRapids)
{
    // The moves span 0–30 by 0–20. The frame starts and ends at the lower-left corner and goes
    // round counter-clockwise, 100 mm in all.
    Plan plan = planOf({rapidTo(5, 20), burnTo(30, 0, 800, 1000), burnTo(0, 10, 800, 1000)});
    plan.passes = {{Uuid::random(), "a", 1, 1, {0, 3}}};
    plan.reliefPreviews[Uuid::random()] = Raster{1, 1, {7}};
    plan.engravingRaster = Raster{1, 1, {9}};

    const Plan frame = plan.frame();
    EXPECT_EQ(frame.moves, (std::vector<Move>{rapidTo(0, 0), rapidTo(30, 0), rapidTo(30, 20), rapidTo(0, 20), rapidTo(0, 0)}));
    EXPECT_EQ(frame.machine, plan.machine);
    EXPECT_TRUE(frame.passes.empty());
    EXPECT_TRUE(frame.reliefPreviews.empty());
    EXPECT_FALSE(frame.engravingRaster);
    EXPECT_DOUBLE_EQ(frame.estimatedSeconds, 2); // 100 mm at 3000 mm/min
    EXPECT_FALSE(frame.isPowered());
    // The eight lines are M5, the setup line, five G0 lines and M5.
    EXPECT_EQ(frame.lines().size(), 8u); // one block, never armed
}

TEST(PlanTest, DryRunKeepsThePathWithThePowerOff)
{
    // Both legs are 60 mm at 600 mm/min, 6 s each. The way to the first move is not counted, which
    // gives 12 s.
    Plan plan = planOf({rapidTo(0, 0), burnTo(60, 0, 600, 1000), burnTo(60, 60, 600, 0)});
    plan.passes = {{Uuid::random(), "a", 1, 1, {0, 3}}};
    plan.engravingRaster = Raster{1, 1, {9}};
    ASSERT_TRUE(plan.isPowered());

    const Plan dry = plan.dryRun();
    EXPECT_EQ(dry.moves, (std::vector<Move>{rapidTo(0, 0), burnTo(60, 0, 600, 0), burnTo(60, 60, 600, 0)}));
    EXPECT_FALSE(dry.isPowered());
    EXPECT_EQ(dry.passes, plan.passes);
    EXPECT_FALSE(dry.engravingRaster);
    EXPECT_DOUBLE_EQ(dry.estimatedSeconds, 12);
    const Lines lines = dry.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "M4 S0"), 0);
}

TEST(PlanTest, EstimateTimesLegsAtTheirFeedAndRapidsAtMaxFeed)
{
    Machine machine;
    machine.maxFeed = 3000;
    EXPECT_EQ(Plan::estimate({}, machine), 0);
    EXPECT_EQ(Plan::estimate({burnTo(5, 5, 100, 1)}, machine), 0); // the way to the first move is unknown
    // 60 mm at 600 mm/min takes 6 s, and the closing 60 mm rapid at 3000 mm/min adds 1.2 s.
    EXPECT_DOUBLE_EQ(Plan::estimate({rapidTo(0, 0), burnTo(60, 0, 600, 1)}, machine), 6);
    EXPECT_DOUBLE_EQ(Plan::estimate({rapidTo(0, 0), burnTo(60, 0, 600, 1), rapidTo(60, 60)}, machine), 7.2);
}

TEST(PlanTest, RelativeEngravingShade)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::int64_t pwm;
        std::int64_t maxPWM;
        double feed;
        std::int64_t passes;
        int shade;
    };
    // The cases fit 255 × e^(−2.5 × pwm/maxPWM × passes × 800/feed), rounded. Full power at 800
    // gives 20.9 → 21 and at 400 gives 1.7 → 2, and half power over two passes equals one full
    // pass. A zero, negative or non-finite input gives 255.
    const Case cases[] = {
        {1000, 1000, 800, 1, 21},
        {500, 1000, 800, 2, 21},
        {1000, 1000, 400, 1, 2},
        {1000, 1000, 1600, 1, 73}, // 255 × e^−1.25 = 72.99
        {0, 1000, 800, 1, 255},
        {-50, 1000, 800, 1, 255},
        {1000, 1000, 0, 1, 255},
        {1000, 1000, -800, 1, 255},
        {1000, 1000, nan, 1, 255},
        {1000, 1000, infinity, 1, 255},
        {1000, 0, 800, 1, 255},
        {1000, 1000, 800, 0, 255},
        {1000, 1000, 1e-300, 25, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plan::relativeEngravingShade(c.pwm, c.maxPWM, c.feed, c.passes), c.shade)
            << c.pwm << "/" << c.maxPWM << " at " << c.feed << " × " << c.passes;
}
