/*
 * Checks Relief::render, which turns an 8-bit grey source, an optional depth map and an optional
 * mask into a relief raster under ReliefOptions. Small helpers build uniform, drawn and
 * checkerboard rasters or read PGM fixtures, and each test calls the local render wrapper and
 * compares output bytes, sizes or thrown errors. Every refusal must equal LaserError::invalid with
 * the one shared text. The tests pin each option's range, the working-size cap, how radii scale
 * and round, depth levels, mask fading, the tone of the coarse blur and the lighting direction,
 * and end with one byte-exact reference rendering.
 */
#include "LaserCore/Artwork/Relief.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string_view>

using namespace laser;

namespace {

// Every bad option, gap, radius order or broken raster must raise exactly this message, so whole
// LaserError values are compared rather than just the exception type.
constexpr const char* refusal = "Некорректные параметры рельефа или маски";

// The size is multiplied in int64 before the cast, so 0 × 0 gives an empty pixel vector and 2049 ×
// 1 gives 2049 bytes; both cases are used as broken inputs below.
Raster uniform(std::int64_t columns, std::int64_t rows, std::uint8_t value)
{
    return Raster{columns, rows, std::vector<std::uint8_t>(static_cast<std::size_t>(columns * rows), value)};
}

// Pixel (x, y) is stored at index y × columns + x, the row-major layout that every test in this
// file uses when it indexes results.
Raster drawn(std::int64_t columns, std::int64_t rows, const std::function<std::uint8_t(std::int64_t, std::int64_t)>& value)
{
    Raster raster = uniform(columns, rows, 0);
    std::vector<std::uint8_t>& pixels = raster.pixels.mutableBytes();
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x)
            pixels[static_cast<std::size_t>(y * columns + x)] = value(x, y);
    return raster;
}

Raster checkerboard(std::int64_t columns, std::int64_t rows)
{
    // Neighbours always differ because the value follows the parity of x + y: (0, 0) is 20 and (1,
    // 0) is 230. This gives blurs, detail bands and the light strong local variation to act on.
    return drawn(columns, rows, [](std::int64_t x, std::int64_t y) { return (x + y) % 2 ? 230 : 20; });
}

// Binary grey PGM with a plain "P5 columns rows 255" header.
Raster readPgm(const std::string& name)
{
    std::istringstream in(test::readFile(test::dataPath("relief") / name));
    std::string magic;
    Raster raster;
    int maximum = 0;
    in >> magic >> raster.columns >> raster.rows >> maximum;
    // Consumes the single whitespace byte after the maximum so that the binary data starts at the
    // next byte; without it every pixel would shift by one.
    in.get();
    std::vector<std::uint8_t>& pixels = raster.pixels.mutableBytes();
    pixels.resize(static_cast<std::size_t>(raster.columns * raster.rows));
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // The header and a full read are checked here, with the file name in the message, but the
    // raster is returned either way and the caller's size checks then fail on their own.
    EXPECT_TRUE(magic == "P5" && maximum == 255 && in) << name;
    return raster;
}

// Only the photo and the coarse depth blur take part: the tone is 0.42 × coarse + 0.58 × photo.
ReliefOptions coarseOnly()
{
    ReliefOptions options;
    // With the light and compression at 0, unit strength and contrast, and every other band weight
    // at 0, tests can work out the expected tone by hand from the formula above.
    options.lightStrength = 0;
    options.compression = 0;
    options.localContrast = 1;
    options.strength = 1;
    options.primary = 1;
    options.secondary = 0;
    options.detail = 0;
    options.micro = 0;
    options.imageDetail = 0;
    options.fineDetail = 0;
    options.microTexture = 0;
    return options;
}

// The defaults let a test leave out the depth, the mask or the options; a missing depth falls back
// to the source, as DepthDefaultsToTheSource shows.
Raster render(const Raster& source, const std::optional<Raster>& depth = {}, const std::optional<Raster>& mask = {},
    const ReliefOptions& options = {})
{
    return Relief::render(source, depth, mask, options);
}

} // namespace

