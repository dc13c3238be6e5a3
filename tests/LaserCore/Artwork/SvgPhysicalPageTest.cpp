/*
 * Checks SvgPhysicalPage, which maps drawings with physical units onto a layer. millimeters()
 * reads a length in mm, cm or in. from() builds a page from root svg attributes: its size, the
 * viewBox as a y-up rectangle, and a stretch flag from preserveAspectRatio. It returns nothing for
 * drawings without a unit on both sides. layer() maps y-up user-unit contours into the layer's
 * unit square, centring them for meet or filling the square for stretch, clamping tiny overshoots
 * and refusing points off the page.
 */
#include "LaserCore/Artwork/SvgPhysicalPage.hpp"
#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace laser;
using laser::test::failureOf;

namespace {
// The refusal for any mapped point, finite or not, that lies past the clamp tolerance outside the
// page.
const std::string offPage = "SVG: контур выходит за физические границы страницы";
}

TEST(SvgPhysicalPageTest, Millimeters)
{
    // The unit must follow the number directly and in lower case, with whitespace allowed only
    // around the whole value. inf is accepted here, so range checks are left to from().
    const std::vector<std::pair<std::optional<std::string_view>, std::optional<double>>> cases = {
        {"10mm", 10},
        {" 2.5cm\n", 25},
        {"1in", 25.4},
        {"+1e1mm", 10},
        {"-3mm", -3},
        {"infmm", INFINITY},
        {"10 mm", std::nullopt},
        {"10px", std::nullopt},
        {"10", std::nullopt},
        {"10MM", std::nullopt},
        {"mm", std::nullopt},
        {"1,5mm", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, millimeters] : cases) {
        SCOPED_TRACE(std::string(text.value_or("(absent)")));
        // An absent attribute, like any text that fails to parse, gives nullopt.
        EXPECT_EQ(SvgPhysicalPage::millimeters(text), millimeters);
    }
}

TEST(SvgPhysicalPageTest, PageFromRootAttributes)
{
    using Rect = SvgPhysicalPage::Rect;
    const std::string range = "SVG: физический размер должен быть от 0,001 до 5000 мм";
    const std::string aspect = "SVG: для физических размеров поддерживается центрирование или preserveAspectRatio=none";
    const std::string viewBox = "SVG: некорректный viewBox";
    // With no viewBox there are 96 user units per inch, computed the same way the page computes
    // them, so the comparison is exact.
    const double inch = 25.4 * 96 / 25.4; // user units, as the page computes them
    struct Case {
        SvgAttributes attributes;
        std::optional<SvgPhysicalPage> page;
        std::string error;
    };
    // The rectangle flips y: its y is −(viewBox y + height). For example, 0 0 200 100 gives −100,
    // and −10,5 20,10 gives −(5 + 10) = −15.
    const std::vector<Case> cases = {
        {{{"width", "100mm"}, {"height", "50mm"}, {"viewBox", "0 0 200 100"}},
            SvgPhysicalPage{100, 50, Rect{0, -100, 200, 100}, false}, ""},
        {{{"width", "100mm"}, {"height", "50mm"}, {"viewBox", "-10,5 20,10"}},
            SvgPhysicalPage{100, 50, Rect{-10, -15, 20, 10}, false}, ""},
        // One user unit is 1/96 inch when there is no view box.
        {{{"width", "1in"}, {"height", "0.5in"}},
            SvgPhysicalPage{25.4, 12.7, Rect{0, -12.7 * 96 / 25.4, inch, 12.7 * 96 / 25.4}, false}, ""},
        {{{"width", "1in"}, {"height", "1in"}, {"preserveAspectRatio", " xMidYMid \n  meet "}},
            SvgPhysicalPage{25.4, 25.4, Rect{0, -inch, inch, inch}, false}, ""},
        {{{"width", "1in"}, {"height", "1in"}, {"preserveAspectRatio", "xMidYMid"}},
            SvgPhysicalPage{25.4, 25.4, Rect{0, -inch, inch, inch}, false}, ""},
        {{{"width", "1in"}, {"height", "1in"}, {"preserveAspectRatio", "none"}},
            SvgPhysicalPage{25.4, 25.4, Rect{0, -inch, inch, inch}, true}, ""},
        {{{"width", "0.001mm"}, {"height", "5000mm"}, {"viewBox", "0 0 1 1"}},
            SvgPhysicalPage{0.001, 5000, Rect{0, -1, 1, 1}, false}, ""},
        // Without a unit on both sides the drawing is not physical, and nothing else is examined.
        {{{"width", "100mm"}, {"height", "50"}, {"viewBox", "bad"}}, std::nullopt, ""},
        {{{"width", "10 mm"}, {"height", "50mm"}}, std::nullopt, ""},
        {{{"height", "50mm"}}, std::nullopt, ""},
        {{{"width", "0.0005mm"}, {"height", "50mm"}}, std::nullopt, range},
        {{{"width", "10mm"}, {"height", "5001mm"}}, std::nullopt, range},
        {{{"width", "nanmm"}, {"height", "50mm"}}, std::nullopt, range},
        {{{"width", "-1in"}, {"height", "50mm"}}, std::nullopt, range},
        {{{"width", "1in"}, {"height", "1in"}, {"preserveAspectRatio", "xMidYMid slice"}}, std::nullopt, aspect},
        {{{"width", "1in"}, {"height", "1in"}, {"preserveAspectRatio", "xMinYMin"}}, std::nullopt, aspect},
        {{{"width", "1in"}, {"height", "1in"}, {"preserveAspectRatio", ""}}, std::nullopt, aspect},
        {{{"width", "1in"}, {"height", "1in"}, {"viewBox", "0 0 10"}}, std::nullopt, viewBox},
        {{{"width", "1in"}, {"height", "1in"}, {"viewBox", "0 0 0 10"}}, std::nullopt, viewBox},
        {{{"width", "1in"}, {"height", "1in"}, {"viewBox", "0 0 10 -1"}}, std::nullopt, viewBox},
        {{{"width", "1in"}, {"height", "1in"}, {"viewBox", ""}}, std::nullopt, viewBox},
        {{{"width", "1in"}, {"height", "1in"}, {"viewBox", "0 0 10 10px"}}, std::nullopt,
            "SVG: некорректное число или единица измерения"},
        {{{"width", "1in"}, {"height", "1in"}, {"viewBox", "0;0;10;10"}}, std::nullopt, "SVG: некорректный синтаксис"},
    };
    // Each case expects either a page, or nothing, or one exact refusal, and never more than one
    // of these.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::optional<SvgPhysicalPage> page;
        // page stays empty when from() throws or finds no physical size.
        EXPECT_EQ(failureOf([&] { page = SvgPhysicalPage::from(cases[i].attributes); }), cases[i].error);
        EXPECT_EQ(page, cases[i].page);
    }
}

