/*
 * Checks the Advisor, which turns a machine profile and a layer into a calibration record,
 * measures how dark a layer will burn, and picks the saved record nearest that darkness. The
 * helpers build one accepted profile and one accepted vector layer. Each table-driven test copies
 * them, applies one change through a function pointer, and checks one outcome per row, with the
 * row's name attached to any failure. Refusals by sample and failed matches by recommend follow
 * similar bounds on the profile and the settings.
 */
#include "LaserCore/Model/Advisor.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace laser;

namespace {

// Fed into numeric fields to show that NaN is refused like any out-of-range value, even though
// every comparison with NaN is false.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The accepted profile: a catalogue laser rated 10 W (the watts the expected records carry), a
// material, a thickness of 3 mm and a feed limit of 3000 that bounds the layer's feed.
Project profile()
{
    Project project;
    project.machine.laser = LaserModel::sculpfunS30Pro;
    project.machine.material = "Фанера";
    project.machine.thickness = 3.0;
    project.machine.maxFeed = 3000;
    return project;
}

// A vector fill layer whose settings all lie inside the accepted ranges; each refusal row moves
// one of them to a bound or just past it.
Layer testLayer()
{
    Layer layer("Проба", 20, 20, {Contour{{{0, 0}, {1, 0}, {1, 1}}, true}});
    layer.operation = Operation::fill;
    layer.feed = 1200;
    layer.power = 60;
    layer.passes = 2;
    layer.interval = 0.1;
    return layer;
}

// The raster is one row high, so its column count equals the pixel count; an empty vector gives a
// raster with no pixels, for which darkness has no answer.
Layer rasterLayer(std::vector<std::uint8_t> pixels, Operation operation = Operation::dither)
{
    const auto count = static_cast<std::int64_t>(pixels.size());
    Layer layer("Фото", 20, 20, {}, Raster{count, 1, std::move(pixels)});
    layer.operation = operation;
    return layer;
}

} // namespace

TEST(AdvisorTest, SampleRecordsTheProfileAndTheLayer)
{
    Project project = profile();
    // The spaces and newline around the material are trimmed in the record.
    project.machine.material = "  Фанера\n";
    const Layer layer = testLayer();
    // Feed, power, passes, interval and operation come from the layer; model, watts, material and
    // thickness come from the profile; darkness is 1 because the layer is a fill.
    const Calibration sample = Advisor::sample(project, layer);
    // Fields in order: id, model, watts, material, thickness, operation, darkness, interval, feed,
    // power, passes; the id is copied from the result because each call draws a new one.
    Calibration expected{sample.id, "SCULPFUN S30 Pro", 10, "Фанера", 3.0, Operation::fill, 1, 0.1, 1200, 60, 2};
    EXPECT_EQ(sample, expected);
    // Two samples of the same inputs are still distinct records.
    EXPECT_NE(Advisor::sample(project, layer).id, sample.id);

    // A custom laser takes its trimmed name from customModel and its watts from customWatts.
    project.machine.laser = LaserModel::custom;
    project.machine.customModel = " Мой станок ";
    project.machine.customWatts = 7.5;
    // One black and one white pixel under dither give darkness 0.5.
    const Calibration custom = Advisor::sample(project, rasterLayer({0, 255}));
    EXPECT_EQ(custom.model, "Мой станок");
    EXPECT_EQ(custom.watts, 7.5);
    EXPECT_EQ(custom.operation, Operation::dither);
    EXPECT_EQ(custom.darkness, 0.5);
}