TEST(ReliefTest, MatchesTheReferenceRenderingByteForByte)
{
    // Every option off its default, a depth and a mask of other sizes than the source, and radii that
    // round half away from zero at this working size (80 × 160 / 1024 = 12.5 becomes 13).
    ReliefOptions options;
    // Values are picked to move each stage away from its default so the reference bytes cover
    // every option at once.
    options.gamma = 1.3;
    options.invertDepth = true;
    options.depthBlack = 0.1;
    options.depthWhite = 0.9;
    options.maskFeather = 20;
    options.maskGamma = 0.8;
    options.maskBlack = 0.05;
    options.noiseGate = 0.05;
    options.primaryRadius = 80;
    options.secondaryRadius = 20;
    options.detailRadius = 6;
    options.compression = 1.2;
    options.lightStrength = 0.8;
    options.azimuth = 200;
    options.elevation = 27.5;
    options.micro = 0.9;
    options.microTexture = 1.5;
    options.primary = 1.4;
    options.secondary = 0.7;
    options.detail = 1.6;
    options.imageDetail = 2;
    options.fineDetail = 0.5;
    options.strength = 1.3;
    options.localContrast = 1.4;
    // The three inputs come from the relief test data, and any change to blurs, rounding or the
    // order of steps in the renderer shows up as differing bytes here.
    const Raster result = render(readPgm("source.pgm"), readPgm("depth.pgm"), readPgm("mask.pgm"), options);
    const Raster expected = readPgm("expected.pgm");
    // The sizes must match before the loop, which indexes the result by the expected raster's
    // length.
    ASSERT_EQ(result.columns, expected.columns);
    ASSERT_EQ(result.rows, expected.rows);
    // Counting mismatches reports how many bytes differ instead of printing both images.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        differing += result.pixels[i] != expected.pixels[i];
    EXPECT_EQ(differing, 0u);
}

TEST(ReliefTest, RefusesEveryOptionOutsideItsRange)
{
    // One option is given as a pointer to member with its inclusive bounds, so a single loop can
    // probe every field.
    struct Range {
        double ReliefOptions::*field;
        double lowest;
        double highest;
        bool boundsAlone; // both bounds pass with the other options at their defaults
    };
    const Range ranges[] = {
        {&ReliefOptions::strength, 0.1, 2, true},
        {&ReliefOptions::primary, 0, 2, true},
        {&ReliefOptions::secondary, 0, 2.5, true},
        {&ReliefOptions::detail, 0, 3, true},
        {&ReliefOptions::micro, 0, 2, true},
        {&ReliefOptions::imageDetail, 0, 3, true},
        {&ReliefOptions::fineDetail, 0, 3, true},
        {&ReliefOptions::microTexture, 0, 2, true},
        {&ReliefOptions::localContrast, 0, 3, true},
        {&ReliefOptions::noiseGate, 0, 0.3, true},
        {&ReliefOptions::compression, 0, 4, true},
        {&ReliefOptions::lightStrength, 0, 1, true},
        {&ReliefOptions::elevation, 10, 80, true},
        {&ReliefOptions::azimuth, 0, 360, true},
        {&ReliefOptions::gamma, 0.25, 4, true},
        {&ReliefOptions::depthBlack, 0, 0.9, false},
        {&ReliefOptions::depthWhite, 0.1, 1, false},
        {&ReliefOptions::primaryRadius, 8, 80, false},
        {&ReliefOptions::secondaryRadius, 2, 24, false},
        {&ReliefOptions::detailRadius, 0.5, 6, false},
        {&ReliefOptions::fineRadius, 0.2, 2, false},
        {&ReliefOptions::maskFeather, 0, 24, true},
        {&ReliefOptions::maskBlack, 0, 0.9, false},
        {&ReliefOptions::maskWhite, 0.1, 1, false},
        {&ReliefOptions::maskGamma, 0.25, 4, true},
    };
    // A 1 × 1 raster is used as source, depth and mask, so only the option under test can cause a
    // refusal.
    const Raster pixel = uniform(1, 1, 100);
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Range& range : ranges) {
        // The next double below the lower bound and above the upper one, NaN and +infinity must
        // all be refused. For strength that means values a hair below 0.1 and a hair above 2, so
        // the bounds allow no tolerance.
        for (double value : {std::nextafter(range.lowest, -infinity), std::nextafter(range.highest, infinity),
                 std::numeric_limits<double>::quiet_NaN(), infinity}) {
            ReliefOptions options;
            // Only this field changes; every other option keeps its default.
            options.*range.field = value;
            try {
                render(pixel, pixel, pixel, options);
                ADD_FAILURE() << "accepted " << value << " for the field bounded by " << range.lowest << " … " << range.highest;
            } catch (const LaserError& error) {
                EXPECT_EQ(error, LaserError::invalid(refusal));
            }
        }
        // Fields marked false have bounds that clash with other defaults through the gap or
        // radius-order rules, so their bounds are tried in pairs in the next test instead.
        if (range.boundsAlone)
            for (double value : {range.lowest, range.highest}) {
                ReliefOptions options;
                options.*range.field = value;
                EXPECT_NO_THROW(render(pixel, pixel, pixel, options)) << value;
            }
    }
}

