/*
 * Tests that the planner turns a project of layers into a plan of moves, passes, time estimates
 * and G-code, and that it refuses bad input with exact messages. Small helpers build enabled
 * layers at the origin and projects around them, so each test changes only the settings it checks.
 * Most tests compare whole move lists or G-code text, with coordinates worked out by hand from
 * normalised contour points scaled by the layer box. Other tests pin the order of validation
 * (machine profile, then layer settings, then contour limits and coordinates) and place each count
 * limit at its exact accepted bound and one step past it. Later tests cover cancelling through a
 * stop token, relief rendering, the reduced machine profile, and planning on several threads at
 * once.
 */
#include "LaserCore/Artwork/Relief.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Plan/Planner.hpp"

#include "Support/Failure.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace laser;
using laser::test::failureOf;

namespace {

// Non-finite values that every range check must refuse, used for both machine and layer fields.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();
// Closed square in normalised coordinates from 0 to 1, which planning scales to the layer's width
// and height.
const Contour unitSquare{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true};

// Builds an enabled layer placed at the origin, so a normalised point (x, y) lands at (x·width,
// y·height) in millimetres. All other settings keep the Layer defaults that the expected moves
// assume: feed 800 and power 10, which gives S100 under the default maxPWM of 1000.
Layer layerOf(std::vector<Contour> contours, Operation operation = Operation::line, double width = 10,
    double height = 10)
{
    Layer layer("Знак", width, height, std::move(contours));
    layer.position = {0, 0};
    layer.operation = operation;
    return layer;
}

Project projectOf(std::vector<Layer> layers)
{
    Project project;
    project.layers = std::move(layers);
    return project;
}

// Message expected whenever a count limit (contours, points, lines, fill work, cells or moves) is
// exceeded, computed once for all tests.
const std::string limitText = LaserError::limit().errorDescription();
// Single message shared by every out-of-range layer setting and by a box that leaves the machine
// area, with the layer name from layerOf filled in.
const std::string layerText = "Слой «Знак» выходит за рабочее поле или содержит неверные параметры";

// A rapid has no feed and PWM 0; a burn carries both, so tests can compare whole Move lists with
// ==.
Move rapidTo(double x, double y) { return Move({x, y}, std::nullopt, 0); }
Move burnTo(double x, double y, double feed, std::int64_t pwm) { return Move({x, y}, feed, pwm); }

} // namespace

// Both a project with no layers and one whose only layer is disabled yield an empty plan. The
// disabled layer has feed −1, which would be refused if it were checked, so this also shows that
// disabled layers skip validation. The plan still carries the project's machine.
TEST(PlannerTest, ProjectWithoutEnabledLayersGivesAnEmptyPlan)
{
    Layer off = layerOf({unitSquare});
    off.enabled = false;
    off.feed = -1;
    for (const Project& project : {projectOf({}), projectOf({off})}) {
        const Plan plan = Planner::make(project);
        EXPECT_TRUE(plan.moves.empty());
        EXPECT_TRUE(plan.passes.empty());
        EXPECT_EQ(plan.estimatedSeconds, 0);
        EXPECT_EQ(plan.machine, project.machine);
    }
}

TEST(PlannerTest, MachineProfileIsCheckedFirst)
{
    // Each case breaks one machine bound. The project below puts every bound at its accepted
    // extreme: width 1 to 5000, maxFeed up to 50000, maxPWM up to 65535, and up to 256 layers,
    // counting disabled ones.
    const std::vector<std::pair<const char*, std::function<void(Project&)>>> cases{
        {"maxPWM 0", [](Project& p) { p.machine.maxPWM = 0; }},
        {"maxPWM 65536", [](Project& p) { p.machine.maxPWM = 65536; }},
        {"width 0.9", [](Project& p) { p.machine.width = 0.9; }},
        {"width 5001", [](Project& p) { p.machine.width = 5001; }},
        {"height NaN", [](Project& p) { p.machine.height = notANumber; }},
        {"maxFeed 0.5", [](Project& p) { p.machine.maxFeed = 0.5; }},
        {"maxFeed 50001", [](Project& p) { p.machine.maxFeed = 50001; }},
        {"maxFeed infinite", [](Project& p) { p.machine.maxFeed = infinity; }},
        {"257 disabled layers", [](Project& p) {
             Layer off = layerOf({});
             off.enabled = false;
             p.layers.assign(257, off);
         }},
    };
    for (const auto& [name, change] : cases) {
        Project project = projectOf({layerOf({unitSquare})});
        project.layers[0].feed = notANumber; // never looked at before the profile
        change(project);
        EXPECT_EQ(failureOf([&] { Planner::make(project); }), "Некорректный профиль станка") << name;
    }

    // Height 1 together with width 0.9 being refused shows that the lower bound on size is 1 mm.
    Project edge = projectOf({});
    edge.machine.width = 5000;
    edge.machine.height = 1;
    edge.machine.maxFeed = 50000;
    edge.machine.maxPWM = 65535;
    Layer off = layerOf({});
    off.enabled = false;
    edge.layers.assign(256, off);
    EXPECT_NO_THROW(Planner::make(edge));
}