TEST(AdvisorTest, SampleRefusesAnIncompleteTest)
{
    struct Case {
        const char* name;
        void (*change)(Project&, Layer&);
        bool accepted;
    };
    // Rows at a bound must pass and rows just past it must fail, and every failure carries the
    // same message. customWatts is checked even with a catalogue laser, since it overrides the
    // catalogue rating. The maxFeed row lowers the feed too, so only maxFeed causes the refusal.
    // The blank material includes a non-breaking space, which counts as white space.
    const Case cases[] = {
        {"custom model without watts", [](Project& p, Layer&) { p.machine.laser = LaserModel::custom; p.machine.customModel = "Мой"; }, false},
        {"no model at all", [](Project& p, Layer&) { p.machine.laser.reset(); }, false},
        {"watts 0.1", [](Project& p, Layer&) { p.machine.customWatts = 0.1; }, true},
        {"watts below 0.1", [](Project& p, Layer&) { p.machine.customWatts = 0.099; }, false},
        {"watts 1000", [](Project& p, Layer&) { p.machine.customWatts = 1000; }, true},
        {"watts above 1000", [](Project& p, Layer&) { p.machine.customWatts = 1000.01; }, false},
        {"watts NaN", [](Project& p, Layer&) { p.machine.customWatts = notANumber; }, false},
        {"custom name blank", [](Project& p, Layer&) { p.machine.laser = LaserModel::custom; p.machine.customModel = " \t"; p.machine.customWatts = 5; }, false},
        {"no material", [](Project& p, Layer&) { p.machine.material.reset(); }, false},
        {"blank material", [](Project& p, Layer&) { p.machine.material = " \n\u00a0"; }, false},
        {"no thickness", [](Project& p, Layer&) { p.machine.thickness.reset(); }, false},
        {"thickness 0.01", [](Project& p, Layer&) { p.machine.thickness = 0.01; }, true},
        {"thickness below 0.01", [](Project& p, Layer&) { p.machine.thickness = 0.0099; }, false},
        {"thickness 100", [](Project& p, Layer&) { p.machine.thickness = 100; }, true},
        {"thickness above 100", [](Project& p, Layer&) { p.machine.thickness = 100.01; }, false},
        {"thickness NaN", [](Project& p, Layer&) { p.machine.thickness = notANumber; }, false},
        {"maxFeed below 1", [](Project& p, Layer& l) { p.machine.maxFeed = 0.9; l.feed = 0.9; }, false},
        {"maxFeed NaN", [](Project& p, Layer&) { p.machine.maxFeed = notANumber; }, false},
        {"feed 1", [](Project&, Layer& l) { l.feed = 1; }, true},
        {"feed below 1", [](Project&, Layer& l) { l.feed = 0.99; }, false},
        {"feed at maxFeed", [](Project&, Layer& l) { l.feed = 3000; }, true},
        {"feed above maxFeed", [](Project&, Layer& l) { l.feed = 3000.5; }, false},
        {"feed NaN", [](Project&, Layer& l) { l.feed = notANumber; }, false},
        {"power 0.01", [](Project&, Layer& l) { l.power = 0.01; }, true},
        {"power below 0.01", [](Project&, Layer& l) { l.power = 0.0099; }, false},
        {"power 100", [](Project&, Layer& l) { l.power = 100; }, true},
        {"power above 100", [](Project&, Layer& l) { l.power = 100.5; }, false},
        {"passes 1", [](Project&, Layer& l) { l.passes = 1; }, true},
        {"passes 0", [](Project&, Layer& l) { l.passes = 0; }, false},
        {"passes 25", [](Project&, Layer& l) { l.passes = 25; }, true},
        {"passes 26", [](Project&, Layer& l) { l.passes = 26; }, false},
        {"interval 0.025", [](Project&, Layer& l) { l.interval = 0.025; }, true},
        {"interval below 0.025", [](Project&, Layer& l) { l.interval = 0.0249; }, false},
        {"interval 20", [](Project&, Layer& l) { l.interval = 20; }, true},
        {"interval above 20", [](Project&, Layer& l) { l.interval = 20.01; }, false},
        {"interval NaN", [](Project&, Layer& l) { l.interval = notANumber; }, false},
        {"raster operation without raster", [](Project&, Layer& l) { l.operation = Operation::grayscale; }, false},
        {"raster without pixels", [](Project&, Layer& l) { l.operation = Operation::bayer; l.raster = Raster{}; }, false},
    };
    for (const Case& c : cases) {
        Project project = profile();
        Layer layer = testLayer();
        // Each row edits fresh copies, so no row sees another row's edits.
        c.change(project, layer);
        std::string outcome = "accepted";
        try {
            Advisor::sample(project, layer);
        } catch (const LaserError& error) {
            // Any LaserError's description becomes the outcome, so a refusal with a different
            // message also fails the row.
            outcome = error.errorDescription();
        }
        EXPECT_EQ(outcome, c.accepted ? "accepted" : "Укажите модель, оптическую мощность, материал, толщину и параметры удачной пробы")
            << c.name;
    }
}