TEST(ReliefTest, RefusesBrokenRastersGapsAndRadiusOrder)
{
    // Each change is applied to default options, and accepted says whether render must succeed or
    // raise the shared refusal.
    struct Case {
        std::function<void(ReliefOptions&)> change;
        bool accepted;
    };
    const Case cases[] = {
        // The gaps are differences in double precision: 0.15 − 0.1 falls just short of 0.05.
        {[](ReliefOptions& o) { o.depthBlack = 0.1; o.depthWhite = 0.15; }, false},
        {[](ReliefOptions& o) { o.depthBlack = 0.5; o.depthWhite = 0.55; }, true},
        {[](ReliefOptions& o) { o.depthBlack = 0.9; o.depthWhite = 0.1; }, false},
        {[](ReliefOptions& o) { o.maskBlack = 0.1; o.maskWhite = 0.15; }, false},
        {[](ReliefOptions& o) { o.maskBlack = 0.5; o.maskWhite = 0.55; }, true},
        {[](ReliefOptions& o) { o.depthBlack = 0.9; o.depthWhite = 1; o.maskBlack = 0; o.maskWhite = 0.1; }, true},
        // The radii must strictly decrease from primary to fine.
        {[](ReliefOptions& o) { o.fineRadius = o.detailRadius = 2; }, false},
        {[](ReliefOptions& o) { o.detailRadius = o.secondaryRadius = 6; }, false},
        {[](ReliefOptions& o) { o.primaryRadius = o.secondaryRadius = 8; }, false},
        {[](ReliefOptions& o) { o.fineRadius = 2; o.detailRadius = 1; }, false},
        {[](ReliefOptions& o) { o.primaryRadius = 8; o.secondaryRadius = 6; o.detailRadius = 2; o.fineRadius = 2 * 0.99; }, true},
        {[](ReliefOptions& o) { o.primaryRadius = 80; o.secondaryRadius = 24; o.detailRadius = 6; o.fineRadius = 2; }, true},
        {[](ReliefOptions& o) { o.primaryRadius = 24.1; o.secondaryRadius = 6.1; o.detailRadius = 2.1; o.fineRadius = 0.2; }, true},
    };
    // The same 1 × 1 pixel fills all three roles, so only the changed options decide the outcome.
    const Raster pixel = uniform(1, 1, 100);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ReliefOptions options;
        cases[i].change(options);
        if (cases[i].accepted) {
            EXPECT_NO_THROW(render(pixel, pixel, pixel, options)) << "case " << i;
            continue;
        }
        try {
            render(pixel, pixel, pixel, options);
            ADD_FAILURE() << "case " << i << " accepted";
        } catch (const LaserError& error) {
            EXPECT_EQ(error, LaserError::invalid(refusal)) << "case " << i;
        }
    }

    // The broken rasters are an empty 0 × 0, 2049 columns (the size test accepts 2048), and a 10 ×
    // 10 header that has only 99 bytes.
    const Raster broken[] = {uniform(0, 0, 0), uniform(2049, 1, 0), Raster{10, 10, std::vector<std::uint8_t>(99)}};
    for (const Raster& raster : broken)
        for (int role = 0; role < 3; ++role) {
            const Raster& source = role == 0 ? raster : pixel;
            const std::optional<Raster> depth = role == 1 ? std::optional(raster) : std::nullopt;
            const std::optional<Raster> mask = role == 2 ? std::optional(raster) : std::nullopt;
            try {
                render(source, depth, mask);
                ADD_FAILURE() << raster.columns << " × " << raster.rows << " accepted in role " << role;
            } catch (const LaserError& error) {
                EXPECT_EQ(error, LaserError::invalid(refusal));
            }
        }
}

