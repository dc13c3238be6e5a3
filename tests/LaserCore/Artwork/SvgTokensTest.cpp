/*
 * Tests SvgTokens: splitting path and transform text into tokens, reading numbers, scalar
 * attributes and numeric lists, and the cap on token count. Each call runs inside failureOf, and
 * the message it returns is compared with the expected one. An empty message means success, and
 * only then are the tokens or values checked. Inputs of exactly maxTokens tokens are built by
 * repeating a piece, so the cap can be hit by one token and weighed against a syntax error
 * elsewhere in the text.
 */
#include "LaserCore/Artwork/SvgTokens.hpp"
#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace laser;
using laser::test::failureOf;
using laser::test::limitMessage;

namespace {

// Expected messages are compared exactly with what failureOf captures, so they must match
// SvgTokens' wording character for character.
const std::string syntax = "SVG: некорректный синтаксис";
const std::string badNumber = "SVG: некорректное число или единица измерения";

// tokens is checked only when error is empty, so cases such as "a b(1)" list tokens that are never
// compared.
struct TokenCase {
    std::string text;
    SvgTokens::Pattern pattern;
    std::vector<std::string> tokens;
    std::string error;
};

// Builds count copies of piece; "1 " repeated n times gives exactly n number tokens.
std::string repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(SvgTokensTest, MatchesAndGaps)
{
    using enum SvgTokens::Pattern;
    // Separators are white space and commas, in any number and on either side. A second point or a
    // sign starts a new number, so "1.2.3-4" splits into three.
    const std::vector<TokenCase> cases = {
        {"M10,10L20,20", path, {"M", "10", "10", "L", "20", "20"}, ""},
        {"M 10 10 , L 20 20", path, {"M", "10", "10", "L", "20", "20"}, ""},
        {"M10;10", path, {}, syntax},
        {",,1,,\t2\r\n,", path, {"1", "2"}, ""},
        {"", path, {}, ""},
        {" , \n", path, {}, ""},
        {"1.2.3-4", path, {"1.2", ".3", "-4"}, ""},
        {"-.5e-3+2E+4 1.e5 5.", path, {"-.5e-3", "+2E+4", "1.e5", "5."}, ""},
        // An incomplete exponent is not part of the number: the letter is a token of its own.
        {"1e5e", path, {"1e5", "e"}, ""},
        {"1e+", path, {}, syntax},
        {"- 1", path, {}, syntax},
        {".", path, {}, syntax},
        // Unicode white space separates (no-break, em and ideographic spaces, line separator)…
        {"\u00A01\u20032\u30003\u2028", path, {"1", "2", "3"}, ""},
        // …other characters do not: a zero-width space, Cyrillic, a full-width digit.
        {"1\u200B2", path, {}, syntax},
        {"M0 0 Л1 1", path, {}, syntax},
        {"\uFF11", path, {}, syntax},
        {"translate(10 0) scale(2)", transform, {"translate(10 0)", "scale(2)"}, ""},
        {"translate(1),scale(2)rotate(3)", transform, {"translate(1)", "scale(2)", "rotate(3)"}, ""},
        {"translate \u00A0(5)", transform, {"translate \u00A0(5)"}, ""},
        {"translate\n(5)", transform, {"translate\n(5)"}, ""},
        {"matrix(1\n2)", transform, {"matrix(1\n2)"}, ""},
        {"rotate(1(2)", transform, {}, syntax},
        {"rotate(1(2))", transform, {}, syntax},
        {"a b(1)", transform, {"b(1)"}, syntax},
        {"scale(2)x", transform, {}, syntax},
        {"scale(2", transform, {}, syntax},
        {"(2)", transform, {}, syntax},
        {"abc(def(1)", transform, {"def(1)"}, syntax},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string_view> found;
        // found is left empty when the lambda fails, which is why tokens are compared only on
        // success.
        EXPECT_EQ(failureOf([&] { found = SvgTokens::tokens(c.text, c.pattern); }), c.error);
        if (c.error.empty()) {
            // The views point into c.text, which outlives this iteration; copying them into
            // strings lets the vectors compare and print.
            EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), c.tokens);
        }
    }
}

TEST(SvgTokensTest, TokenCapComesBeforeSyntax)
{
    const std::string atCap = repeated("1 ", SvgTokens::maxTokens);
    EXPECT_EQ(SvgTokens::tokens(atCap, SvgTokens::Pattern::path).size(), SvgTokens::maxTokens);
    // One token past the cap fails with limitMessage.
    EXPECT_EQ(failureOf([&] { SvgTokens::tokens(atCap + "1", SvgTokens::Pattern::path); }), limitMessage);
    // The leading ";" is a syntax error, yet the cap is still what gets reported once the count is
    // exceeded.
    EXPECT_EQ(failureOf([&] { SvgTokens::tokens(";" + atCap + "1", SvgTokens::Pattern::path); }), limitMessage);
    // With the count only at the cap, the same ";" is reported as a syntax error.
    EXPECT_EQ(failureOf([&] { SvgTokens::tokens(";" + atCap, SvgTokens::Pattern::path); }), syntax);

    // maxTokens + 1 functions of the form "s(1)" exceed the cap in transform mode as well.
    const std::string functions = repeated("s(1)", SvgTokens::maxTokens + 1);
    EXPECT_EQ(failureOf([&] { SvgTokens::tokens(functions, SvgTokens::Pattern::transform); }), limitMessage);
}

