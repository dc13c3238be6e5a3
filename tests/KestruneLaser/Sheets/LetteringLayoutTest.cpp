/*
 * Checks how LetteringLayout stacks layers into a centred column, with an optional frame sized
 * around it, and how compose builds that column from a Draft. The tests also check that compose
 * refuses bad drafts with the generators' messages. arranged returns the column layers in input
 * order, then the frame. compose puts text first, then ornament, then mark layers, then the frame,
 * and drops the text when its body is blank. The draft helper seeds each Draft from an
 * EngravingPreset before a test edits it.
 */
#include "KestruneLaser/Sheets/LetteringLayout.hpp"

#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

using laser::DesignShape;
using laser::Layer;
using laser::Point;

// Starts every layer at (7, 7), so a test can tell whether arranging moved it.
Layer box(double width, double height, std::string name = "слой")
{
    Layer layer(std::move(name), width, height, {});
    layer.position = {7, 7};
    return layer;
}

struct Placed {
    double x, y, width, height;
};

// Streams the layer name with each failure so a mismatch points to the layer it concerns.
void expectPlaced(const Layer& layer, Placed expected)
{
    EXPECT_DOUBLE_EQ(layer.position.x, expected.x) << layer.name;
    EXPECT_DOUBLE_EQ(layer.position.y, expected.y) << layer.name;
    EXPECT_DOUBLE_EQ(layer.width, expected.width) << layer.name;
    EXPECT_DOUBLE_EQ(layer.height, expected.height) << layer.name;
}

TEST(LetteringLayoutTest, ColumnAndFrames)
{
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        std::optional<DesignShape> frame;
        std::vector<Placed> expected; // the frame last
    };
    // In a column the last layer sits at y = 10 and each earlier one stands 2 above the one after
    // it. In the scalloped case the layer heights are 20, 10 and 6, giving y = 10, 10 + 6 + 2 = 18
    // and 18 + 10 + 2 = 30. The frame is 12 wider than the column and ends 3 below its top, so 30
    // + 20 + 3 = 53. Layers are centred on the widest one, and the column is never narrower than
    // 30: widths 4 and 6 still get a 42-wide frame, centred at 26.
    const Case cases[] = {
        {"text in a cartouche", {box(30, 12)}, DesignShape::cartouche, {{11, 10, 30, 12}, {5, 5, 42, 25}}},
        {"text in a shield", {box(30, 12)}, DesignShape::shield, {{14, 10, 30, 12}, {0, 0, 58, 44}}},
        {"wide text over an ornament", {box(80, 8), box(10, 10)}, std::nullopt, {{11, 22, 80, 8}, {46, 10, 10, 10}}},
        {"narrow layers keep the least width", {box(4, 3), box(6, 5)}, DesignShape::oval,
            {{24, 17, 4, 3}, {23, 10, 6, 5}, {5, 5, 42, 23}}},
        {"three layers in a scalloped frame", {box(50, 20), box(10, 10), box(22, 6)}, DesignShape::scalloped,
            {{11, 30, 50, 20}, {31, 18, 10, 10}, {25, 10, 22, 6}, {5, 5, 62, 53}}},
        {"an empty column still gets its frame", {}, DesignShape::cartouche, {{5, 5, 54, 11}}},
        {"an empty shield", {}, DesignShape::shield, {{0, 0, 70, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Layer> laid = LetteringLayout::arranged(c.layers, c.frame);
        // Stops the case before the index loop could read past either vector.
        ASSERT_EQ(laid.size(), c.expected.size());
        for (std::size_t i = 0; i < laid.size(); ++i)
            expectPlaced(laid[i], c.expected[i]);
        // The frame keeps the name and contours of its shape's own layer; only its place and size
        // come from the column.
        if (c.frame) {
            EXPECT_EQ(laid.back().name, c.frame->layer().name);
            EXPECT_EQ(laid.back().contours, c.frame->layer().contours);
        }
    }
}

TEST(LetteringLayoutTest, LoneLayerWithoutFrameKeepsItsPlace)
{
    // A lone layer without a frame stays at (7, 7) and is not moved to the column start at (11,
    // 10).
    const std::vector<Layer> laid = LetteringLayout::arranged({box(30, 12)}, std::nullopt);
    ASSERT_EQ(laid.size(), 1u);
    expectPlaced(laid[0], {7, 7, 30, 12});
    EXPECT_TRUE(LetteringLayout::arranged({}, std::nullopt).empty());
}

// Only the preset, lettering, frame and ornament come from the preset; includeMark and code keep
// Draft's defaults.
LetteringLayout::Draft draft(EngravingPreset preset)
{
    LetteringLayout::Draft draft;
    draft.preset = preset;
    draft.lettering = preset.lettering();
    draft.frame = preset.frame();
    draft.ornament = preset.ornament();
    return draft;
}

TEST(LetteringLayoutTest, ComposeOrdersTextOrnamentMarkThenFrame)
{
    LetteringLayout::Draft dedication = draft(EngravingPreset::dedication);
    dedication.includeMark = true;
    // The mark layer's name below shows this code trimmed and upper-cased.
    dedication.code = " ab-12 ";
    const std::vector<Layer> layers = LetteringLayout::compose(dedication);
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].lettering, dedication.lettering);
    EXPECT_EQ(layers[1].name, "Розетка");
    EXPECT_EQ(layers[2].name, "Код изделия · AB-12");
    EXPECT_EQ(layers[3].name, "Картуш");
    // The column runs downward from the text; the frame stands at (5, 5) around it.
    EXPECT_DOUBLE_EQ(layers[2].position.y, 10);
    // The ornament is 10 high, which is why the text's y below adds 10 + 2 after it.
    EXPECT_DOUBLE_EQ(layers[1].position.y, 10 + layers[2].height + 2);
    EXPECT_DOUBLE_EQ(layers[0].position.y, 10 + layers[2].height + 2 + 10 + 2);
    EXPECT_DOUBLE_EQ(layers[3].height, layers[0].position.y + layers[0].height + 2 + 1);
    // Each column layer's centre lines up with the frame's centre.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(layers[i].position.x + layers[i].width / 2, 5 + layers[3].width / 2);
}

