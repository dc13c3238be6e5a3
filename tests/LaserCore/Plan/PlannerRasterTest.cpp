/*
 * Runs raster layers through Planner::make and Planner::preview and checks the moves, the G-code
 * and the predicted burn of each cell. A cell's tone comes from its pixel after contrast,
 * brightness and inversion. The operation then turns tones into power, either as grey levels or as
 * on/off choices by fixed threshold, Bayer matrix or error diffusion, and a mask can switch cells
 * off. Rows run from the top in alternating directions, and a stroke ends only where the power
 * changes. preview also returns an engravingRaster of shades, which burnOf reads back, and the
 * error cases check which failure wins when several apply.
 */
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Plan/Planner.hpp"

#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace laser;
using laser::test::failureOf;

namespace {

constexpr std::uint8_t burnt = 21; // one pass at full power and 800 mm/min
// The shade of a cell given no power, which relativeEngravingShade reports as 255.
constexpr std::uint8_t untouched = 255;

// A raster layer of columns × rows cells of 1 mm at the origin, at full power.
Layer rasterLayer(Operation operation, std::int64_t columns, std::int64_t rows, std::vector<std::uint8_t> pixels)
{
    // Width and height equal the pixel counts, so with interval 1 each pixel is one 1 mm cell. The
    // name reappears in the raster error text tested below.
    Layer layer("Фото", static_cast<double>(columns), static_cast<double>(rows), {},
        Raster{columns, rows, std::move(pixels)});
    layer.operation = operation;
    layer.interval = 1;
    // Power 100 comes out as S1000 on the default machine in the expected moves below.
    layer.power = 100;
    return layer;
}

// The predicted burn of each cell, row-major from the top.
std::vector<std::uint8_t> burnOf(const Layer& layer)
{
    const Plan plan = Planner::preview(layer, Machine{});
    // An absent engraving raster reads as an empty vector, so a comparison fails on its size.
    return plan.engravingRaster ? plan.engravingRaster->pixels.bytes() : std::vector<std::uint8_t>{};
}

Move rapidTo(double x, double y) { return Move({x, y}, std::nullopt, 0); }
// The raster strokes in these tests run at 800 mm/min, the feed every expected G1 line carries.
Move burnTo(double x, double y, std::int64_t pwm) { return Move({x, y}, 800, pwm); }

} // namespace

// The 0.5 × 0.8 box at 3,4 still gets one cell, burnt in a single stroke along its vertical
// middle, y = 4 + 0.8/2 = 4.4. make leaves engravingRaster unset here.
TEST(PlannerRasterTest, OneCellGridIsOneStrokeAcrossTheBox)
{
    Layer layer = rasterLayer(Operation::threshold, 1, 1, {0});
    layer.width = 0.5;
    layer.height = 0.8;
    layer.position = {3, 4};
    const Plan plan = Planner::make(Project{1, Machine{}, {layer}, std::nullopt, std::nullopt});
    EXPECT_EQ(plan.moves, (std::vector<Move>{rapidTo(3, 4.4), burnTo(3.5, 4.4, 1000)}));
    EXPECT_FALSE(plan.engravingRaster);
}

// The row centres of a 2 mm high layer lie at 1.5 and 0.5. The top row runs left to right and the
// next right to left, and each still gets a pwm-0 stroke.
TEST(PlannerRasterTest, RowsRunFromTheTopBackAndForthEvenWhenNothingBurns)
{
    Layer layer = rasterLayer(Operation::threshold, 3, 2, std::vector<std::uint8_t>(6, 255));
    const Plan plan = Planner::preview(layer, Machine{});
    EXPECT_EQ(plan.moves, (std::vector<Move>{rapidTo(0, 1.5), burnTo(3, 1.5, 0), rapidTo(3, 0.5), burnTo(0, 0.5, 0)}));
    ASSERT_TRUE(plan.engravingRaster);
    EXPECT_EQ(*plan.engravingRaster, (Raster{3, 2, std::vector<std::uint8_t>(6, untouched)}));
}