TEST(ReliefTest, WorkingSizeCapsTheLongerSideAt1024)
{
    struct Case {
        std::int64_t columns, rows, width, height;
    };
    // The longer side is capped at 1024 and the other side is scaled by the same factor and
    // truncated: 2048 × 1001 uses a factor of 0.5, and 1001 × 0.5 = 500.5 becomes 500. Inputs
    // already within the cap, such as 640 × 480, pass unchanged.
    const Case cases[] = {
        {2048, 1001, 1024, 500},
        // 1122 × (1024 / 1122) falls just below 1024 in double precision and is truncated.
        {1122, 800, 1023, 730},
        {640, 480, 640, 480},
        {1, 2048, 1, 1024},
        {2048, 1, 1024, 1},
        {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // Depth and mask shapes unlike the source show that the output size follows the source
        // alone.
        const Raster result = render(uniform(c.columns, c.rows, 90), uniform(3, 5, 200), uniform(7, 2, 255));
        EXPECT_EQ(result.columns, c.width) << c.columns << " × " << c.rows;
        EXPECT_EQ(result.rows, c.height) << c.columns << " × " << c.rows;
        EXPECT_EQ(result.pixels.size(), static_cast<std::size_t>(c.width * c.height));
    }
}

TEST(ReliefTest, OnePixelHasNoSlopeSoTheLightAddsNothing)
{
    ReliefOptions dim;
    dim.lightStrength = 0;
    ReliefOptions bright;
    bright.lightStrength = 1;
    bright.azimuth = 90;
    bright.elevation = 10;
    // For every grey value the strongest, lowest light must give the same raster as no light,
    // because a single pixel has no neighbour to form a slope.
    for (std::uint8_t value : {0, 37, 128, 255}) {
        const Raster pixel = uniform(1, 1, value);
        EXPECT_EQ(render(pixel, {}, {}, dim), render(pixel, {}, {}, bright)) << int(value);
    }
    // Defaults push black and white past the ends of the tone.
    EXPECT_EQ(render(uniform(1, 1, 0)).pixels, std::vector<std::uint8_t>{0});
    EXPECT_EQ(render(uniform(1, 1, 255)).pixels, std::vector<std::uint8_t>{255});
}

TEST(ReliefTest, TiesFallWhereSinglePrecisionPutsThem)
{
    // With contrast 2 a lone pixel p lands exactly halfway between two bytes, 2p − 127.5, in exact
    // arithmetic; only the single-precision rounding of every step decides the side. U: up, d: down,
    // for p = 64 … 191.
    const std::string_view sides = "UdUUUdUUUdUUUddUUdddUdddUdddUdddUddddddddddddUdddUUUddddddUUddddUUdUUUUUUUdUUUUUUUd"
                                   "UUUUUUUdUdUUUUUdUdUdUUUdUdddUUUdUdddUUUdUdddU";
    // On a uniform pixel the coarse blur equals the photo, so the tone is simply p / 255 and only
    // the contrast of 2 moves it.
    ReliefOptions options = coarseOnly();
    options.localContrast = 2;
    for (int p = 64; p <= 191; ++p) {
        // A 'U' adds 1: 2p − 127 when rounded up, 2p − 128 when rounded down. At p = 64 this gives
        // 0 or 1, and at p = 191 it gives 254 or 255, so the tested range never reaches a clamp.
        const int expected = 2 * p - 128 + (sides[static_cast<std::size_t>(p - 64)] == 'U');
        EXPECT_EQ(render(uniform(1, 1, static_cast<std::uint8_t>(p)), {}, {}, options).pixels[0], expected) << p;
    }
}

TEST(ReliefTest, DepthDefaultsToTheSourceAndIsStretchedToTheWorkingSize)
{
    const Raster source = checkerboard(1000, 500);
    // With no depth the source is used, so passing the source as the depth must give identical
    // output.
    EXPECT_EQ(render(source), render(source, source));

    const Raster depth = drawn(300, 300, [](std::int64_t x, std::int64_t y) { return static_cast<std::uint8_t>((x * 7 + y * 3) % 256); });
    // The nearest sample at each target cell centre, as a 1000 × 500 map of its own.
    const Raster stretched = drawn(1000, 500, [&](std::int64_t x, std::int64_t y) {
        // This is the nearest sample at each cell centre in integer arithmetic: row (2y + 1) × 300
        // / 1000, column (2x + 1) × 300 / 2000. For example x = 999 gives 599700 / 2000 = 299, the
        // last column, and x = 0 gives column 0.
        return depth.pixels[static_cast<std::size_t>((2 * y + 1) * 300 / 1000 * 300 + (2 * x + 1) * 300 / 2000)];
    });
    const Raster fromDepth = render(source, depth);
    // The renderer, given the 300 × 300 map, must match being given the map already stretched to
    // the working size, which pins the stretch to nearest-centre sampling.
    EXPECT_EQ(fromDepth, render(source, stretched));
    // Shows that the depth is actually used rather than ignored.
    EXPECT_NE(fromDepth, render(source));
}

TEST(ReliefTest, DepthLevelsClampAndInvert)
{
    struct Case {
        std::uint8_t depth;
        std::function<void(ReliefOptions&)> change;
        std::uint8_t sameAsDepth; // with the default levels
    };
    // Depth 50 lies below a black of 0.3 (76.5), so it clamps and must match depth 0 with the
    // defaults. Depth 250 lies above a white of 0.9 (229.5) and matches 255. Inversion turns 0
    // into 255 and 255 into 0, and gamma 3 keeps 0 at 0. In the last case 0 falls below a black of
    // 0.2 and is then inverted to white.
    const Case cases[] = {
        {50, [](ReliefOptions& o) { o.depthBlack = 0.3; }, 0},
        {250, [](ReliefOptions& o) { o.depthWhite = 0.9; }, 255},
        {0, [](ReliefOptions& o) { o.invertDepth = true; }, 255},
        {255, [](ReliefOptions& o) { o.invertDepth = true; o.gamma = 3; }, 0},
        {0, [](ReliefOptions& o) { o.depthBlack = 0.2; o.depthWhite = 0.3; o.invertDepth = true; }, 255},
    };
    const Raster source = checkerboard(24, 16);
    for (const Case& c : cases) {
        ReliefOptions options;
        c.change(options);
        const Raster levelled = render(source, uniform(5, 5, c.depth), {}, options);
        EXPECT_EQ(levelled, render(source, uniform(5, 5, c.sameAsDepth))) << int(c.depth);
        // The option must also change the result compared with the same depth under the defaults,
        // so none of these levels is a no-op.
        EXPECT_NE(levelled, render(source, uniform(5, 5, c.depth))) << int(c.depth);
    }
}

TEST(ReliefTest, MaskFadesToWhiteOnlyWithWhiteBackground)
{
    const Raster source = checkerboard(64, 48);
    // Black on the left half hides those columns; white on the right half keeps them.
    const Raster mask = drawn(64, 48, [](std::int64_t x, std::int64_t) { return x < 32 ? 0 : 255; });
    const Raster plain = render(source);

    ReliefOptions off;
    off.whiteBackground = false;
    // When whiteBackground is off the mask has no effect at all.
    EXPECT_EQ(render(source, {}, mask, off), plain);

    // 24 at a working side of 64 feathers by 2 pixels: only the two columns next to the edge fade.
    for (double feather : {0.0, 24.0}) {
        ReliefOptions on;
        on.maskFeather = feather;
        const Raster masked = render(source, {}, mask, on);
        for (std::int64_t y = 0; y < 48; ++y)
            for (std::int64_t x = 0; x < 64; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * 64 + x);
                // Masked columns must be pure white. With no feather the kept half is unchanged;
                // with feather 24, columns 32 and 33 are lighter than the plain render.
                if (x < 32)
                    EXPECT_EQ(masked.pixels[i], 255) << x << ", " << y;
                else if (feather == 0 || x >= 34)
                    EXPECT_EQ(masked.pixels[i], plain.pixels[i]) << x << ", " << y;
                else
                    EXPECT_GT(masked.pixels[i], plain.pixels[i]) << x << ", " << y;
            }
    }

    ReliefOptions raisedBlack;
    raisedBlack.maskBlack = 0.4;
    // A maskBlack of 0.4 (102) puts a uniform mask value of 100 below black, so the whole output,
    // stretched from the 8 × 8 mask to 64 × 48, turns white.
    EXPECT_EQ(render(source, {}, uniform(8, 8, 100), raisedBlack), uniform(64, 48, 255));
}

