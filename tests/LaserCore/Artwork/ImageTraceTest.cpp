/*
 * Tests ImageTrace::layer, which turns a layer's raster, and optionally its mask, into closed
 * contours, here compared exactly with expected point lists. Small helpers build rasters from text
 * rows, blank white layers and single painted pixels, and `loop` turns lattice corners into the
 * normalised, y-flipped points the trace returns. The cases cover the result layer's fields,
 * contour order and winding, how tone and mask decide ink, tracing large sources on a reduced
 * grid, input checks, cancellation, and the caps on contour and point counts.
 */
#include "LaserCore/Artwork/ImageTrace.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace laser;

using laser::test::failureOf;

namespace {

// Expected texts from failureOf: the first for refused input, the second when every shape was
// dropped or nothing counted as ink.
const std::string parametersMessage = "Выберите растр и корректные параметры трассировки.";
const std::string nothingMessage = "Контуры не найдены. Измените порог или уменьшите отсев мелких деталей.";

// Rows of a picture: '#' black, anything else white.
Raster rasterOf(const std::vector<std::string>& rows)
{
    // Every row must be as long as rows[0], which sets the column count; '#' gives 0 and anything
    // else 255, stored row by row.
    std::vector<std::uint8_t> pixels;
    for (const std::string& row : rows)
        for (char c : row)
            pixels.push_back(c == '#' ? 0 : 255);
    return Raster{static_cast<std::int64_t>(rows[0].size()), static_cast<std::int64_t>(rows.size()), std::move(pixels)};
}

Layer picture(const std::vector<std::string>& rows)
{
    return Layer("Фото", 40, 30, {}, rasterOf(rows));
}

Layer blank(std::int64_t columns, std::int64_t rows)
{
    // All pixels are 255, so nothing is ink until `paint` darkens some.
    return Layer("Фото", 40, 30, {}, Raster{columns, rows, std::vector<std::uint8_t>(static_cast<std::size_t>(columns * rows), 255)});
}

void paint(Layer& layer, std::int64_t x, std::int64_t y, std::uint8_t value = 0)
{
    // Row-major index y × columns + x; the coordinates are not range-checked here.
    layer.raster->pixels.mutableBytes()[static_cast<std::size_t>(y * layer.raster->columns + x)] = value;
}

// A closed contour through lattice corners (x right, y down) of a columns × rows grid.
Contour loop(std::int64_t columns, std::int64_t rows, const std::vector<std::pair<int, int>>& corners)
{
    // x is divided by columns and y is flipped as 1 − y / rows, so corner (1, 0) of a 10 × 10 grid
    // becomes (0.1, 1).
    Contour contour{{}, true};
    for (auto [x, y] : corners)
        contour.points.push_back({static_cast<double>(x) / static_cast<double>(columns), 1 - static_cast<double>(y) / static_cast<double>(rows)});
    return contour;
}

} // namespace

TEST(ImageTraceTest, SinglePixelAndTheResultLayer)
{
    Layer source = blank(10, 10);
    paint(source, 1, 0);
    source.position = {12, 7};
    source.feed = 1500;
    source.power = 35;
    source.passes = 3;
    source.interval = 0.1;
    source.mask = Raster{10, 10, std::vector<std::uint8_t>(100, 255)};

    // Threshold 128 and minimum area 1 keep the one black pixel at (1, 0).
    const Layer traced = ImageTrace::layer(source, 128, 1, false);
    // Passes and interval keep the constructor's values here, so the trace must not carry over 3
    // and 0.1; the mask and raster are not expected on the result either.
    Layer expected("Фото · контуры", 40, 30, {Contour{{{0.1, 1}, {0.2, 1}, {0.2, 0.9}, {0.1, 0.9}}, true}});
    // The id is copied because the traced layer gets an id of its own, checked below.
    expected.id = traced.id;
    expected.position = {12, 7};
    expected.feed = 1500;
    expected.power = 35;
    EXPECT_EQ(traced, expected);
    EXPECT_NE(traced.id, source.id);

    // A minimum area of 2 drops the single-pixel square.
    EXPECT_EQ(failureOf([&] { ImageTrace::layer(source, 128, 2, false); }), nothingMessage);
}