TEST(PlannerRasterTest, PowerChangesOnlyWhereTheCellValueChanges)
{
    // Tones 0, 0, 255, 51 and 127 give pwm 1000, 1000, 0, 800 and 502. The two equal cells merge
    // into one stroke to x = 2, and the second pass repeats the row from its start after a fresh
    // rapid.
    Layer layer = rasterLayer(Operation::grayscale, 5, 1, {0, 0, 255, 51, 127});
    layer.passes = 2;
    const Plan plan = Planner::preview(layer, Machine{});
    // 127 gives (1 − 127/255) × 1000 = 501.96.
    EXPECT_EQ(plan.moves, (std::vector<Move>{rapidTo(0, 0.5), burnTo(2, 0.5, 1000), burnTo(3, 0.5, 0),
                              burnTo(4, 0.5, 800), burnTo(5, 0.5, 502), rapidTo(0, 0.5), burnTo(2, 0.5, 1000),
                              burnTo(3, 0.5, 0), burnTo(4, 0.5, 800), burnTo(5, 0.5, 502)}));
    // Two passes double the dose at each power level, so the expected shades use passes = 2.
    const auto shade = [](std::int64_t pwm) { return Plan::relativeEngravingShade(pwm, 1000, 800, 2); };
    EXPECT_EQ(plan.engravingRaster->pixels,
        (std::vector<std::uint8_t>{shade(1000), shade(1000), untouched, shade(800), shade(502)}));

    // Halves round away from zero: (1 − 127.5/255) × 1 = 0.5.
    Layer faint = rasterLayer(Operation::grayscale, 1, 1, {127});
    faint.brightness = 0.5;
    // Power 0.1 scales full power down to a pwm of 1, so this cell gets power only if the half
    // rounds up.
    faint.power = 0.1;
    EXPECT_EQ(Planner::preview(faint, Machine{}).moves.back().pwm, 1);
}

