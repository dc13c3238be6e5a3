#include "LaserCore/Base/Text.hpp"

#include <gtest/gtest.h>

using namespace laser;

TEST(TextTest, TrimmingAndSplittingUseUnicodeWhiteSpace)
{
    EXPECT_EQ(trimmed(" \t\u00A0Фанера\u3000\r\n"), "Фанера");
    EXPECT_EQ(trimmed(" \n "), "");
    EXPECT_EQ(trimmed("a b"), "a b");
    EXPECT_EQ(splitAtWhitespace("\u2003a\u00A0 b\nc "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(splitAtWhitespace("  ").empty());
}

TEST(TextTest, CaseFoldingAndCounting)
{
    EXPECT_TRUE(equalIgnoringCase("ФАНЕРА", "фанера"));
    EXPECT_TRUE(equalIgnoringCase("Straße", "STRASSE"));
    EXPECT_FALSE(equalIgnoringCase("фанера", "фанерa")); // the last letter is Latin
    // ASCII only: the Kelvin sign folds to "k" in Unicode, not here, and Cyrillic keeps its case.
    EXPECT_TRUE(equalIgnoringAsciiCase("HTTPS", "https"));
    EXPECT_TRUE(equalIgnoringAsciiCase("", ""));
    EXPECT_FALSE(equalIgnoringAsciiCase("\u212Aey", "key"));
    EXPECT_FALSE(equalIgnoringAsciiCase("ФАНЕРА", "фанера"));
    EXPECT_FALSE(equalIgnoringAsciiCase("doctype", "doctyp"));
    EXPECT_FALSE(equalIgnoringAsciiCase("[", "{")); // a byte 0x20 apart that is no letter
    EXPECT_EQ(utf16Length("Ж😀"), 3u);
    const struct {
        std::string_view text;
        std::size_t units;
        std::string_view prefix;
    } prefixes[] = {
        {"Ж😀a", 0, ""},
        {"Ж😀a", 1, "Ж"}, // two bytes of UTF-8, one unit
        {"Ж😀a", 2, "Ж"}, // the emoji's two units do not fit, and it is not split
        {"Ж😀a", 3, "Ж😀"},
        {"Ж😀a", 4, "Ж😀a"},
        {"Ж😀a", 100, "Ж😀a"},
        {"a\xD0" "b", 2, "a\xD0"}, // a broken sequence counts one, like its U+FFFD
    };
    for (const auto& p : prefixes)
        EXPECT_EQ(utf16Prefix(p.text, p.units), p.prefix) << p.text << " " << p.units;
    EXPECT_TRUE(isValidUtf8("Ж"));
    EXPECT_FALSE(isValidUtf8("\xD0"));
    EXPECT_EQ(utf8(codePoints("Ж😀a")), "Ж😀a");
    EXPECT_EQ(validUtf8("Ж"), "Ж");
    EXPECT_EQ(validUtf8("a\xD0" "b\xFF"), "a\uFFFDb\uFFFD");
}