TEST(PlannerTest, LayerSettingsOutsideTheirRangesAreRefused)
{
    // The default machine is 300 × 200 mm with maxFeed 3000. A 10 mm layer at x 290 ends exactly
    // on 300 and is accepted, while at 290.001 it is refused. Feed, power, passes, interval,
    // threshold, brightness and contrast each have the ranges that these paired cases bracket.
    const std::vector<std::pair<const char*, std::function<void(Layer&)>>> refused{
        {"width NaN", [](Layer& l) { l.width = notANumber; }},
        {"width infinite", [](Layer& l) { l.width = infinity; }},
        {"width 0.0009", [](Layer& l) { l.width = 0.0009; }},
        {"height 0.0009", [](Layer& l) { l.height = 0.0009; }},
        {"height infinite", [](Layer& l) { l.height = infinity; }},
        {"x −0.001", [](Layer& l) { l.position.x = -0.001; }},
        {"y NaN", [](Layer& l) { l.position.y = notANumber; }},
        {"right edge 300.001", [](Layer& l) { l.position.x = 290.001; }},
        {"top edge past 200", [](Layer& l) { l.position.y = 190.001; }},
        {"feed 0.9", [](Layer& l) { l.feed = 0.9; }},
        {"feed over maxFeed", [](Layer& l) { l.feed = 3000.001; }},
        {"feed NaN", [](Layer& l) { l.feed = notANumber; }},
        {"power −0.1", [](Layer& l) { l.power = -0.1; }},
        {"power 100.1", [](Layer& l) { l.power = 100.1; }},
        {"passes 0", [](Layer& l) { l.passes = 0; }},
        {"passes 26", [](Layer& l) { l.passes = 26; }},
        {"interval 0.024", [](Layer& l) { l.interval = 0.024; }},
        {"interval 20.1", [](Layer& l) { l.interval = 20.1; }},
        {"threshold −1", [](Layer& l) { l.threshold = -1; }},
        {"threshold 256", [](Layer& l) { l.threshold = 256; }},
        {"brightness −256", [](Layer& l) { l.brightness = -256; }},
        {"brightness 256", [](Layer& l) { l.brightness = 256; }},
        {"contrast 0.09", [](Layer& l) { l.contrast = 0.09; }},
        {"contrast 5.1", [](Layer& l) { l.contrast = 5.1; }},
        {"contrast NaN", [](Layer& l) { l.contrast = notANumber; }},
        // The settings come before the contour limits.
        {"feed 0 with too many contours", [](Layer& l) {
             l.feed = 0;
             l.contours.assign(Planner::maxContours + 1, Contour{});
         }},
    };
    for (const auto& [name, change] : refused) {
        Layer layer = layerOf({unitSquare});
        change(layer);
        EXPECT_EQ(failureOf([&] { Planner::make(projectOf({layer})); }), layerText) << name;
    }

    // Each accepted case sits exactly on a bound that the refused list steps past.
    const std::vector<std::pair<const char*, std::function<void(Layer&)>>> accepted{
        {"right edge on the machine's width", [](Layer& l) { l.position.x = 290; }},
        {"top edge on the machine's height", [](Layer& l) { l.position.y = 190; }},
        {"smallest box", [](Layer& l) { l.width = l.height = 0.001; }},
        {"feed at maxFeed", [](Layer& l) { l.feed = 3000; }},
        {"feed 1, power 0", [](Layer& l) { l.feed = 1, l.power = 0; }},
        {"25 passes, power 100", [](Layer& l) { l.passes = 25, l.power = 100; }},
        {"interval 0.025", [](Layer& l) { l.interval = 0.025; }},
        {"interval 20", [](Layer& l) { l.interval = 20; }},
        {"threshold 0, brightness −255, contrast 0.1",
            [](Layer& l) { l.threshold = 0, l.brightness = -255, l.contrast = 0.1; }},
        {"threshold 255, brightness 255, contrast 5",
            [](Layer& l) { l.threshold = 255, l.brightness = 255, l.contrast = 5; }},
    };
    for (const auto& [name, change] : accepted) {
        Layer layer = layerOf({unitSquare});
        change(layer);
        // An empty expected failure means make must return a plan without throwing.
        EXPECT_EQ(failureOf([&] { Planner::make(projectOf({layer})); }), "") << name;
    }
}

TEST(PlannerTest, ContourLimitsAndCoordinates)
{
    const std::string coordinatesText = "Некорректные координаты в слое «Знак»";
    // Exactly maxPoints points in one contour. The "one point too many" case adds one point in a
    // second contour, so the limit counts points across the whole layer, not per contour.
    const std::vector<Point> full(Planner::maxPoints, Point{0.5, 0.5});
    struct Case {
        const char* name;
        std::vector<Contour> contours;
        std::string failure;
    };
    // Normalised coordinates must lie in [0, 1] and be numbers. Even 1e-9 below 0 is refused with
    // the coordinate message, while count overruns give the limit message.
    const Case cases[] = {
        {"x above 1", {{{{0, 0}, {1.0000001, 0}}}}, coordinatesText},
        {"y below 0", {{{{0, -1e-9}, {1, 0}}}}, coordinatesText},
        {"NaN", {{{{0, 0}, {notANumber, 0.5}}}}, coordinatesText},
        {"too many contours", std::vector<Contour>(Planner::maxContours + 1), limitText},
        {"as many contours as allowed", std::vector<Contour>(Planner::maxContours), ""},
        {"as many points as allowed", {{full}}, ""},
        {"one point too many", {{full}, {{{0.5, 0.5}}}}, limitText},
        // An early bad contour is reported before a later one crosses the point limit...
        {"bad contour, then too many points", {{{{2, 0}}}, {full}}, coordinatesText},
        // ...but the contour that crosses it is not looked at.
        {"too many points in a bad contour", {{full}, {{{2, 0}}}}, limitText},
        // A raster layer's contours are checked too.
        {"raster layer", {{{{0, 0}, {0, 1.5}}}}, coordinatesText},
    };
    for (const Case& c : cases) {
        Layer layer = layerOf(c.contours);
        // The raster case is picked out by name and turned into a threshold layer with a 1 × 1
        // pixel raster, so its contours are checked even though the layer engraves the raster.
        if (std::string_view(c.name) == "raster layer") {
            layer.raster = Raster{1, 1, {0}};
            layer.operation = Operation::threshold;
        }
        EXPECT_EQ(failureOf([&] { Planner::make(projectOf({layer})); }), c.failure) << c.name;
    }
}

