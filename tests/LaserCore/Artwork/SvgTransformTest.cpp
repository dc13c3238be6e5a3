/*
 * Tests SvgTransform::parseTransform by applying the parsed matrix to a point and comparing within
 * 1e-12. It also checks which inputs are refused and with which message, and the cap of
 * maxFunctions functions per list.
 */
#include "LaserCore/Artwork/SvgTransform.hpp"
#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace laser;
using laser::test::failureOf;
using laser::test::limitMessage;

namespace {
// Reported for unknown or wrongly cased names, wrong argument counts and some separators between a
// name and "(".
const std::string unsupported = "SVG: неподдерживаемый transform";
}

TEST(SvgTransformTest, FunctionsAndOrderOfComposition)
{
    struct Case {
        std::string text;
        Point from;
        Point to;
    };
    // In a list the last function acts first. "translate(10 0) scale(2)" scales (1,0) to (2,0),
    // then shifts it to (12,0). For matrix(1 2 3 4 5 6), (1,1) maps to (1+3+5, 2+4+6) = (9,12).
    // rotate(90 10 10) turns (20,10) about (10,10) to (10,20).
    const std::vector<Case> cases = {
        {"", {3, 4}, {3, 4}},
        {"translate(5)", {0, 0}, {5, 0}},
        {"translate(5 -2)", {1, 1}, {6, -1}},
        {"scale(2)", {1, 3}, {2, 6}},
        {"scale(2,-3)", {1, 1}, {2, -3}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 10)", {20, 10}, {10, 20}},
        {"rotate(-90,10,0)", {10, 5}, {15, 0}},
        {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
        {"skewX(45)", {0, 2}, {2, 2}},
        {"skewY(45)", {2, 0}, {2, 2}},
        // The last function of the list acts first.
        {"translate(10 0) scale(2)", {1, 0}, {12, 0}},
        {"scale(2) translate(10 0)", {1, 0}, {22, 0}},
        {"translate(1,2),scale(3)rotate(90)", {1, 0}, {1, 5}},
        {"rotate(90) translate(1e1 0)", {0, 0}, {0, 10}},
        {" translate\t(5)\n", {0, 0}, {5, 0}},
        {"translate\u00A0(5)", {0, 0}, {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Point to = SvgTransform::parseTransform(c.text).apply(c.from);
        EXPECT_NEAR(to.x, c.to.x, 1e-12);
        EXPECT_NEAR(to.y, c.to.y, 1e-12);
    }
}

TEST(SvgTransformTest, Refusals)
{
    // A tab or no-break space may stand before "(", but a newline or U+2028 leads to a refusal
    // here. A name is checked only after its arguments parse.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rotate(90, 10)", unsupported},
        {"translate()", unsupported},
        {"scale(1 2 3)", unsupported},
        {"matrix(1 0 0 1 0)", unsupported},
        {"Translate(5)", unsupported},
        {"skewx(5)", unsupported},
        {"translate\n(5)", unsupported},
        {"translate \u2028(5)", unsupported},
        {"scale(2) foo(1)", unsupported},
        // The arguments are read before the name is looked up.
        {"foo(1px)", "SVG: некорректное число или единица измерения"},
        {"translate(5;1)", "SVG: некорректный синтаксис"},
        {"translate(5) x", "SVG: некорректный синтаксис"},
        {"rotate(rotate(1))", "SVG: некорректный синтаксис"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf([&text = text] { SvgTransform::parseTransform(text); }), message);
    }
}

TEST(SvgTransformTest, FunctionCap)
{
    std::string list;
    for (std::size_t i = 0; i < SvgTransform::maxFunctions; ++i)
        list += "translate(1) ";
    // Each translate(1) adds one to x, so the expected 64 is maxFunctions. One more function then
    // exceeds the cap.
    EXPECT_EQ(SvgTransform::parseTransform(list).apply({0, 0}), (Point{64, 0}));
    EXPECT_EQ(failureOf([&] { SvgTransform::parseTransform(list + "scale(2)"); }), limitMessage);
}