TEST(PlannerRasterTest, ToneFollowsBrightnessContrastAndInversion)
{
    struct Case {
        std::uint8_t pixel;
        double contrast;
        double brightness;
        bool invert;
        double threshold;
        bool burns;
    };
    // A cell burns when its tone lies strictly below the threshold: 100 burns against 101 but not
    // against 100, and a threshold of 0 burns nothing.
    const Case cases[] = {
        {100, 1, 0, false, 101, true},
        {100, 1, 0, false, 100, false},
        {100, 2, 0, false, 73, true}, // (100 − 127.5) × 2 + 127.5 = 72.5
        {100, 2, 0, false, 72.5, false},
        {0, 1, 255, false, 128, false},
        {200, 5, 0, false, 255, false}, // 490, capped at 255
        {254, 1, 0, false, 255, true},
        {255, 1, 0, false, 255, false},
        {0, 1, -255, true, 255, false}, // below 0 is 0, inverted to 255
        {255, 1, 255, true, 1, true}, // above 255 is 255, inverted to 0
        {0, 1, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        Layer layer = rasterLayer(Operation::threshold, 1, 1, {c.pixel});
        layer.contrast = c.contrast;
        layer.brightness = c.brightness;
        layer.invert = c.invert;
        layer.threshold = c.threshold;
        EXPECT_EQ(burnOf(layer), (std::vector<std::uint8_t>{c.burns ? burnt : untouched}))
            << +c.pixel << " × " << c.contrast << " + " << c.brightness << (c.invert ? " inverted" : "")
            << " against " << c.threshold;
    }
}

TEST(PlannerRasterTest, BayerThresholdsSpreadAroundTheLayerThreshold)
{
    // Index matrix entries ≥ 8 are the only cells with a threshold above 0 when the layer's is 0.
    const std::vector<std::uint8_t> upperHalf{
        0, 1, 0, 1,
        1, 0, 1, 0,
        0, 1, 0, 1,
        1, 0, 1, 0};
    // A black pixel burns only where its cell's cut is above 0, so the pattern is that of the
    // index entries of 8 or more.
    Layer black = rasterLayer(Operation::bayer, 4, 4, std::vector<std::uint8_t>(16, 0));
    black.threshold = 0;
    std::vector<std::uint8_t> expected;
    for (std::uint8_t upper : upperHalf)
        expected.push_back(upper ? burnt : untouched);
    EXPECT_EQ(burnOf(black), expected);

    // With 128 the entry 0 (row 0, column 0) cuts at 8 and the entry 15 (row 3, column 0) at 248.
    struct Case {
        std::uint8_t pixel;
        double threshold;
        std::uint8_t topLeft;
        std::uint8_t bottomLeft;
    };
    // The cuts quoted here fit threshold + 16 × entry − 120, capped at 255. With threshold 255 the
    // top left, entry 0, cuts at 135, so 134 burns in both corners.
    const Case cases[] = {
        {7, 128, burnt, burnt},
        {8, 128, untouched, burnt},
        {247, 128, untouched, burnt},
        {248, 128, untouched, untouched},
        {134, 255, burnt, burnt},
        {254, 255, untouched, burnt}, // 135 at the top left; 375 capped at 255 at the bottom left
        {255, 255, untouched, untouched},
    };
    for (const Case& c : cases) {
        Layer layer = rasterLayer(Operation::bayer, 4, 4, std::vector<std::uint8_t>(16, c.pixel));
        layer.threshold = c.threshold;
        const std::vector<std::uint8_t> burn = burnOf(layer);
        ASSERT_EQ(burn.size(), 16u);
        EXPECT_EQ(burn[0], c.topLeft) << +c.pixel << " against " << c.threshold;
        EXPECT_EQ(burn[12], c.bottomLeft) << +c.pixel << " against " << c.threshold;
    }
}

TEST(PlannerRasterTest, ErrorDiffusionKernels)
{
    // Mid-grey along one row: Floyd–Steinberg alternates, Atkinson passes on less.
    EXPECT_EQ(burnOf(rasterLayer(Operation::dither, 4, 1, std::vector<std::uint8_t>(4, 128))),
        (std::vector<std::uint8_t>{untouched, burnt, untouched, burnt}));
    EXPECT_EQ(burnOf(rasterLayer(Operation::atkinson, 4, 1, std::vector<std::uint8_t>(4, 128))),
        (std::vector<std::uint8_t>{untouched, burnt, burnt, untouched}));

    struct Case {
        Operation operation;
        // One column: the error of the top cell reaches two rows down only through the wider kernels;
        // the middle cell's error is capped away at white.
        std::uint8_t bottomOfColumn;
        // Odd rows run right to left and spread their error leftwards.
        std::uint8_t leftOfSecondRow;
    };
    const Case cases[] = {
        {Operation::dither, burnt, burnt},
        {Operation::atkinson, untouched, burnt},
        {Operation::stucki, burnt, burnt}, // 118 + 100 × 4/42
        {Operation::jarvis, untouched, burnt}, // 118 + 100 × 5/48
    };
    for (const Case& c : cases) {
        // The top 100 burns and leaves an error of 100, and the middle 255 stays white whatever it
        // receives. The bottom 118 therefore crosses the threshold only by what the top sends two
        // rows down.
        const std::vector<std::uint8_t> column = burnOf(rasterLayer(c.operation, 1, 3, {100, 255, 118}));
        ASSERT_EQ(column.size(), 3u);
        EXPECT_EQ(column[0], burnt);
        EXPECT_EQ(column[1], untouched);
        EXPECT_EQ(column[2], c.bottomOfColumn) << c.operation.rawValue();

        // Row 0 is white and carries no error. Row 1 starts at its right cell, 200, which stays
        // white and passes −55 leftwards. That pulls 130 under the threshold only when the kernel
        // is mirrored.
        const std::vector<std::uint8_t> square = burnOf(rasterLayer(c.operation, 2, 2, {255, 255, 130, 200}));
        EXPECT_EQ(square, (std::vector<std::uint8_t>{untouched, untouched, c.leftOfSecondRow, untouched}))
            << c.operation.rawValue();
    }
}

TEST(PlannerRasterTest, ErrorPreservingKernelsKeepTheMeanTone)
{
    // Atkinson is left out, as it passes on only six eighths of the error.
    for (Operation operation : {Operation::dither, Operation::stucki, Operation::jarvis}) {
        for (std::uint8_t grey : {64, 128, 200}) {
            const std::vector<std::uint8_t> burn
                = burnOf(rasterLayer(operation, 48, 48, std::vector<std::uint8_t>(48 * 48, grey)));
            // The burnt share should match the darkness within 2 %: grey 64 gives (255 − 64)/255 ≈
            // 0.75.
            const double share = static_cast<double>(std::count(burn.begin(), burn.end(), burnt)) / (48 * 48);
            EXPECT_NEAR(share, (255 - grey) / 255.0, 0.02) << operation.rawValue() << " at " << +grey;
        }
    }
}

TEST(PlannerRasterTest, ThresholdZeroBurnsNothing)
{
    for (Operation operation : {Operation::threshold, Operation::dither, Operation::atkinson, Operation::stucki,
             Operation::jarvis}) {
        // Every pixel is black, so white cells would pass negative error on, yet a threshold of 0
        // still burns no cell under any kernel.
        Layer layer = rasterLayer(operation, 3, 3, std::vector<std::uint8_t>(9, 0));
        layer.threshold = 0;
        EXPECT_EQ(burnOf(layer), std::vector<std::uint8_t>(9, untouched)) << operation.rawValue();
    }
}

TEST(PlannerRasterTest, MaskSwitchesCellsOff)
{
    // Brightness 255 and inversion make every tone 0, whatever the (possibly rendered) pixels.
    struct Case {
        const char* name;
        std::optional<ReliefOptions> relief;
        std::uint8_t dark;
        std::uint8_t light;
        bool darkBurns;
    };
    // maskBlack 0.5 moves the switch-off point from 15/16 to 127/128, and a dark background lets a
    // black mask cell through.
    ReliefOptions halfBlack;
    halfBlack.maskBlack = 0.5;
    ReliefOptions darkBackground = halfBlack;
    darkBackground.whiteBackground = false;
    const Case cases[] = {
        {"no relief", std::nullopt, 15, 16, false},
        {"relief, mask black at 0.5", halfBlack, 127, 128, false},
        {"relief on a dark background", darkBackground, 0, 0, true},
    };
    for (const Case& c : cases) {
        Layer layer = rasterLayer(Operation::threshold, 2, 1, {0, 0});
        layer.brightness = 255;
        layer.invert = true;
        layer.relief = c.relief;
        // Mask and layer are both 2 × 1, so each cell reads its own mask pixel.
        layer.mask = Raster{2, 1, {c.dark, c.light}};
        const std::vector<std::uint8_t> burn = burnOf(layer);
        EXPECT_EQ(burn, (std::vector<std::uint8_t>{c.darkBurns ? burnt : untouched, burnt})) << c.name;
    }

    // A masked cell neither takes nor passes on diffusion error.
    Layer layer = rasterLayer(Operation::dither, 3, 1, {0, 128, 128});
    layer.mask = Raster{3, 1, {255, 0, 255}};
    // Unmasked, the middle 128 would stay white and push about −55 onto the last cell, burning it.
    // Masked, the last 128 stays white.
    EXPECT_EQ(burnOf(layer), (std::vector<std::uint8_t>{burnt, untouched, untouched}));
}

TEST(PlannerRasterTest, LargeGridsShareDownsampledPreviewPixels)
{
    std::vector<std::uint8_t> pixels(2048, 255);
    pixels[2] = 0;
    // 75 / 0.025 gives 3000 columns, more than the 2048 a valid Raster may hold, so preview pixels
    // cover several cells, while the 300 rows fit.
    Layer layer("Фото", 75, 7.5, {}, Raster{2048, 1, pixels});
    layer.operation = Operation::threshold;
    layer.interval = 0.025; // 3000 × 300 cells
    layer.power = 100;
    const Plan plan = Planner::preview(layer, Machine{});
    ASSERT_TRUE(plan.engravingRaster);
    EXPECT_EQ(plan.engravingRaster->columns, 2048);
    EXPECT_EQ(plan.engravingRaster->rows, 300);
    // Cells 3 (black) and 4 (white) share pixel 2; the darker wins on every row, whichever way it runs.
    for (std::int64_t row : {0, 1}) {
        EXPECT_EQ(plan.engravingRaster->pixels[static_cast<std::size_t>(row * 2048 + 2)], burnt);
        EXPECT_EQ(plan.engravingRaster->pixels[static_cast<std::size_t>(row * 2048 + 3)], untouched);
    }
}

TEST(PlannerRasterTest, InputChecksComeBeforeAnyMove)
{
    // failureOf gives the failure text of the call, and an empty text when make succeeds, as the
    // 1000 × 1000 case expects.
    const std::string limitText = LaserError::limit().errorDescription();
    const std::string rasterText = "Некорректный растр слоя «Фото»";
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        std::string failure;
    };
    // An invalid or absent raster is reported before a grid over the cell limit, and the grid
    // limit before an invalid mask. 4000 × 4000 cells fail, while 1000 × 1000 pass.
    const Case cases[] = {
        {"99 bytes for 10 × 10", [](Layer& l) { l.raster = Raster{10, 10, std::vector<std::uint8_t>(99)}; }, rasterText},
        {"no raster", [](Layer& l) { l.raster.reset(); }, rasterText},
        {"2049 columns", [](Layer& l) { l.raster = Raster{2049, 1, std::vector<std::uint8_t>(2049)}; }, rasterText},
        {"mask with 0 columns", [](Layer& l) { l.mask = Raster{0, 1, {}}; }, "Некорректная маска растра"},
        {"4000 × 4000 cells", [](Layer& l) { l.width = l.height = 100, l.interval = 0.025; }, limitText},
        {"bad raster before the grid", [](Layer& l) {
             l.width = l.height = 100, l.interval = 0.025;
             l.raster->pixels.mutableBytes().pop_back();
         }, rasterText},
        {"grid before the mask", [](Layer& l) {
             l.width = l.height = 100, l.interval = 0.025;
             l.mask = Raster{};
         }, limitText},
        {"1000 × 1000 cells", [](Layer& l) { l.width = l.height = 25, l.interval = 0.025; }, ""},
        // Every cell changes power: about 1000 moves a row outgrow the move limit within the layer.
        {"a checkerboard of 1000 × 1000 cells", [](Layer& l) {
             l.width = l.height = 25, l.interval = 0.025;
             std::vector<std::uint8_t> pixels(1000);
             for (std::size_t i = 0; i < pixels.size(); i += 2)
                 pixels[i] = 255;
             // The one-row raster is stretched over all 1000 rows, so every row alternates burnt
             // and white cell by cell.
             l.raster = Raster{1000, 1, std::move(pixels)};
         }, limitText},
    };
    for (const Case& c : cases) {
        // Each case starts from a valid 2 × 2 checker and changes one thing.
        Layer layer = rasterLayer(Operation::threshold, 2, 2, {0, 255, 255, 0});
        c.change(layer);
        EXPECT_EQ(failureOf([&] { Planner::make(Project{1, Machine{}, {layer}, std::nullopt, std::nullopt}); }), c.failure)
            << c.name;
    }
}