TEST(ImageTraceTest, ShapesOrderAndOrientation)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::int64_t minimumArea;
        std::vector<std::vector<std::pair<int, int>>> loops;
    };
    // Equality is exact, so corner order matters: outer loops run (0, 0) → (4, 0) → (4, 4) in
    // picture coordinates, holes the other way round. A hole of four pixels survives minimum area
    // 4 but not 5.
    const std::vector<Case> cases = {
        {"bar merges its straight runs", {".....", ".###.", "....."}, 1, {{{1, 1}, {4, 1}, {4, 2}, {1, 2}}}},
        {"corner contact stays apart", {"#.", ".#"}, 1, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}},
        {"anti-diagonal contact", {".#", "#."}, 1, {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {{0, 1}, {1, 1}, {1, 2}, {0, 2}}}},
        {"L keeps its inner corner", {"#.", "##"}, 1, {{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {0, 2}}}},
        {"ring: outer then hole", {"####", "#..#", "#..#", "####"}, 4,
            {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}},
        {"small hole vanishes", {"####", "#..#", "#..#", "####"}, 5, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}},
        {"speck dropped, block kept", {"#...", "..##", "..##"}, 2, {{{2, 1}, {4, 1}, {4, 3}, {2, 3}}}},
        {"whole grid", {"##", "##"}, 1, {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}},
    };
    for (const Case& c : cases) {
        const Layer source = picture(c.rows);
        std::vector<Contour> expected;
        for (const auto& corners : c.loops)
            expected.push_back(loop(source.raster->columns, source.raster->rows, corners));
        EXPECT_EQ(ImageTrace::layer(source, 128, c.minimumArea, false).contours, expected) << c.name;
    }
}

TEST(ImageTraceTest, ToneAndMaskDecideInk)
{
    const std::vector<std::pair<int, int>> left{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<std::pair<int, int>> right{{1, 0}, {2, 0}, {2, 1}, {1, 1}};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> pixels;
        std::optional<std::vector<std::uint8_t>> mask;
        double threshold;
        bool invert;
        bool silhouette;
        std::vector<std::pair<int, int>> corners; // empty: nothing traced
    };
    // Ink is tone strictly below the threshold, so 127 counts and 128 does not, and threshold 0
    // marks nothing. A mask value below 16 excludes its pixel. With silhouette, a mask value at or
    // above the threshold is ink whatever the tone, so threshold 0 takes both pixels.
    const std::vector<Case> cases = {
        {"strictly below the threshold", {127, 128}, std::nullopt, 128, false, false, left},
        {"inverted traces the light", {0, 255}, std::nullopt, 128, true, false, right},
        {"threshold 0 traces nothing", {0, 0}, std::nullopt, 0, false, false, {}},
        {"mask below 16 excludes", {0, 0}, std::vector<std::uint8_t>{15, 16}, 128, false, false, right},
        {"silhouette from the mask", {255, 255}, std::vector<std::uint8_t>{128, 127}, 128, false, true, left},
        {"silhouette ignores the tone", {0, 0}, std::vector<std::uint8_t>{0, 200}, 128, false, true, right},
        {"silhouette threshold 0 takes all", {0, 0}, std::vector<std::uint8_t>{0, 0}, 0, false, true,
            {{0, 0}, {2, 0}, {2, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        // One 2 × 1 raster per case; `loop(2, 1, …)` maps its corners.
        Layer source("Фото", 40, 30, {}, Raster{2, 1, c.pixels});
        source.invert = c.invert;
        if (c.mask)
            source.mask = Raster{2, 1, *c.mask};
        if (c.corners.empty()) {
            EXPECT_EQ(failureOf([&] { ImageTrace::layer(source, c.threshold, 1, c.silhouette); }), nothingMessage) << c.name;
            continue;
        }
        EXPECT_EQ(ImageTrace::layer(source, c.threshold, 1, c.silhouette).contours, (std::vector<Contour>{loop(2, 1, c.corners)}))
            << c.name;
    }
}

// Expected grid: 2048 × 1024 becomes 512 × 256, so the painted 4 × 4 block is one grid pixel.
TEST(ImageTraceTest, LargeSourcesAreTracedOnTheGrid)
{
    // 2048 × 1024 on 512 × 256: a 4 × 4 block is one grid pixel, and the area counts grid pixels.
    Layer wide = blank(2048, 1024);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            paint(wide, x, y);
    EXPECT_EQ(ImageTrace::layer(wide, 128, 1, false).contours, (std::vector<Contour>{loop(512, 256, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})}));
    // That block counts as area 1, so minimum area 2 drops it.
    EXPECT_EQ(failureOf([&] { ImageTrace::layer(wide, 128, 2, false); }), nothingMessage);

    // 561 × (512 / 561) falls just below 512: a 511 × 273 grid.
    Layer odd = blank(561, 300);
    paint(odd, 560, 299);
    EXPECT_EQ(ImageTrace::layer(odd, 128, 1, false).contours,
        (std::vector<Contour>{loop(511, 273, {{510, 272}, {511, 272}, {511, 273}, {510, 273}})}));

    // A sliver narrower than one grid pixel still gets one column.
    Layer sliver = blank(3, 2048);
    for (int y = 0; y < 4; ++y)
        paint(sliver, 1, y);
    EXPECT_EQ(ImageTrace::layer(sliver, 128, 1, false).contours, (std::vector<Contour>{loop(1, 512, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})}));
}

TEST(ImageTraceTest, RefusesBadInput)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Layer good = picture({"#."});
    Layer noRaster = good;
    noRaster.raster.reset();
    Layer shortRaster = good;
    shortRaster.raster->pixels.mutableBytes().pop_back();
    // One column past the 2048 limit.
    Layer tooWide = blank(2049, 1);
    Layer badMask = good;
    // A mask with zero columns is invalid, and that is checked even with silhouette on.
    badMask.mask = Raster{0, 1, {}};
    Layer masked = good;
    masked.mask = Raster{2, 1, {255, 255}};

    struct Case {
        const char* name;
        const Layer& source;
        double threshold;
        std::int64_t minimumArea;
        bool silhouette;
        std::string message;
    };
    // Threshold must lie in 0 to 255 and the minimum area in 1 to 100; NaN is refused too. The
    // last cases sit on those bounds and pass the checks, failing only for lack of contours or,
    // with the full mask, expecting an empty message.
    const Case cases[] = {
        {"no raster", noRaster, 128, 1, false, parametersMessage},
        {"short raster", shortRaster, 128, 1, false, parametersMessage},
        {"raster over 2048", tooWide, 128, 1, false, parametersMessage},
        {"invalid mask", badMask, 128, 1, false, parametersMessage},
        {"invalid mask before silhouette", badMask, 128, 1, true, parametersMessage},
        {"threshold below 0", good, -0.001, 1, false, parametersMessage},
        {"threshold above 255", good, 255.001, 1, false, parametersMessage},
        {"threshold NaN", good, nan, 1, false, parametersMessage},
        {"minimum area 0", good, 128, 0, false, parametersMessage},
        {"minimum area 101", good, 128, 101, false, parametersMessage},
        {"silhouette without mask", good, 128, 1, true, "Для силуэта сначала добавьте маску фона."},
        {"threshold 255, area 100", good, 255, 100, false, nothingMessage},
        {"silhouette at threshold 0, area 1", masked, 0, 1, true, ""},
        {"threshold 0 passes the checks", good, 0, 1, false, nothingMessage},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { ImageTrace::layer(c.source, c.threshold, c.minimumArea, c.silhouette); }), c.message) << c.name;
}