TEST(AdvisorTest, DarknessOfCharacteristicLayers)
{
    struct Case {
        const char* name;
        Layer layer;
        std::optional<double> darkness;
    };
    // Line and fill layers count as solid, darkness 1, with no raster needed.
    Layer line = testLayer();
    line.operation = Operation::line;
    Layer fill = testLayer();
    // A raster operation without a raster has no darkness at all.
    Layer noRaster("Фото", 20, 20, {});
    noRaster.operation = Operation::dither;
    // invert swaps the ends: all white reads as 1 and all black as 0.
    Layer invertedWhite = rasterLayer({255, 255});
    invertedWhite.invert = true;
    Layer invertedBlack = rasterLayer({0, 0});
    invertedBlack.invert = true;
    // Contrast 2 turns gray 100 into 72.5, since 127.5 − 2 × (127.5 − 100) = 72.5, which gives the
    // expected 1 − 72.5/255.
    Layer contrast = rasterLayer({100}, Operation::grayscale);
    contrast.contrast = 2;
    // The mask is present, yet both pixels still count: darkness stays 0.5.
    Layer masked = rasterLayer({0, 255});
    masked.mask = Raster{2, 1, {0, 0}};
    // With the default threshold of 128, 100 is dark and 200 is not; 128 itself counts as light,
    // so only values strictly below the threshold are dark.
    Layer thresholdHalf = rasterLayer({100, 200}, Operation::threshold);
    Layer thresholdStrict = rasterLayer({128}, Operation::threshold);

    // Bytes at every 1024th position black, the rest white: only the exact stride sees all black.
    std::vector<std::uint8_t> everyStride(2048 * 2048, 255);
    for (std::size_t i = 0; i < everyStride.size(); i += 1024)
        everyStride[i] = 0;
    // 4,194,304 bytes ÷ 4096 = 1024, so this stride lands only on the black bytes.
    Layer full("Фото", 20, 20, {}, Raster{2048, 2048, std::move(everyStride)});

    // Black at even indices, white at odd ones. The rows fit a stride of the byte count ÷ 4096,
    // rounded down and at least 1: 4096 and 8191 bytes read every byte, and 8191 bytes hold 4096
    // blacks; 10,000 bytes give stride 2, which touches only the black even bytes, so darkness is
    // 1.
    std::vector<std::uint8_t> alternating(10'000);
    for (std::size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 == 0 ? 0 : 255;
    std::vector<std::uint8_t> alternatingAtLimit(alternating.begin(), alternating.begin() + 4096);
    std::vector<std::uint8_t> alternatingPastLimit(alternating.begin(), alternating.begin() + 8191);

    const std::vector<Case> cases = {
        {"line", line, 1.0},
        {"fill", fill, 1.0},
        {"no raster", noRaster, std::nullopt},
        {"empty raster", rasterLayer({}), std::nullopt},
        {"white", rasterLayer({255, 255, 255}), 0.0},
        {"black", rasterLayer({0, 0}), 1.0},
        {"inverted white", invertedWhite, 1.0},
        {"inverted black", invertedBlack, 0.0},
        {"half and half", rasterLayer({0, 255}, Operation::atkinson), 0.5},
        {"mask plays no part", masked, 0.5},
        {"contrast", contrast, 1 - 72.5 / 255},
        {"threshold", thresholdHalf, 0.5},
        {"threshold is strict", thresholdStrict, 0.0},
        {"4096 bytes read one by one", rasterLayer(alternatingAtLimit), 0.5},
        {"8191 bytes still stride 1", rasterLayer(alternatingPastLimit), 4096.0 / 8191.0},
        {"10,000 bytes at stride 2", rasterLayer(alternating), 1.0},
        {"2048 × 2048 at stride 1024", full, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Advisor::darkness(c.layer), c.darkness) << c.name;
}

namespace {

// A saved dither test that matches profile() and a 0.2 mm interval.
Calibration saved(double darkness)
{
    return {Uuid::random(), "SCULPFUN S30 Pro", 10, "Фанера", 3.0, Operation::dither, darkness, 0.2, 1500, 40, 1};
}

// A dither layer of darkness 0.5 with a 0.2 mm interval.
Layer halfDark()
{
    Layer layer = rasterLayer({0, 255});
    layer.interval = 0.2;
    return layer;
}

} // namespace

TEST(AdvisorTest, RecommendsTheNearestDarknessEarlierOnATie)
{
    struct Case {
        std::vector<double> darkness;
        std::optional<std::size_t> chosen;
    };
    // halfDark has darkness 0.5. A record within 0.15 of it may be chosen (0.35 and 0.65 are, 0.34
    // and 0.66 are not), and the nearest one wins (0.55 beats 0.7 and 0.2). At equal distance, as
    // with 0.375 and 0.625 (both 0.125 off), the earlier record wins in either order. In binary,
    // 0.45 and 0.55 differ from 0.5 by amounts that differ only in their last bits, and both
    // orders still pick index 0.
    const Case cases[] = {
        {{0.375, 0.625}, 0},
        {{0.625, 0.375}, 0},
        {{0.375, 0.6}, 1},
        {{0.7}, std::nullopt},
        {{0.7, 0.2, 0.55}, 2},
        {{0.65}, 0},
        {{0.35}, 0},
        {{0.66}, std::nullopt},
        {{0.34}, std::nullopt},
        {{0.55, 0.45}, 0},
        {{0.45, 0.55}, 0},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        Project project = profile();
        // emplace makes the list present but empty, so the last row tests an empty list, not an
        // absent one.
        project.calibration.emplace();
        for (double darkness : c.darkness)
            project.calibration->push_back(saved(darkness));
        const std::optional<Calibration> recommended = Advisor::recommend(project, halfDark());
        if (c.chosen)
            EXPECT_EQ(recommended, project.calibration->at(*c.chosen)) << ::testing::PrintToString(c.darkness);
        else
            EXPECT_EQ(recommended, std::nullopt) << ::testing::PrintToString(c.darkness);
    }
}

TEST(AdvisorTest, MatchingRules)
{
    struct Case {
        const char* name;
        void (*change)(Project&, Layer&, Calibration&);
        bool matches;
    };
    // Each row edits the profile, the layer or the single saved record, whose darkness matches
    // halfDark, and checks only whether a match comes back. Thickness matches within 0.04 of 3.0
    // but not 0.05; interval within 0.0009 of 0.2 but not 0.001. Material is compared trimmed and
    // case-blind in both scripts, while model, watts and operation must be exactly equal. The
    // saved feed may not exceed the current maxFeed. Saved power and passes must lie in range, and
    // the layer's own settings are ignored.
    const Case cases[] = {
        {"identical", [](Project&, Layer&, Calibration&) {}, true},
        {"thickness 3.04 against 3.0", [](Project& p, Layer&, Calibration&) { p.machine.thickness = 3.04; }, true},
        {"thickness 3.05 against 3.0", [](Project& p, Layer&, Calibration&) { p.machine.thickness = 3.05; }, false},
        {"thickness 2.96 against 3.0", [](Project& p, Layer&, Calibration&) { p.machine.thickness = 2.96; }, true},
        {"thickness 2.95 against 3.0", [](Project& p, Layer&, Calibration&) { p.machine.thickness = 2.95; }, false},
        {"interval 0.2009 against 0.2", [](Project&, Layer& l, Calibration&) { l.interval = 0.2009; }, true},
        {"interval 0.201 against 0.2", [](Project&, Layer& l, Calibration&) { l.interval = 0.201; }, false},
        {"interval 0.199 against 0.2", [](Project&, Layer& l, Calibration&) { l.interval = 0.199; }, false},
        {"material in capitals", [](Project& p, Layer&, Calibration& c) { p.machine.material = " фанера\n"; c.material = "ФАНЕРА"; }, true},
        {"Latin material in capitals", [](Project& p, Layer&, Calibration& c) { p.machine.material = "oak"; c.material = "OAK"; }, true},
        {"other material", [](Project&, Layer&, Calibration& c) { c.material = "Фанер"; }, false},
        {"other model", [](Project&, Layer&, Calibration& c) { c.model = "SCULPFUN S30"; }, false},
        {"watts not exactly equal", [](Project&, Layer&, Calibration& c) { c.watts = 10.000001; }, false},
        {"other operation", [](Project&, Layer&, Calibration& c) { c.operation = Operation::stucki; }, false},
        {"feed at the current maxFeed", [](Project& p, Layer&, Calibration&) { p.machine.maxFeed = 1500; }, true},
        {"feed above the current maxFeed", [](Project& p, Layer&, Calibration&) { p.machine.maxFeed = 1499; }, false},
        {"saved feed below 1", [](Project&, Layer&, Calibration& c) { c.feed = 0.5; }, false},
        {"saved power 0", [](Project&, Layer&, Calibration& c) { c.power = 0; }, false},
        {"saved power above 100", [](Project&, Layer&, Calibration& c) { c.power = 101; }, false},
        {"saved passes 0", [](Project&, Layer&, Calibration& c) { c.passes = 0; }, false},
        {"saved passes 26", [](Project&, Layer&, Calibration& c) { c.passes = 26; }, false},
        {"layer's own settings play no part", [](Project&, Layer& l, Calibration&) { l.feed = 0; l.power = 0; l.passes = 0; }, true},
        {"profile refused", [](Project& p, Layer&, Calibration&) { p.machine.material.reset(); }, false},
        {"maxFeed below 1", [](Project& p, Layer&, Calibration& c) { p.machine.maxFeed = 0.9; c.feed = 0.9; }, false},
        {"layer without raster", [](Project&, Layer& l, Calibration&) { l.raster.reset(); }, false},
    };
    for (const Case& c : cases) {
        Project project = profile();
        Layer layer = halfDark();
        Calibration calibration = saved(0.5);
        c.change(project, layer, calibration);
        // The record is installed after the change, so edits to it take effect.
        project.calibration = std::vector<Calibration>{calibration};
        EXPECT_EQ(Advisor::recommend(project, layer).has_value(), c.matches) << c.name;
    }

    Project withoutList = profile();
    // With calibration never set the list is absent, and nothing is recommended.
    EXPECT_EQ(Advisor::recommend(withoutList, halfDark()), std::nullopt);
}