// Preview validates a single layer whether or not it is enabled, and it ignores the layer's
// position. The bounds start at (0, 0) and span the 40 × 10 mm box instead of starting at (250,
// 150).
TEST(PlannerTest, PreviewValidatesADisabledLayerAtTheOrigin)
{
    Layer layer = layerOf({unitSquare});
    layer.enabled = false;
    layer.position = {250, 150};
    layer.width = 40;
    const Machine machine;

    const Plan plan = Planner::preview(layer, machine);
    ASSERT_TRUE(plan.bounds());
    EXPECT_EQ(*plan.bounds(), (Plan::Bounds{{0, 0}, {40, 10}}));
    ASSERT_EQ(plan.passes.size(), 1u);
    EXPECT_EQ(plan.passes[0].layerID, layer.id);
    EXPECT_FALSE(plan.engravingRaster); // a line layer has no engraving preview

    // 301 mm is wider than the 300 mm default machine even at the origin, so preview refuses the
    // layer while make skips it because it is disabled.
    layer.width = 301;
    EXPECT_EQ(failureOf([&] { Planner::preview(layer, machine); }), layerText);
    EXPECT_NO_THROW(Planner::make(projectOf({layer}))); // disabled: not looked at
}

// PWM is power / 100 × maxPWM rounded to the nearest integer with halves going up. For example
// 12.5 % of 1004 is 125.5 and becomes 126, 0.05 % of 1000 is 0.5 and becomes 1, and 0.04 % gives
// 0.4 and becomes 0.
TEST(PlannerTest, PowerRoundsToTheNearestPWMHalvesUp)
{
    struct Case {
        double power;
        std::int64_t maxPWM;
        std::int64_t pwm;
    };
    const Case cases[] = {{0.05, 1000, 1}, {0.04, 1000, 0}, {12.5, 1004, 126}, {100, 65535, 65535}, {0, 1000, 0}};
    for (const Case& c : cases) {
        // An open diagonal from (0, 0) to (1, 1) on the 10 × 10 box gives one rapid to the start
        // and one burn to (10, 10) at the default feed of 800.
        Project project = projectOf({layerOf({{{{0, 0}, {1, 1}}}})});
        project.layers[0].power = c.power;
        project.machine.maxPWM = c.maxPWM;
        const Plan plan = Planner::make(project);
        // At pwm 0 the layer still cuts, at S 0.
        EXPECT_EQ(plan.moves, (std::vector<Move>{rapidTo(0, 0), burnTo(10, 10, 800, c.pwm)})) << c.power;
    }
}

TEST(PlannerTest, LineLayersFollowTheirContours)
{
    // A single point, an empty closed contour, a closed square, and an open contour whose last
    // point repeats.
    Layer layer = layerOf({
        {{{0.5, 0.5}}, true},
        {{}, true},
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {{{0.1, 0.2}, {0.3, 0.4}, {0.3, 0.4}}, false},
    });
    layer.position = {5, 7};
    layer.width = 20;
    layer.power = 50;
    layer.feed = 600;
    const Plan plan = Planner::make(projectOf({layer}));
    // The box is 20 × 10 at (5, 7), so (1, 0) maps to (25, 7) and the closed square burns back to
    // (5, 7). The open contour maps (0.1, 0.2) to (7, 9) and (0.3, 0.4) to (11, 11), and the
    // repeated point stays as a second burn. Power 50 % of 1000 gives PWM 500.
    const std::vector<Move> expected{
        rapidTo(5, 7), burnTo(25, 7, 600, 500), burnTo(25, 17, 600, 500), burnTo(5, 17, 600, 500), burnTo(5, 7, 600, 500),
        rapidTo(7, 9), burnTo(11, 11, 600, 500), burnTo(11, 11, 600, 500)};
    EXPECT_EQ(plan.moves, expected);
    // The plan's estimate must equal Plan::estimate applied to the same moves and machine.
    EXPECT_DOUBLE_EQ(plan.estimatedSeconds, Plan::estimate(expected, plan.machine));

    // Single-point contours, whether open or closed, produce neither moves nor a pass entry.
    const Plan dots = Planner::make(projectOf({layerOf({{{{0.5, 0.5}}, true}, {{{0.1, 0.1}}, false}})}));
    EXPECT_TRUE(dots.moves.empty());
    EXPECT_TRUE(dots.passes.empty());
}

TEST(PlannerTest, FillHatchesBackAndForthFromTheBottom)
{
    Layer layer = layerOf({unitSquare}, Operation::fill, 20, 10);
    layer.position = {5, 5};
    layer.interval = 1;
    layer.power = 100;
    const Plan plan = Planner::make(projectOf({layer}));
    // A 10 mm tall box hatched at 1 mm gives 10 lines, each one rapid followed by one burn.
    ASSERT_EQ(plan.moves.size(), 20u);
    for (std::size_t k = 0; k < 10; ++k) {
        // Line k sits at (k + 0.5) / 10 of the 10 mm height above y 5, so k = 0 gives 5.5 and k =
        // 9 gives 14.5. Even lines run from x 5 to 25 and odd lines run back.
        const double y = 5 + (static_cast<double>(k) + 0.5) / 10 * 10;
        const bool even = k % 2 == 0;
        EXPECT_EQ(plan.moves[2 * k], rapidTo(even ? 5 : 25, y)) << k;
        EXPECT_EQ(plan.moves[2 * k + 1], burnTo(even ? 25 : 5, y, 800, 1000)) << k;
    }
    EXPECT_EQ(plan.moves[18].point.y, 14.5);
}