TEST(ImageTraceTest, StopsWhenCancelled)
{
    std::stop_source source;
    // The stop is requested before the call, so the trace is expected to throw Cancelled.
    source.request_stop();
    EXPECT_THROW(ImageTrace::layer(picture({"#."}), 128, 1, false, source.get_token()), Cancelled);
}

namespace {

// A 512 × 512 picture of `pluses` plus signs (12 corners each) and `specks` single pixels
// (4 corners each), every shape apart from the others, plus `ells` L-shapes (6 corners).
Layer shapes(int pluses, int specks, int ells)
{
    Layer layer = blank(512, 512);
    for (int k = 0; k < pluses; ++k) {
        // Pluses sit on a 4-pixel pitch, 128 to a row, each covering five pixels around (x + 1, y
        // + 1), so neighbours keep a blank line between them.
        const int x = 4 * (k % 128);
        const int y = 4 * (k / 128);
        for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}})
            paint(layer, x + dx, y + dy);
    }
    for (int k = 0; k < specks; ++k)
        paint(layer, 2 * (k % 256), 164 + 2 * (k / 256));
    for (int k = 0; k < ells; ++k) {
        const int x = 4 * k;
        for (auto [dx, dy] : {std::pair{0, 0}, {0, 1}, {1, 1}})
            paint(layer, x + dx, 250 + dy);
    }
    return layer;
}

} // namespace

TEST(ImageTraceTest, PointAndContourCaps)
{
    const std::string limit = LaserError::limit().errorDescription();

    // 20,000 contours are accepted; one more is refused with the limit error.
    const Layer atContourCap = shapes(0, 20'000, 0);
    EXPECT_EQ(ImageTrace::layer(atContourCap, 128, 1, false).contours.size(), 20'000u);
    EXPECT_EQ(failureOf([&] { ImageTrace::layer(shapes(0, 20'001, 0), 128, 1, false); }), limit);

    // 5,000 × 12 + 10,000 × 4 = 100,000 points; an L in place of one speck adds the smallest step.
    const Layer atPointCap = shapes(5'000, 10'000, 0);
    std::size_t points = 0;
    for (const Contour& contour : ImageTrace::layer(atPointCap, 128, 1, false).contours)
        points += contour.points.size();
    EXPECT_EQ(points, 100'000u);
    EXPECT_EQ(failureOf([&] { ImageTrace::layer(shapes(5'000, 9'999, 1), 128, 1, false); }), limit);

    // Dropped specks count toward neither cap.
    EXPECT_EQ(ImageTrace::layer(shapes(0, 20'001, 1), 128, 3, false).contours.size(), 1u);
}