TEST(LetteringLayoutTest, ReverseWithBlankTextHoldsOnlyTheMark)
{
    LetteringLayout::Draft reverse = draft(EngravingPreset::reverse);
    // A body of only whitespace counts as blank, so no text layer is made.
    reverse.lettering.body = " \n\t";
    reverse.code = "KL-7";
    reverse.productURL = "https://orvik3.ru/catalog/product/kl-7";
    const std::vector<Layer> layers = LetteringLayout::compose(reverse);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].name, "Код изделия · KL-7");
    EXPECT_EQ(layers[1].name, "QR карточки изделия");
    EXPECT_EQ(layers[2].name, "Щит");
    EXPECT_EQ(layers[2].position, (Point{0, 0}));
    // The QR (last) at the bottom of the column, the code above it; all 3 mm right inside the shield.
    EXPECT_DOUBLE_EQ(layers[1].position.y, 10);
    EXPECT_DOUBLE_EQ(layers[0].position.y, 10 + layers[1].height + 2);
    // 8 + (w − 16) / 2 equals w / 2, so the QR is centred on the shield.
    EXPECT_DOUBLE_EQ(layers[1].position.x + layers[1].width / 2, 8 + (layers[2].width - 16) / 2);
}

TEST(LetteringLayoutTest, SingleTextWithoutFrameKeepsTheGeneratorsPlace)
{
    LetteringLayout::Draft inscription = draft(EngravingPreset::inscription);
    inscription.lettering.body = "Мастерская";
    const std::vector<Layer> layers = LetteringLayout::compose(inscription);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].position, Layer().position);
    EXPECT_EQ(layers[0].lettering, inscription.lettering);
}

TEST(LetteringLayoutTest, RefusalsOfTheGenerators)
{
    const std::string tooLong = "Надпись должна содержать до 12 строк и 700 символов.";
    const std::string badCode = "Введите код из карточки изделия. Допустимы латинские буквы, цифры и дефис.";

    // The preset's own lettering is refused with the same message as an overlong text.
    LetteringLayout::Draft empty = draft(EngravingPreset::inscription);
    EXPECT_EQ(laser::test::failureOf([&] { LetteringLayout::compose(empty); }), tooLong);

    LetteringLayout::Draft thirteenLines = draft(EngravingPreset::inscription);
    // Thirteen one-letter lines, one more than the twelve the message allows.
    thirteenLines.lettering.body = "а\nб\nв\nг\nд\nе\nж\nз\nи\nк\nл\nм\nн";
    EXPECT_EQ(laser::test::failureOf([&] { LetteringLayout::compose(thirteenLines); }), tooLong);

    LetteringLayout::Draft noCode = draft(EngravingPreset::reverse);
    EXPECT_EQ(laser::test::failureOf([&] { LetteringLayout::compose(noCode); }), badCode);

    // The mark is checked even when only the dedication asks for it.
    LetteringLayout::Draft markedDedication = draft(EngravingPreset::dedication);
    markedDedication.includeMark = true;
    EXPECT_EQ(laser::test::failureOf([&] { LetteringLayout::compose(markedDedication); }), badCode);
}

} // namespace
} // namespace kestrune