TEST(ReliefTest, RadiiScaleWithTheWorkingSizeRoundingHalfAwayFromZero)
{
    // 512 working columns: every radius is halved.
    const Raster source = checkerboard(512, 200);
    // Builds options from one change and renders the 512-column checkerboard, so radii scale by
    // 512 / 1024.
    const auto with = [&](const std::function<void(ReliefOptions&)>& change, const std::optional<Raster>& mask = {}) {
        ReliefOptions options;
        change(options);
        return render(source, {}, mask, options);
    };

    // 0.2 scales to 0.1, raised to 1 like 1 (0.5) and 1.4 (0.7); a blur of 0 would leave the finest
    // photo band empty and the texture weight without effect.
    const Raster finest = with([](ReliefOptions& o) { o.fineRadius = 0.2; });
    EXPECT_EQ(finest, with([](ReliefOptions& o) { o.fineRadius = 1; }));
    EXPECT_EQ(finest, with([](ReliefOptions& o) { o.fineRadius = 1.4; }));
    // Turning microTexture off changes the output, so the finest band at radius 1 is not empty.
    EXPECT_NE(finest, with([](ReliefOptions& o) { o.fineRadius = 0.2; o.microTexture = 0; }));

    // 5 scales to 2.5, rounded to 3 like 5.8 (2.9), not to 2 like 4.8 (2.4).
    const Raster detail = with([](ReliefOptions& o) { o.detailRadius = 5; });
    EXPECT_EQ(detail, with([](ReliefOptions& o) { o.detailRadius = 5.8; }));
    EXPECT_NE(detail, with([](ReliefOptions& o) { o.detailRadius = 4.8; }));

    // The feather has no minimum: 0.4 scales to 0 and leaves the mask's edge hard; 1 scales to 0.5 → 1.
    const Raster edge = drawn(512, 200, [](std::int64_t x, std::int64_t) { return x < 256 ? 0 : 255; });
    const Raster hard = with([](ReliefOptions& o) { o.maskFeather = 0; }, edge);
    EXPECT_EQ(hard, with([](ReliefOptions& o) { o.maskFeather = 0.4; }, edge));
    EXPECT_NE(hard, with([](ReliefOptions& o) { o.maskFeather = 1; }, edge));
}

