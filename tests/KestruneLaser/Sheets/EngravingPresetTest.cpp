/*
 * Tests EngravingPreset. It checks the three cases in order and that lookup needs the exact raw
 * title. It checks each preset's default lettering, frame and ornament. It also checks
 * letteringOnPick, which swaps in the picked preset's lettering only when the current body is
 * empty or exactly some preset's default body.
 */
#include "KestruneLaser/Sheets/EngravingPreset.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

using laser::DesignShape;
using laser::Lettering;

// Shared by the default and pick cases, so the dedication default and its "line added" variant
// come from one string.
const std::string dedicationBody = "С благодарностью\nи тёплыми пожеланиями";

TEST(EngravingPresetTest, TitlesInOrderAndExactLookup)
{
    ASSERT_EQ(EngravingPreset::allCases.size(), 3u);
    EXPECT_EQ(EngravingPreset::allCases[0].rawValue(), "Надпись");
    EXPECT_EQ(EngravingPreset::allCases[1].rawValue(), "Дарственная");
    EXPECT_EQ(EngravingPreset::allCases[2].rawValue(), "Оборот изделия");
    for (EngravingPreset preset : EngravingPreset::allCases)
        EXPECT_EQ(EngravingPreset::fromRawValue(preset.rawValue()), preset);
    // Lookup is exact: a different letter case, a trailing space or an empty string each give no
    // preset.
    EXPECT_FALSE(EngravingPreset::fromRawValue("надпись"));
    EXPECT_FALSE(EngravingPreset::fromRawValue("Надпись "));
    EXPECT_FALSE(EngravingPreset::fromRawValue(""));
}

TEST(EngravingPresetTest, Defaults)
{
    struct Case {
        EngravingPreset preset;
        Lettering lettering;
        std::optional<DesignShape> frame;
        std::optional<DesignShape> ornament;
    };
    // Lettering fields run body, font, drop cap, centered, as the sheet test's checkboxes show;
    // the inscription has no shapes, the reverse only a shield.
    const Case cases[] = {
        {EngravingPreset::inscription, {"", "Georgia", false, true}, std::nullopt, std::nullopt},
        {EngravingPreset::dedication, {dedicationBody, "Georgia-Italic", true, true}, DesignShape::cartouche,
            DesignShape::rosette},
        {EngravingPreset::reverse, {"Ручная работа", "Georgia", false, true}, DesignShape::shield, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset.rawValue()));
        EXPECT_EQ(c.preset.lettering(), c.lettering);
        EXPECT_EQ(c.preset.frame(), c.frame);
        EXPECT_EQ(c.preset.ornament(), c.ornament);
    }
}

TEST(EngravingPresetTest, PickingReplacesOnlyUntouchedText)
{
    struct Case {
        const char* name;
        EngravingPreset picked;
        Lettering current;
        Lettering expected;
    };
    // A body no preset uses, with non-default font and flags, so the case shows the whole
    // lettering is kept, not just its body.
    const Lettering written{"Анне от друзей", "Menlo", true, false};
    const Case cases[] = {
        {"dedication's own text to inscription", EngravingPreset::inscription,
            {dedicationBody, "Georgia-Italic", true, true}, {"", "Georgia", false, true}},
        // The default text of another preset counts as untouched, whatever font the user picked.
        {"reverse's text with another font", EngravingPreset::dedication, {"Ручная работа", "Menlo", false, false},
            {dedicationBody, "Georgia-Italic", true, true}},
        {"empty text keeps nothing", EngravingPreset::reverse, {"", "Helvetica", true, false},
            {"Ручная работа", "Georgia", false, true}},
        {"written text stays", EngravingPreset::dedication, written, written},
        {"a space is written text", EngravingPreset::reverse, {" ", "Menlo", true, false}, {" ", "Menlo", true, false}},
        {"default text with a line added", EngravingPreset::inscription, {dedicationBody + "\n", "Georgia", true, true},
            {dedicationBody + "\n", "Georgia", true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Untouched means empty or exactly a preset's default body: a lone space or an appended
        // newline counts as written, and then current comes back unchanged.
        EXPECT_EQ(c.picked.letteringOnPick(c.current), c.expected);
    }
}

} // namespace
} // namespace kestrune