TEST(PlannerRasterTest, SmallRastersWriteTheirExactGCode)
{
    // Every case below burns at least one cell, so each head arms the laser with M4 S0.
    const std::string head = "M5\nG21 G90 G94 G17 G54 G40 G49 G80\nM4 S0\n";
    const std::string tail = "M5\n";
    // Both helpers take the layer by value and return the changed copy, so cases can be built in
    // place in the const array.
    const auto placed = [](Layer layer, double x, double y) {
        layer.position = {x, y};
        return layer;
    };
    const auto masked = [](Layer layer, Raster mask) {
        layer.mask = std::move(mask);
        return layer;
    };
    struct Case {
        const char* name;
        Layer layer;
        std::string gcode;
    };
    // For a layer of 1 mm cells placed at x, y, the row centres run from y + rows − 0.5 down to y
    // + 0.5. Equal neighbouring powers merge into one G1, as in the threshold case's single
    // stroke.
    const Case cases[] = {
        // Rows from the top: 0 and 51 give 1000 and 800; back from the right, 255 and 204 give 0 and 200.
        {"2 × 2 grayscale", placed(rasterLayer(Operation::grayscale, 2, 2, {0, 51, 204, 255}), 3, 4),
            head
                + "G0 X3.000 Y5.500 S0\n"
                  "G1 X4.000 Y5.500 F800.000 S1000\n"
                  "G1 X5.000 Y5.500 F800.000 S800\n"
                  "G0 X5.000 Y4.500 S0\n"
                  "G1 X4.000 Y4.500 F800.000 S0\n"
                  "G1 X3.000 Y4.500 F800.000 S200\n"
                + tail},
        {"flat grey 4 × 1 under threshold", placed(rasterLayer(Operation::threshold, 4, 1, {100, 100, 100, 100}), 2, 3),
            head
                + "G0 X2.000 Y3.500 S0\n"
                  "G1 X6.000 Y3.500 F800.000 S1000\n"
                + tail},
        // Tones with the error carried: 100 burns, 143.75 stays white, 51.33 and 122.46 burn.
        {"flat grey 4 × 1 under Floyd–Steinberg", placed(rasterLayer(Operation::dither, 4, 1, {100, 100, 100, 100}), 2, 3),
            head
                + "G0 X2.000 Y3.500 S0\n"
                  "G1 X3.000 Y3.500 F800.000 S1000\n"
                  "G1 X4.000 Y3.500 F800.000 S0\n"
                  "G1 X6.000 Y3.500 F800.000 S1000\n"
                + tail},
        // Grey 100 against 8, 136, 40, 168 on the top row and 200, 72, 232, 104 below, indexed by
        // grid column while the lower row runs right to left.
        {"4 × 2 Bayer", placed(rasterLayer(Operation::bayer, 4, 2, std::vector<std::uint8_t>(8, 100)), 1, 1),
            head
                + "G0 X1.000 Y2.500 S0\n"
                  "G1 X2.000 Y2.500 F800.000 S0\n"
                  "G1 X3.000 Y2.500 F800.000 S1000\n"
                  "G1 X4.000 Y2.500 F800.000 S0\n"
                  "G1 X5.000 Y2.500 F800.000 S1000\n"
                  "G0 X5.000 Y1.500 S0\n"
                  "G1 X3.000 Y1.500 F800.000 S1000\n"
                  "G1 X2.000 Y1.500 F800.000 S0\n"
                  "G1 X1.000 Y1.500 F800.000 S1000\n"
                + tail},
        // The 4 × 2 mask is read at columns 1 and 3 of its lower row: 15 switches off, 16 lets through.
        {"mask gate at 15 and 16",
            masked(placed(rasterLayer(Operation::threshold, 2, 1, {0, 0}), 0, 0),
                Raster{4, 2, {255, 255, 255, 255, 0, 15, 0, 16}}),
            head
                + "G0 X0.000 Y0.500 S0\n"
                  "G1 X1.000 Y0.500 F800.000 S0\n"
                  "G1 X2.000 Y0.500 F800.000 S1000\n"
                + tail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Planner::make(Project{1, Machine{}, {c.layer}, std::nullopt, std::nullopt}).gcode(), c.gcode)
            << c.name;
}

TEST(PlannerRasterTest, PreviewOfASmallLayerHoldsTheShadeOfEachCell)
{
    // Full power at 800 mm/min burns to 255 × e^−2.5 ≈ 21; 800 of 1000 to 34.5, 200 to 154.7.
    const Plan plan = Planner::preview(rasterLayer(Operation::grayscale, 2, 2, {0, 51, 204, 255}), Machine{});
    ASSERT_TRUE(plan.engravingRaster);
    // 35 and 155 are 34.5 and 154.7 rounded, and pwm 0 leaves the untouched 255.
    EXPECT_EQ(*plan.engravingRaster, (Raster{2, 2, {21, 35, 155, 255}}));
}

TEST(PlannerRasterTest, EachDiffusionKernelSpreadsItsOwnWeightsAheadOfTravel)
{
    // On each fixture a weight one off, a weight of the kernel in another entry's place, a divisor one
    // off, or a kernel not mirrored on the right-to-left rows changes at least one cell. No cell
    // lies within one grey level of the threshold, so single or double error rows agree.
    struct Case {
        Operation operation;
        std::int64_t columns;
        std::vector<std::uint8_t> pixels;
        std::vector<std::string> burns;
    };
    const Case cases[] = {
        {Operation::dither, 4,
            {224, 155, 183, 54,
                145, 219, 117, 226,
                108, 204, 169, 80},
            {"...#",
                "#.#.",
                "..#."}},
        {Operation::atkinson, 5,
            {131, 137, 112, 97, 131,
                151, 138, 245, 127, 148,
                171, 52, 77, 106, 155},
            {".###.",
                ".....",
                "####."}},
        {Operation::stucki, 8,
            {140, 153, 183, 216, 154, 214, 143, 250,
                238, 157, 168, 31, 112, 35, 228, 26,
                212, 56, 96, 122, 201, 203, 136, 237,
                151, 139, 247, 58, 51, 116, 96, 244},
            {"......#.",
                "..####.#",
                ".##...#.",
                ".#.##.#."}},
        {Operation::jarvis, 8,
            {140, 151, 183, 216, 154, 219, 137, 243,
                239, 155, 166, 31, 112, 76, 228, 240,
                212, 68, 98, 25, 112, 199, 136, 190,
                93, 159, 142, 155, 139, 106, 29, 104},
            {"......#.",
                "..####..",
                ".###..#.",
                "##...###"}},
    };
    for (const Case& c : cases) {
        // The row count comes from the expected pattern, so pixels must hold columns × rows
        // values.
        const auto rows = static_cast<std::int64_t>(c.burns.size());
        const std::vector<std::uint8_t> burn = burnOf(rasterLayer(c.operation, c.columns, rows, c.pixels));
        std::vector<std::string> burns(c.burns.size());
        // Rebuilds the burn as one string per row, '#' for burnt and '.' for any other shade, with
        // cell i landing in row i / columns.
        for (std::size_t i = 0; i < burn.size(); ++i)
            burns[i / static_cast<std::size_t>(c.columns)] += burn[i] == burnt ? '#' : '.';
        EXPECT_EQ(burns, c.burns) << c.operation.rawValue();
    }
}
