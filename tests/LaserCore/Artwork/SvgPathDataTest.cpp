/*
 * Checks SvgPathData::addPath, which parses SVG path data and appends move, line, quadratic, cubic
 * and close elements to a Path. Local helpers build expected elements as a Kind plus three point
 * slots, in the order the parser fills them. The tests cover absolute and relative commands,
 * implicit repetitions, smooth-curve reflection, close and number syntax, refusals compared by
 * their exact failureOf text, and the caps on curve complexity and token count.
 */
#include "LaserCore/Artwork/SvgPathData.hpp"
#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace laser;
using laser::test::failureOf;
using laser::test::limitMessage;

namespace {

using Kind = Path::Kind;

// Unused point slots stay default-constructed, so parsed elements must leave them the same way for
// the vectors to compare equal.
Path::Element move(Point p) { return {Kind::move, {p, {}, {}}}; }
Path::Element line(Point p) { return {Kind::line, {p, {}, {}}}; }
Path::Element quad(Point c, Point p) { return {Kind::quadratic, {c, p, {}}}; }
Path::Element cubic(Point c1, Point c2, Point p) { return {Kind::cubic, {c1, c2, p}}; }
Path::Element close() { return {Kind::close, {}}; }

// Builds the refusal text for an unsupported command letter; an empty letter is also used, for a
// number with no command in front of it.
std::string unsupported(std::string_view letter)
{
    return "SVG: команда path " + std::string(letter) + " не поддерживается, преобразуйте дуги в кривые Безье";
}

} // namespace