TEST(SvgPhysicalPageTest, MeetCentresAndStretchFills)
{
    // A 100 × 50 mm page over a square view box of 100 user units; contours are y-up user units.
    SvgPhysicalPage page{100, 50, {0, -100, 100, 100}, false};
    const std::vector<Contour> square{{{{0, 0}, {100, 0}, {100, -100}, {0, -100}}, true}};

    const Layer meet = page.layer(square, "meet.svg");
    EXPECT_EQ(meet.name, "meet.svg");
    EXPECT_EQ(meet.width, 100);
    EXPECT_EQ(meet.height, 50);
    EXPECT_EQ(meet.operation, Operation::line);
    // The layer keeps the page's full 100 × 50 mm size.
    EXPECT_EQ(meet.position, (Point{5, 5}));
    // Meet fits the square into the middle 50 mm of the 100 mm width, so x runs from 0.25 to 0.75.
    // User y 0 becomes layer y 1 and y −100 becomes 0.
    EXPECT_EQ(meet.contours, (std::vector<Contour>{{{{0.25, 1}, {0.75, 1}, {0.75, 0}, {0.25, 0}}, true}}));

    page.stretch = true;
    // Stretch fills the whole unit square instead.
    EXPECT_EQ(page.layer(square, "stretch.svg").contours,
        (std::vector<Contour>{{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}, true}}));
}

TEST(SvgPhysicalPageTest, EdgesAreClampedAndAnythingBeyondIsRefused)
{
    const SvgPhysicalPage page{100, 100, {0, -100, 100, 100}, true};
    // Maps a two-point contour from the page centre and returns the second point in layer
    // coordinates.
    auto mapped = [&](Point p) { return page.layer({{{{50, -50}, p}, false}}, "x.svg").contours[0].points[1]; };
    // Overshoots of 0.00005 user units are clamped onto the edge rather than refused.
    EXPECT_EQ(mapped({100.00005, -100.00005}), (Point{1, 0}));
    EXPECT_EQ(mapped({-0.00005, 0.00005}), (Point{0, 1}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An overshoot of 0.001, infinity or NaN in either coordinate is refused.
    for (Point p : std::vector<Point>{{100.001, -50}, {50, 0.001}, {-0.001, -50}, {INFINITY, -50}, {nan, -50}, {50, nan}}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_EQ(failureOf([&] { mapped(p); }), offPage);
    }
    // An empty contour list has its own refusal.
    EXPECT_EQ(failureOf([&] { page.layer({}, "x.svg"); }), "SVG: в файле нет поддерживаемых контуров");
}