TEST(PlannerTest, FillCountsAVertexOnTheLineAsBelowIt)
{
    // Ten lines at normalised heights 0.05, 0.15, …, 0.95.
    const auto linesOf = [](const Contour& contour) {
        // With the default 10 × 10 box and interval 1, lines lie at y 0.5 … 9.5, so truncating y
        // gives the line index. Rounding x to 1e-9 removes floating noise before exact
        // comparisons.
        Layer layer = layerOf({contour}, Operation::fill);
        layer.interval = 1;
        std::vector<std::vector<double>> rows(10);
        for (const Move& move : Planner::make(projectOf({layer})).moves)
            rows[static_cast<std::size_t>(move.point.y)].push_back(std::round(move.point.x * 1e9) / 1e9);
        return rows;
    };

    // Lower apex on the first line: two equal crossings, an empty pair, nothing written.
    const auto down = linesOf({{{0.5, 0.05}, {0.9, 0.95}, {0.1, 0.95}}, true});
    EXPECT_TRUE(down[0].empty());
    EXPECT_EQ(down[1].size(), 2u);
    // Upper apex on the last line: no crossing at all. The base lies on the first line and counts
    // as below it, so that line runs the full base.
    const auto up = linesOf({{{0.1, 0.05}, {0.9, 0.05}, {0.5, 0.95}}, true});
    EXPECT_TRUE(up[9].empty());
    // The base runs from normalised 0.1 to 0.9, which on a 10 mm width is x 1 to 9.
    EXPECT_EQ(up[0], (std::vector<double>{1, 9}));
    EXPECT_EQ(up[8].size(), 2u);
    // The outline passes upward through a vertex on line 4: exactly one crossing there.
    const auto side = linesOf({{{0.2, 0.05}, {0.8, 0.05}, {0.8, 0.95}, {0.2, 0.95}, {0.1, 0.45}}, true});
    EXPECT_EQ(side[4], (std::vector<double>{1, 8}));
}

TEST(PlannerTest, FillUsesTheEvenOddRuleAcrossContours)
{
    const Contour hole{{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, true};
    Layer layer = layerOf({unitSquare, hole}, Operation::fill, 8, 4);
    layer.interval = 1;
    const std::vector<Move> moves = Planner::make(projectOf({layer})).moves;
    // On the 8 × 4 box the hole spans x 2–6 and y 1–3. Lines at y 0.5 and 3.5 run the full width,
    // and the two middle lines split around the hole. The second line runs right to left, so its
    // right segment (8 → 6) comes first.
    const std::vector<Move> expected{
        rapidTo(0, 0.5), burnTo(8, 0.5, 800, 100),
        rapidTo(8, 1.5), burnTo(6, 1.5, 800, 100), rapidTo(2, 1.5), burnTo(0, 1.5, 800, 100),
        rapidTo(0, 2.5), burnTo(2, 2.5, 800, 100), rapidTo(6, 2.5), burnTo(8, 2.5, 800, 100),
        rapidTo(8, 3.5), burnTo(0, 3.5, 800, 100)};
    EXPECT_EQ(moves, expected);
}

TEST(PlannerTest, FillRefusesOpenOutlinesAndUnboundedWork)
{
    const std::string fillText = "Для заливки замкните все контуры слоя «Знак»";
    Project tall = projectOf({});
    tall.machine.height = 2000;
    const std::vector<Contour> squares(100, unitSquare); // 400 points
    struct Case {
        const char* name;
        std::vector<Contour> contours;
        double height;
        double interval;
        std::string failure;
    };
    // 1000 mm at 0.025 mm gives 40,000 lines, which is accepted, while 1000.1 mm gives 40,004,
    // which is refused. Fill work is points × lines: 400 × 20,000 = 8,000,000 is accepted and 404
    // × 20,000 = 8,080,000 is refused.
    const Case cases[] = {
        {"open contour among closed ones", {unitSquare, {{{0, 0}, {1, 0}, {1, 1}}, false}, unitSquare}, 10, 1, fillText},
        {"closed contour of two points", {{{{0, 0}, {1, 1}}, true}}, 10, 1, fillText},
        {"no contours", {}, 10, 1, ""},
        {"40,000 lines", {unitSquare}, 1000, 0.025, ""},
        {"40,004 lines", {unitSquare}, 1000.1, 0.025, limitText},
        {"400 points × 20,000 lines", squares, 500, 0.025, ""},
        {"404 points × 20,000 lines", [&] {
             std::vector<Contour> more = squares;
             more.push_back(unitSquare);
             return more;
         }(), 500, 0.025, limitText},
        // Four segments on each of 40,000 lines outgrow the move limit while they are built.
        {"too many segments", {
             {{{0, 0}, {0.1, 0}, {0.1, 1}, {0, 1}}, true}, {{{0.2, 0}, {0.3, 0}, {0.3, 1}, {0.2, 1}}, true},
             {{{0.4, 0}, {0.5, 0}, {0.5, 1}, {0.4, 1}}, true}, {{{0.6, 0}, {0.7, 0}, {0.7, 1}, {0.6, 1}}, true}},
            1000, 0.025, limitText},
    };
    for (const Case& c : cases) {
        // The machine is made 2000 mm tall so that layers up to 1000.1 mm fit and only the fill
        // limits decide.
        Project project = tall;
        Layer layer = layerOf(c.contours, Operation::fill, 10, c.height);
        layer.interval = c.interval;
        project.layers = {layer};
        EXPECT_EQ(failureOf([&] { Planner::make(project); }), c.failure) << c.name;
    }
}

TEST(PlannerTest, PassesRepeatEachLayerAfterTheEarlierOnes)
{
    // An open contour of two points gives 2 moves. The second layer's three points give 3 moves
    // per pass, so three passes make 9 and the total is 11.
    Layer first = layerOf({{{{0, 0}, {1, 0}}, false}});
    first.name = "Первый";
    Layer second = layerOf({{{{0, 0}, {1, 0}, {1, 1}}, false}});
    second.name = "Второй";
    second.passes = 3;
    Layer empty = layerOf({});
    empty.passes = 5;
    const Plan plan = Planner::make(projectOf({first, empty, second}));
    ASSERT_EQ(plan.moves.size(), 11u);
    // Each pass entry holds the layer id, name, pass number, total passes and a half-open range of
    // move indices. The empty layer with 5 passes writes no entries.
    const std::vector<Plan::Pass> expected{
        {first.id, "Первый", 1, 1, {0, 2}},
        {second.id, "Второй", 1, 3, {2, 5}},
        {second.id, "Второй", 2, 3, {5, 8}},
        {second.id, "Второй", 3, 3, {8, 11}},
    };
    EXPECT_EQ(plan.passes, expected);
    // Each repeat of the second layer's pass is the same three moves, offset by 3 and 6.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(plan.moves[i], plan.moves[i + 3]);
        EXPECT_EQ(plan.moves[i], plan.moves[i + 6]);
    }
}