TEST(SvgPathDataTest, Commands)
{
    struct Case {
        std::string d;
        std::vector<Path::Element> elements;
    };
    // Each case gives the path data and the complete element list it must produce from an empty
    // Path.
    const std::vector<Case> cases = {
        {"", {}},
        {" \n, ", {}},
        {"M10,10L20,20", {move({10, 10}), line({20, 20})}},
        {"M 10 10 , L 20 20", {move({10, 10}), line({20, 20})}},
        {"M0 0 10 0 10 10", {move({0, 0}), line({10, 0}), line({10, 10})}},
        {"m5 5 10 0", {move({5, 5}), line({15, 5})}},
        {"M1 1 m1 1 2 0", {move({1, 1}), move({2, 2}), line({4, 2})}},
        {"M0 0 H5 V5 h-2 v-2 L1e8 -1e8", {move({0, 0}), line({5, 0}), line({5, 5}), line({3, 5}), line({3, 3}),
                                             line({1e8, -1e8})}},
        {"M0 0 H1 2 3", {move({0, 0}), line({1, 0}), line({2, 0}), line({3, 0})}},
        // Each relative repetition is offset from where the one before it ended.
        {"m1 1 1 1 1 1", {move({1, 1}), line({2, 2}), line({3, 3})}},
        {"M1 1 h1 1 v1 1", {move({1, 1}), line({2, 1}), line({3, 1}), line({3, 2}), line({3, 3})}},
        {"M0 0 c1 1 2 2 3 3 1 1 2 2 3 3", {move({0, 0}), cubic({1, 1}, {2, 2}, {3, 3}), cubic({4, 4}, {5, 5}, {6, 6})}},
        {"M0 0 q1 1 2 0 t2 0 2 0", {move({0, 0}), quad({1, 1}, {2, 0}), quad({3, -1}, {4, 0}), quad({5, 1}, {6, 0})}},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0",
            {move({0, 0}), cubic({0, 10}, {10, 10}, {10, 0}), cubic({10, -10}, {20, -10}, {20, 0})}},
        {"M0 0 L10 0 S20 10 20 0", {move({0, 0}), line({10, 0}), cubic({10, 0}, {20, 10}, {20, 0})}},
        {"M0 0 C1 1 2 2 3 3 4 4 5 5 6 6", {move({0, 0}), cubic({1, 1}, {2, 2}, {3, 3}), cubic({4, 4}, {5, 5}, {6, 6})}},
        {"m1 1 c1 0 2 0 2 1 s1 1 2 0",
            {move({1, 1}), cubic({2, 1}, {3, 1}, {3, 2}), cubic({3, 3}, {4, 3}, {5, 2})}},
        {"M0 0 Q5 5 10 0 T20 0 T30 0",
            {move({0, 0}), quad({5, 5}, {10, 0}), quad({15, -5}, {20, 0}), quad({25, 5}, {30, 0})}},
        {"M1 1 q1 1 2 0 t2 0", {move({1, 1}), quad({2, 2}, {3, 1}), quad({4, 0}, {5, 1})}},
        // T after a cubic, S after a quadratic: no reflection.
        {"M0 0 C1 1 2 2 3 3 T5 5", {move({0, 0}), cubic({1, 1}, {2, 2}, {3, 3}), quad({3, 3}, {5, 5})}},
        {"M0 0 Q1 1 2 2 S3 3 4 4", {move({0, 0}), quad({1, 1}, {2, 2}), cubic({2, 2}, {3, 3}, {4, 4})}},
        // Z returns to the subpath start; a following line starts there.
        {"M0 0 L5 0 Z l0 5", {move({0, 0}), line({5, 0}), close(), line({0, 5})}},
        {"M1 2 z m1 1", {move({1, 2}), close(), move({2, 3})}},
        {"M0 0 C1 1 2 2 3 3 Z S5 5 6 6", {move({0, 0}), cubic({1, 1}, {2, 2}, {3, 3}), close(),
                                             cubic({0, 0}, {5, 5}, {6, 6})}},
        {"M+.5-.5e1", {move({0.5, -5})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        Path path;
        // Each case gets a fresh Path so that the element list is compared whole.
        SvgPathData::addPath(c.d, path);
        EXPECT_EQ(path.elements(), c.elements);
    }
}

TEST(SvgPathDataTest, AppendsToThePathItIsGiven)
{
    Path path;
    path.moveTo({9, 9});
    // The relative first m is taken from the origin, giving (1, 1), not from the path's existing
    // point (9, 9); its repetition then becomes a line.
    SvgPathData::addPath("m1 1 1 0", path);
    EXPECT_EQ(path.elements(), (std::vector<Path::Element>{move({9, 9}), move({1, 1}), line({2, 1})}));
}

TEST(SvgPathDataTest, Refusals)
{
    const std::string badNumber = "SVG: некорректное число или единица измерения";
    const std::string startWithM = "SVG: path должен начинаться с M";
    // Each case pairs path data with the exact refusal text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"L0 0", startWithM},
        {"10 10", startWithM},
        {"z", startWithM},
        {"M0 0 A5 5 0 0 1 10 0", unsupported("A")},
        {"M0 0 a5 5 0 0 1 10 0", unsupported("a")},
        {"M0 0 x", unsupported("x")},
        {"M0 0 Z 5 5", unsupported("")},
        {"M0 0 L10", "SVG: неполная команда path"},
        {"M0", "SVG: неполная команда path"},
        {"M0 0 L10 L", badNumber},
        {"M0 0 L100000001 0", badNumber},
        {"M10;10", "SVG: некорректный синтаксис"},
        {"M0 0 L5px 0", badNumber},
    };
    for (const auto& [d, message] : cases) {
        SCOPED_TRACE(d);
        Path path;
        // failureOf yields the refusal text, which must match the expected message in full.
        EXPECT_EQ(failureOf([&path, &d = d] { SvgPathData::addPath(d, path); }), message);
    }
}

TEST(SvgPathDataTest, ComplexityCapCountsCurvesAsThirtyTwo)
{
    // After the move, curve n brings the counter to 32·n before the check: 3124 curves pass.
    auto curves = [](int count) {
        // Each " 1 1" pair repeats T, adding one quadratic curve, so count sets the number of
        // curves after the single move.
        std::string d = "M0 0 T";
        for (int i = 0; i < count; ++i)
            d += " 1 1";
        return d;
    };
    Path path;
    SvgPathData::addPath(curves(3124), path);
    // 3124 × 32 = 99 968 stays within the limit, while 3125 × 32 = 100 000 is refused.
    EXPECT_EQ(path.elements().size(), 3125u);
    EXPECT_EQ(failureOf([&] {
        Path refused;
        SvgPathData::addPath(curves(3125), refused);
    }),
        limitMessage);
}

TEST(SvgPathDataTest, TokenCapAppliesBeforeAnyCommand)
{
    std::string d = "M0 0";
    // Adds about 40 001 number tokens after the move.
    while (d.size() < 2 * 40'001)
        d += " 1";
    Path path;
    // The leading A is an unsupported command, yet the limit message wins and the path stays
    // empty, so the token count is checked before any command is parsed or appended.
    EXPECT_EQ(failureOf([&] { SvgPathData::addPath("A" + d, path); }), limitMessage);
    EXPECT_TRUE(path.empty());
}