TEST(SvgTokensTest, LongRunsStayLinear)
{
    // Each would cost a rescan per character in a naive search; the test only has to finish.
    const std::string letters(1 << 20, 'a');
    // 1 << 20 is 1,048,576 letters with no parenthesis, so no function can be matched.
    EXPECT_EQ(failureOf([&] { SvgTokens::tokens(letters, SvgTokens::Pattern::transform); }), syntax);
    EXPECT_EQ(failureOf([&] { SvgTokens::tokens(letters + "(", SvgTokens::Pattern::transform); }), syntax);
    // A name separated from "(" by a million spaces still forms one function token.
    EXPECT_EQ(SvgTokens::tokens("f" + std::string(1 << 20, ' ') + "(1)", SvgTokens::Pattern::transform).size(), 1u);
}

TEST(SvgTokensTest, Numbers)
{
    struct Case {
        std::string text;
        double value;
        std::string error;
    };
    // Accepted numbers lie within ±1e8 inclusive, so "-100000000" passes and "100000001" fails. An
    // underflow such as "1e-400" reads as 0. Units, surrounding white space, comma decimals, hex,
    // nan and infinity are all refused.
    const std::vector<Case> cases = {
        {"10", 10, ""},
        {"+5", 5, ""},
        {"-.5e-3", -0.0005, ""},
        {"1.", 1, ""},
        {"1e8", 1e8, ""},
        {"-100000000", -1e8, ""},
        {"1e-400", 0, ""},
        {"100000001", 0, badNumber},
        {"1e9", 0, badNumber},
        {"1e400", 0, badNumber},
        {"10px", 0, badNumber},
        {"nan", 0, badNumber},
        {"inf", 0, badNumber},
        {"-infinity", 0, badNumber},
        {"0x10", 0, badNumber},
        {"+-1", 0, badNumber},
        {"++1", 0, badNumber},
        {"+", 0, badNumber},
        {" 1", 0, badNumber},
        {"1 ", 0, badNumber},
        {"", 0, badNumber},
        {"1,5", 0, badNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0;
        EXPECT_EQ(failureOf([&] { value = SvgTokens::number(c.text); }), c.error);
        // On failure the assignment never runs, so value stays at the 0 every failing case
        // expects.
        EXPECT_EQ(value, c.value);
    }
}

TEST(SvgTokensTest, ParseDoubleKeepsRangeOverflowAsInfinity)
{
    // parseDouble keeps overflow as signed infinity and an underflow's sign, and returns nullopt
    // only for text that is not a number at all, such as "1e".
    EXPECT_EQ(SvgTokens::parseDouble("1e400"), INFINITY);
    EXPECT_EQ(SvgTokens::parseDouble("-1e400"), -INFINITY);
    EXPECT_TRUE(std::signbit(*SvgTokens::parseDouble("-1e-400")));
    EXPECT_TRUE(std::isnan(*SvgTokens::parseDouble("nan")));
    EXPECT_EQ(SvgTokens::parseDouble("1e"), std::nullopt);
}

TEST(SvgTokensTest, ScalarsAndLists)
{
    // scalar trims surrounding white space, including no-break spaces. An absent attribute reads
    // as 0, but an empty one is an error.
    const SvgAttributes attributes{{"x", " 12.5\n"}, {"y", ""}, {"cx", "10mm"}, {"r", "\u00A03\u00A0"}};
    EXPECT_EQ(SvgTokens::scalar("x", attributes), 12.5);
    EXPECT_EQ(SvgTokens::scalar("r", attributes), 3);
    EXPECT_EQ(SvgTokens::scalar("width", attributes), 0);
    EXPECT_EQ(failureOf([&] { SvgTokens::scalar("y", attributes); }), badNumber);
    EXPECT_EQ(failureOf([&] { SvgTokens::scalar("cx", attributes); }), badNumber);

    // A list may have any count of values, odd ones included. A letter among them fails as a bad
    // number, while ";" fails as bad syntax.
    EXPECT_EQ(SvgTokens::numericList("0,0 10,0 10"), (std::vector<double>{0, 0, 10, 0, 10}));
    EXPECT_EQ(SvgTokens::numericList(" \n"), std::vector<double>{});
    EXPECT_EQ(failureOf([] { SvgTokens::numericList("1 L 2"); }), badNumber);
    EXPECT_EQ(failureOf([] { SvgTokens::numericList("1;2"); }), syntax);
}