TEST(PlannerTest, OnlyThePlannedProfileShapesThePlan)
{
    Layer layer = layerOf({unitSquare}, Operation::fill);
    layer.power = 37;
    Project described = projectOf({layer, layerOf({unitSquare})});
    Machine& machine = described.machine;
    machine.width = 120;
    machine.height = 80;
    machine.maxFeed = 2400;
    machine.maxPWM = 255;
    machine.laser = LaserModel::custom;
    machine.customModel = "Самодельный";
    machine.customWatts = 7.5;
    machine.material = "Фанера";
    machine.thickness = 3;

    // plannedProfile keeps the four numeric limits and clears the descriptive optional fields
    // (laser model, custom model and watts, material, thickness).
    const Machine planned = Planner::plannedProfile(machine);
    EXPECT_EQ(planned.width, 120);
    EXPECT_EQ(planned.height, 80);
    EXPECT_EQ(planned.maxFeed, 2400);
    EXPECT_EQ(planned.maxPWM, 255);
    EXPECT_EQ(planned.laser, std::nullopt);
    EXPECT_EQ(planned.customModel, std::nullopt);
    EXPECT_EQ(planned.customWatts, std::nullopt);
    EXPECT_EQ(planned.material, std::nullopt);
    EXPECT_EQ(planned.thickness, std::nullopt);

    // Planning with the reduced profile must give the same moves, passes, estimate and G-code as
    // with the full description, so those fields cannot affect the output.
    Project bare = described;
    bare.machine = planned;
    const Plan full = Planner::make(described);
    const Plan reduced = Planner::make(bare);
    EXPECT_EQ(full.moves, reduced.moves);
    EXPECT_EQ(full.passes, reduced.passes);
    EXPECT_EQ(full.estimatedSeconds, reduced.estimatedSeconds);
    EXPECT_EQ(full.gcode(), reduced.gcode());
}