TEST(ReliefTest, ToneFollowsTheCoarseDepthBlurWithRepeatedEdges)
{
    // A white strip of 4 lines at the image's edge on grey (102 = 0.4, so no error hides in a clamp)
    // at a 256-pixel working side: the coarse radius is 32 × 256 / 1024 = 8, the window holds 17
    // samples, and near the edge the repeated first line counts once for every position outside.
    const std::int64_t length = 256;
    const std::int64_t strip = 4;
    const double grey = 0.4;
    for (bool alongRows : {true, false}) {
        // The strip runs along x or along y, with the other side 3 pixels wide, so the blur is
        // checked in both directions and on every line across.
        const std::int64_t columns = alongRows ? length : 3;
        const std::int64_t rows = alongRows ? 3 : length;
        const Raster source = drawn(columns, rows, [&](std::int64_t x, std::int64_t y) {
            return (alongRows ? x : y) < strip ? 255 : 102;
        });
        const Raster result = render(source, {}, {}, coarseOnly());
        for (std::int64_t i = 0; i < length; ++i) {
            double sum = 0;
            for (std::int64_t j = i - 8; j <= i + 8; ++j)
                sum += std::max<std::int64_t>(j, 0) < strip ? 1 : grey;
            const double photo = i < strip ? 1 : grey;
            // For i = 0: 0.42 × 14 / 17 + 0.58 = 0.9259, and × 255 = 236.1, so the expected value
            // is 236.
            const double expected = std::round((0.42 * sum / 17 + 0.58 * photo) * 255);
            for (std::int64_t across = 0; across < 3; ++across) {
                const std::int64_t x = alongRows ? i : across;
                const std::int64_t y = alongRows ? across : i;
                // A tolerance of one byte allows for rounding differences between this
                // double-precision formula and the renderer.
                EXPECT_NEAR(result.pixels[static_cast<std::size_t>(y * columns + x)], expected, 1) << x << ", " << y;
            }
        }
    }
}

TEST(ReliefTest, LightBrightensSlopesThatFaceIt)
{
    struct Case {
        bool risingAlongRows; // the depth grows with the column, else with the row
        double towards;       // azimuth of a light the slope faces
        double away;
    };
    // When depth rises with the column, a light at azimuth 180 must brighten the slope and one at
    // 0 must darken it; when depth rises with the row, 270 brightens and 90 darkens.
    const Case cases[] = {{true, 180, 0}, {false, 270, 90}};
    const Raster source = uniform(64, 64, 128);
    for (const Case& c : cases) {
        const Raster depth = drawn(64, 64, [&](std::int64_t x, std::int64_t y) {
            // A step of 4 per pixel keeps the 64 values within a byte (0 … 252) while giving a
            // steady slope.
            return static_cast<std::uint8_t>(4 * (c.risingAlongRows ? x : y));
        });
        ReliefOptions facing = coarseOnly();
        facing.lightStrength = 1;
        facing.azimuth = c.towards;
        ReliefOptions turned = facing;
        turned.azimuth = c.away;
        // The centre pixel (32, 32) sits far from the edges, so the edge handling of the blurs
        // does not affect the slope there.
        const std::size_t centre = 32 * 64 + 32;
        // The same options without light give the baseline that each lit render must exceed or
        // fall below.
        const Raster flat = render(source, depth, {}, coarseOnly());
        EXPECT_GT(render(source, depth, {}, facing).pixels[centre], flat.pixels[centre]) << c.towards;
        EXPECT_LT(render(source, depth, {}, turned).pixels[centre], flat.pixels[centre]) << c.away;
    }
}