TEST(PlannerTest, MoveLimitCoversAllLayersAndPasses)
{
    // 2 × 100,000 moves, then 50,000 more: exactly the limit.
    Layer big = layerOf({{std::vector<Point>(Planner::maxPoints, Point{0.5, 0.5}), false}});
    // An open contour of N points gives N moves (one rapid, N − 1 burns). Here that is 100,000 × 2
    // passes + 50,000 = 250,000, exactly Plan::maxMoves.
    big.passes = 2;
    Layer rest = layerOf({{std::vector<Point>(50'000, Point{0.25, 0.5}), false}});
    const Plan plan = Planner::make(projectOf({big, rest}));
    EXPECT_EQ(plan.moves.size(), Plan::maxMoves);

    // One more point makes 250,001 moves and is refused.
    rest.contours[0].points.push_back({0, 0});
    EXPECT_EQ(failureOf([&] { Planner::make(projectOf({big, rest})); }), limitText);
}

TEST(PlannerTest, StopRequestEndsPlanningWithCancelled)
{
    // The stop is requested before any call, so each call sees it on its first check.
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(Planner::make(projectOf({layerOf({unitSquare})}), source.get_token()), Cancelled);
    EXPECT_THROW(Planner::preview(layerOf({unitSquare}), Machine{}, source.get_token()), Cancelled);
    // A project with no layers never reaches a check and plans normally.
    EXPECT_NO_THROW(Planner::make(projectOf({}), source.get_token()));
    // The stop is looked at when an enabled layer begins, not for the project as a whole.
    Layer off = layerOf({unitSquare});
    off.enabled = false;
    EXPECT_NO_THROW(Planner::make(projectOf({off}), source.get_token()));
}

TEST(PlannerTest, ReliefLayersArePlannedFromTheirRendering)
{
    Layer layer = layerOf({}, Operation::threshold, 4, 4);
    layer.interval = 1;
    // A 2 × 2 raster and depth map stretched over a 4 × 4 mm box with 1 mm interval. The mask is
    // all zero, and relief options use a dark background.
    layer.raster = Raster{2, 2, {0, 90, 180, 255}};
    layer.depth = Raster{2, 2, {10, 20, 30, 40}};
    layer.mask = Raster{2, 2, {0, 0, 0, 0}};
    layer.relief = ReliefOptions{};
    layer.relief->whiteBackground = false;
    const Project project = projectOf({layer});

    const Plan plan = Planner::make(project);
    // The reference rendering comes from Relief::render with the same raster, depth, mask and
    // options, and the plan must store exactly that under the layer's id.
    const Raster rendering = Relief::render(*layer.raster, layer.depth, layer.mask, *layer.relief);
    ASSERT_EQ(plan.reliefPreviews.size(), 1u);
    EXPECT_EQ(plan.reliefPreviews.at(layer.id), rendering);

    // On a dark background the mask went into the rendering and does not switch cells off.
    Layer plain = layer;
    // The rendered raster used as an ordinary threshold layer, with no relief, mask or depth, must
    // give the same moves and no relief preview.
    plain.raster = rendering;
    plain.relief.reset();
    plain.mask.reset();
    plain.depth.reset();
    const Plan expected = Planner::make(projectOf({plain}));
    EXPECT_EQ(plan.moves, expected.moves);
    EXPECT_TRUE(expected.reliefPreviews.empty());

    // Relief without a raster leaves nothing to render.
    layer.raster.reset();
    layer.operation = Operation::line;
    EXPECT_TRUE(Planner::make(projectOf({layer})).reliefPreviews.empty());
}

TEST(PlannerTest, JobWritesTheExpectedGCode)
{
    // One job covers a closed line layer with two passes and fractional power, a 1 mm fill, and a
    // 2 × 2 threshold raster at full power, all anchored bottom-left.
    Project project;
    Layer outline = layerOf({{{{0, 0}, {1, 0}, {0.5, 1}}, true}});
    outline.name = "Контур";
    outline.position = {10, 20};
    outline.width = 30;
    outline.passes = 2;
    outline.feed = 1200;
    outline.power = 35.5;
    Layer hatch = layerOf({unitSquare}, Operation::fill, 6, 3);
    hatch.name = "Заливка";
    hatch.position = {50.25, 0};
    hatch.interval = 1;
    Layer picture = layerOf({}, Operation::threshold, 2, 2);
    picture.name = "Фото";
    picture.position = {1, 1};
    picture.interval = 1;
    picture.raster = Raster{2, 2, {0, 255, 255, 0}};
    picture.power = 100;
    project.layers = {outline, hatch, picture};
    project.jobAnchor = JobAnchor::bottomLeft;

    const Plan plan = Planner::make(project).positioned(project.jobAnchor);
    // The G-code is compared with the stored file text exactly.
    EXPECT_EQ(plan.gcode(), test::readFile(test::dataPath("plan/job.nc")));
}

TEST(PlannerTest, SmallProjectsWriteTheirExactGCode)
{
    // Each pass begins with head and ends with tail. The two-pass case repeats both, and "armed"
    // appears only when the pass burns with a PWM above 0.
    const std::string head = "M5\nG21 G90 G94 G17 G54 G40 G49 G80\n";
    const std::string armed = "M4 S0\n";
    const std::string tail = "M5\n";
    // A null anchor leaves the layer where it lies. An anchor moves that point of the job box to
    // the origin; for example the centre of a 30 × 20 box goes to ±15, ±10.
    const auto planOf = [](Layer layer, std::optional<JobAnchor> anchor = std::nullopt) {
        return Planner::make(projectOf({std::move(layer)})).positioned(anchor);
    };
    // From the expected G-code, Layer::rectangle is a 30 × 20 mm box at (5, 5) burnt at feed 800.
    // Power 10 % of 1000 gives S100.
    const auto rectangle = [](double power = 10, std::int64_t passes = 1) {
        Layer layer = Layer::rectangle();
        layer.power = power;
        layer.passes = passes;
        return layer;
    };
    // 8 × 4 mm at the origin, hatched at 1 mm: lines at normalised heights 0.125, 0.375, 0.625, 0.875.
    const auto hatched = [](std::vector<Contour> contours) {
        Layer layer = layerOf(std::move(contours), Operation::fill, 8, 4);
        layer.interval = 1;
        return layer;
    };
    // The anchored rectangle, burnt at the given S value.
    const auto cornersAtTheOrigin = [](const std::string& pwm) {
        return "G0 X0.000 Y0.000 S0\n"
               "G1 X30.000 Y0.000 F800.000 S" + pwm + "\n"
               "G1 X30.000 Y20.000 F800.000 S" + pwm + "\n"
               "G1 X0.000 Y20.000 F800.000 S" + pwm + "\n"
               "G1 X0.000 Y0.000 F800.000 S" + pwm + "\n";
    };
    // Each case holds a finished plan, its exact G-code, and an expected estimate in seconds.
    struct Case {
        const char* name;
        Plan plan;
        std::string gcode;
        double seconds;
    };
    // Timings are worked out as follows. The 100 mm perimeter at 800 mm/min takes 7.5 s, and the
    // frame traces the same 100 mm as rapids at 3000 mm/min in 2 s. Two passes take 15 s. The dry
    // run keeps the moves at S0 and drops the arming line, so its time is unchanged.
    const Case cases[] = {
        {"rectangle where it lies", planOf(rectangle()),
            head + armed
                + "G0 X5.000 Y5.000 S0\n"
                  "G1 X35.000 Y5.000 F800.000 S100\n"
                  "G1 X35.000 Y25.000 F800.000 S100\n"
                  "G1 X5.000 Y25.000 F800.000 S100\n"
                  "G1 X5.000 Y5.000 F800.000 S100\n"
                + tail,
            7.5},
        {"rectangle at the bottom left", planOf(rectangle(), JobAnchor::bottomLeft),
            head + armed + cornersAtTheOrigin("100") + tail, 7.5},
        {"rectangle at the centre", planOf(rectangle(), JobAnchor::center),
            head + armed
                + "G0 X-15.000 Y-10.000 S0\n"
                  "G1 X15.000 Y-10.000 F800.000 S100\n"
                  "G1 X15.000 Y10.000 F800.000 S100\n"
                  "G1 X-15.000 Y10.000 F800.000 S100\n"
                  "G1 X-15.000 Y-10.000 F800.000 S100\n"
                + tail,
            7.5},
        {"rectangle at the top right", planOf(rectangle(), JobAnchor::topRight),
            head + armed
                + "G0 X-30.000 Y-20.000 S0\n"
                  "G1 X0.000 Y-20.000 F800.000 S100\n"
                  "G1 X0.000 Y0.000 F800.000 S100\n"
                  "G1 X-30.000 Y0.000 F800.000 S100\n"
                  "G1 X-30.000 Y-20.000 F800.000 S100\n"
                + tail,
            7.5},
        {"rectangle at the right edge", planOf(rectangle(), JobAnchor::right),
            head + armed
                + "G0 X-30.000 Y-10.000 S0\n"
                  "G1 X0.000 Y-10.000 F800.000 S100\n"
                  "G1 X0.000 Y10.000 F800.000 S100\n"
                  "G1 X-30.000 Y10.000 F800.000 S100\n"
                  "G1 X-30.000 Y-10.000 F800.000 S100\n"
                + tail,
            7.5},
        {"frame of the anchored rectangle", planOf(rectangle(), JobAnchor::bottomLeft).frame(),
            head
                + "G0 X0.000 Y0.000 S0\n"
                  "G0 X30.000 Y0.000 S0\n"
                  "G0 X30.000 Y20.000 S0\n"
                  "G0 X0.000 Y20.000 S0\n"
                  "G0 X0.000 Y0.000 S0\n"
                + tail,
            2},
        {"dry run of the anchored rectangle", planOf(rectangle(), JobAnchor::bottomLeft).dryRun(),
            head + cornersAtTheOrigin("0") + tail,
            7.5},
        {"rectangle in two passes", planOf(rectangle(10, 2), JobAnchor::bottomLeft),
            head + armed + cornersAtTheOrigin("100") + tail + head + armed + cornersAtTheOrigin("100") + tail, 15},
        // 0.35 / 100 × 1000 is 3.4999999999999996 in that order of evaluation.
        {"power 0.35 % of 1000", planOf(rectangle(0.35), JobAnchor::bottomLeft),
            head + armed + cornersAtTheOrigin("3") + tail,
            7.5},
        {"power 0.05 % of 1000 rounds its half up", planOf(rectangle(0.05), JobAnchor::bottomLeft),
            head + armed + cornersAtTheOrigin("1") + tail,
            7.5},
        {"power rounding to 0 never arms the laser", planOf(rectangle(0.04), JobAnchor::bottomLeft),
            head + cornersAtTheOrigin("0") + tail,
            7.5},
        {"fill with a hole", [&] {
             // The hole spans normalised 0.25–0.75, which is x 2–6 and y 1–3 after the box is
             // placed at (2, 3) on 8 × 4.
             Layer layer = hatched({unitSquare, {{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, true}});
             layer.position = {2, 3};
             return planOf(layer);
         }(),
            head + armed
                + "G0 X2.000 Y3.500 S0\n"
                  "G1 X10.000 Y3.500 F800.000 S100\n"
                  "G0 X10.000 Y4.500 S0\n"
                  "G1 X8.000 Y4.500 F800.000 S100\n"
                  "G0 X4.000 Y4.500 S0\n"
                  "G1 X2.000 Y4.500 F800.000 S100\n"
                  "G0 X2.000 Y5.500 S0\n"
                  "G1 X4.000 Y5.500 F800.000 S100\n"
                  "G0 X8.000 Y5.500 S0\n"
                  "G1 X10.000 Y5.500 F800.000 S100\n"
                  "G0 X10.000 Y6.500 S0\n"
                  "G1 X2.000 Y6.500 F800.000 S100\n"
                + tail,
            // 20 mm cut at 800 mm/min, 11 mm of rapids at 3000.
            2.02},
        // The apex lies on the third line with both edges below it: no crossing there.
        {"upper apex on a line", planOf(hatched({{{{0, 0}, {1, 0}, {0.5, 0.625}}, true}})),
            head + armed
                + "G0 X0.800 Y0.500 S0\n"
                  "G1 X7.200 Y0.500 F800.000 S100\n"
                  "G0 X5.600 Y1.500 S0\n"
                  "G1 X2.400 Y1.500 F800.000 S100\n"
                + tail,
            -1},
        // The apex lies on the second line: two equal crossings, an empty pair, nothing written.
        {"lower apex on a line", planOf(hatched({{{{0.5, 0.375}, {1, 1}, {0, 1}}, true}})),
            head + armed
                + "G0 X2.400 Y2.500 S0\n"
                  "G1 X5.600 Y2.500 F800.000 S100\n"
                  "G0 X7.200 Y3.500 S0\n"
                  "G1 X0.800 Y3.500 F800.000 S100\n"
                + tail,
            -1},
        // Base on the first line and top on the third: the base is hatched, the top is not.
        {"box with its base and top on lines",
            planOf(hatched({{{{0.25, 0.125}, {0.75, 0.125}, {0.75, 0.625}, {0.25, 0.625}}, true}})),
            head + armed
                + "G0 X2.000 Y0.500 S0\n"
                  "G1 X6.000 Y0.500 F800.000 S100\n"
                  "G0 X6.000 Y1.500 S0\n"
                  "G1 X2.000 Y1.500 F800.000 S100\n"
                + tail,
            -1},
        // The outline runs down through a vertex on the second line: one crossing there, not two.
        {"outline through a vertex on a line",
            planOf(hatched({{{{0.25, 0}, {0.75, 0}, {0.75, 1}, {0.25, 1}, {0.125, 0.375}}, true}})),
            head + armed
                + "G0 X1.667 Y0.500 S0\n"
                  "G1 X6.000 Y0.500 F800.000 S100\n"
                  "G0 X6.000 Y1.500 S0\n"
                  "G1 X1.000 Y1.500 F800.000 S100\n"
                  "G0 X1.400 Y2.500 S0\n"
                  "G1 X6.000 Y2.500 F800.000 S100\n"
                  "G0 X6.000 Y3.500 S0\n"
                  "G1 X1.800 Y3.500 F800.000 S100\n"
                + tail,
            -1},
    };
    // Where seconds is −1 the estimate is not checked.
    for (const Case& c : cases) {
        EXPECT_EQ(c.plan.gcode(), c.gcode) << c.name;
        if (c.seconds >= 0) { // timed only where the distances are round
            EXPECT_NEAR(c.plan.estimatedSeconds, c.seconds, 1e-9) << c.name;
        }
    }
}

TEST(PlannerTest, LimitsHoldExactlyAtTheirBoundsAndFailOnePast)
{
    // Intervals of 1/32 mm keep every count exact in binary.
    constexpr double interval = 0.03125;
    // Strips 0.1 wide placed every 0.2, so each scan line crosses count separate segments, each
    // written as a rapid and a burn.
    const auto strips = [](int count) {
        std::vector<Contour> contours;
        for (int i = 0; i < count; ++i) {
            const double left = 0.2 * i;
            contours.push_back({{{left, 0}, {left + 0.1, 0}, {left + 0.1, 1}, {left, 1}}, true});
        }
        return contours;
    };
    // The layer height is lines × interval, so the layer has exactly that many scan lines.
    const auto fillOf = [&](std::vector<Contour> contours, double lines) {
        Layer layer = layerOf(std::move(contours), Operation::fill, 10, lines * interval);
        layer.interval = interval;
        return layer;
    };
    // A single black pixel stretched over columns × rows cells of the given side.
    const auto rasterOf = [&](double columns, double rows, double cellSide) {
        Layer layer = layerOf({}, Operation::threshold, columns * cellSide, rows * cellSide);
        layer.interval = cellSide;
        layer.raster = Raster{1, 1, {0}};
        return layer;
    };
    const std::vector<Contour> triangles(67, Contour{{{0, 0}, {1, 0}, {0.5, 1}}, true}); // 201 points
    struct Case {
        const char* name;
        Layer layer;
        std::string failure;
        std::size_t moves = 0; // of an accepted layer
    };
    // 40,000 lines × 2 moves gives 80,000. Fifty identical squares cancel under the even-odd rule
    // and give 0 moves, while their 200 points × 40,000 lines sit exactly on the 8,000,000 work
    // bound; 201 × 39,801 is 8,000,001. The raster bound is 1,000,000 cells: 1000 × 1000 passes,
    // but 9901 × 101 is 1,000,001 and is refused.
    const Case cases[] = {
        {"40,000 scan lines", fillOf({unitSquare}, 40'000), "", 80'000},
        {"40,001 scan lines", fillOf({unitSquare}, 40'001), limitText},
        {"fill work 200 points × 40,000 lines", fillOf(std::vector<Contour>(50, unitSquare), 40'000), "", 0},
        {"fill work 201 points × 39,801 lines", fillOf(triangles, 39'801), limitText},
        // Five segments on each of 25,000 lines.
        {"fill of 250,000 moves", fillOf(strips(5), 25'000), "", 250'000},
        {"fill of 250,010 moves", fillOf(strips(5), 25'001), limitText},
        {"1000 × 1000 raster cells", rasterOf(1000, 1000, 0.5), "", 2000},
        {"9901 × 101 raster cells", rasterOf(9901, 101, 0.5), limitText},
        // A one-cell-wide raster writes two moves a row.
        {"raster of 125,000 rows", rasterOf(1, 125'000, interval), "", 250'000},
        {"raster of 125,001 rows", rasterOf(1, 125'001, interval), limitText},
    };
    for (const Case& c : cases) {
        Project project = projectOf({c.layer});
        // A 5000 mm square machine lets the tallest and widest layers fit, so only the count
        // limits decide.
        project.machine.width = project.machine.height = 5000;
        std::size_t moves = 0;
        // moves stays 0 when make throws, which is what refused cases expect.
        EXPECT_EQ(failureOf([&] { moves = Planner::make(project).moves.size(); }), c.failure) << c.name;
        EXPECT_EQ(moves, c.moves) << c.name;
    }
}

TEST(PlannerTest, PlansMadeAtOnceOnSeveralThreadsMatchThoseMadeOneAfterAnother)
{
    std::vector<Project> projects;
    for (Operation operation : {Operation::dither, Operation::stucki, Operation::bayer, Operation::fill}) {
        Layer layer = layerOf({unitSquare, {{{0.2, 0.2}, {0.8, 0.3}, {0.5, 0.9}}, true}}, operation, 40, 30);
        // A 64 × 48 raster with varied values (i · 37 mod 251) so that dithering and the other
        // raster operations do real work.
        std::vector<std::uint8_t> pixels(64 * 48);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
        layer.raster = Raster{64, 48, std::move(pixels)};
        projects.push_back(projectOf({layer}));
    }
    std::vector<Plan> alone;
    for (const Project& project : projects)
        alone.push_back(Planner::make(project));

    std::vector<Plan> together(projects.size());
    {
        // Each jthread joins when this block ends, so every plan is written before the comparison.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < projects.size(); ++i)
            threads.emplace_back([&, i] { together[i] = Planner::make(projects[i]); });
    }
    // Planning at the same time on four threads must give plans equal to those made one after
    // another.
    EXPECT_EQ(together, alone);
}
