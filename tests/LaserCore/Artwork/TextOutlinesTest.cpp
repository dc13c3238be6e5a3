#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include <sys/wait.h>

using namespace laser;

namespace {

const std::string tooLong = "Надпись должна содержать до 12 строк и 700 символов.";
const std::string noOutlines = "В файле нет поддерживаемых контуров или превышен лимит геометрии";

Lettering lettering(std::string body, std::string font = "Helvetica", bool dropCap = false, bool centered = false)
{
    return {std::move(body), std::move(font), dropCap, centered};
}

std::string refusal(const Lettering& input)
{
    try {
        Artwork::text(input);
    } catch (const LaserError& error) {
        return error.errorDescription();
    }
    return "accepted";
}

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxY = maxX;

    double centerX() const { return (minX + maxX) / 2; }
    double height() const { return maxY - minY; }
};

Box bounds(const Contour& contour)
{
    Box box;
    for (const Point& p : contour.points) {
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxY = std::max(box.maxY, p.y);
    }
    return box;
}

// The contours' boxes ordered top line first, then left to right.
std::vector<Box> boxes(const Layer& layer)
{
    std::vector<Box> result;
    for (const Contour& contour : layer.contours)
        result.push_back(bounds(contour));
    return result;
}

} // namespace

TEST(TextOutlinesTest, TrimsNamesAndKeepsTheLettering)
{
    const Lettering padded = lettering("\n   Ручная работа  \n\n", "Helvetica", false, true);
    const Layer layer = Artwork::text(padded);
    EXPECT_EQ(layer.name, "Ручная работа");
    EXPECT_EQ(layer.lettering, padded);
    EXPECT_EQ(layer.operation, Operation::fill);
    EXPECT_EQ(std::max(layer.width, layer.height), 50);
    EXPECT_EQ(layer.position, (Point{5, 5}));
    EXPECT_EQ(layer.interval, 0.2);
    EXPECT_EQ(layer.contours, Artwork::text(lettering("Ручная работа", "Helvetica", false, true)).contours);

    const Layer plain = Artwork::text("Ручная работа");
    EXPECT_EQ(plain.lettering, lettering("Ручная работа", "Helvetica", false, true));
    EXPECT_EQ(plain.contours, layer.contours);

    // 56 user-perceived characters, a letter with a combining accent counting as one.
    const std::string accented = "е\u0301";
    EXPECT_EQ(Artwork::text(repeated("Ж", 80)).name, repeated("Ж", 56));
    EXPECT_EQ(Artwork::text(repeated(accented, 60) + "\nвторая").name, repeated(accented, 56));
    EXPECT_EQ(Artwork::text("Первая  \r\nвторая").name, "Первая  ");
}

TEST(TextOutlinesTest, LineAndLengthLimits)
{
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {repeated("-\n", 11) + "-", "accepted"},
        {repeated("-\n", 12) + "-", tooLong},
        {repeated("-\r\n", 11) + "-", "accepted"},
        {"-\n\n\n" + repeated("-\n", 9) + "-", tooLong}, // empty inner lines count
        {repeated("-", 700), "accepted"},
        {repeated("-", 701), tooLong},
        {repeated("-", 698) + "😀", "accepted"},
        {repeated("-", 699) + "😀", tooLong}, // two UTF-16 units
        {" \n\t \u2028 ", tooLong},
        {"", tooLong},
        // Characters the fonts lack leave nothing to engrave.
        {"\u0378\u0379", noOutlines},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(lettering(c.body)), c.expected) << c.body;
}

TEST(TextOutlinesTest, DropCapOnlyOnALeadingLetter)
{
    const struct {
        std::string body;
        bool dropCap;
        double ratio; // height of the last П but one over that of the last
    } cases[] = {
        {"ПП", true, 72.0 / 40},
        {"пп", true, 72.0 / 40},
        {"ПП", false, 1},
        {"«ПП", true, 1},
        {"П\nП", true, 72.0 / 40},
        {" \nП\nП", true, 72.0 / 40},
    };
    for (const auto& c : cases) {
        const std::vector<Box> found = boxes(Artwork::text(lettering(c.body, "Helvetica", c.dropCap)));
        ASSERT_GE(found.size(), 2u) << c.body;
        EXPECT_NEAR(found[found.size() - 2].height() / found.back().height(), c.ratio, 1e-9) << c.body;
    }
}

TEST(TextOutlinesTest, LinesAre51PointsApart)
{
    // The monospaced font advances every glyph by 1233/2048 em, which gives an x ruler in points.
    const double advance = 40.0 * 1233 / 2048;
    const Layer layer = Artwork::text(lettering("-\n -", "Menlo"));
    ASSERT_EQ(layer.contours.size(), 2u);
    const Box top = bounds(layer.contours[0]);
    const Box bottom = bounds(layer.contours[1]);
    EXPECT_EQ(layer.height, 50);
    const double millimetresPerPoint = layer.width * bottom.minX / advance;
    EXPECT_NEAR(layer.height * top.minY / millimetresPerPoint, 51, 1e-9);
    EXPECT_NEAR(top.maxX, bottom.maxX - bottom.minX, 1e-12); // both bars are equally long
}

TEST(TextOutlinesTest, CentringIsPerLine)
{
    // With centring, the middle bar of "---" lies under the single bar; without, the first does.
    for (const bool centered : {true, false}) {
        const std::vector<Box> found = boxes(Artwork::text(lettering("-\n---", "Helvetica", false, centered)));
        ASSERT_EQ(found.size(), 4u);
        EXPECT_NEAR(found[0].centerX(), found[centered ? 2 : 1].centerX(), 1e-12) << centered;
    }
}

TEST(TextOutlinesTest, FontsByNameAliasAndFallback)
{
    const auto contours = [](std::string body, std::string font) {
        return Artwork::text(lettering(std::move(body), std::move(font))).contours;
    };
    EXPECT_EQ(contours("Код 42", "Menlo"), contours("Код 42", "DejaVuSansMono"));
    EXPECT_EQ(contours("Код 42", "Helvetica"), contours("Код 42", "NimbusSans-Regular"));
    EXPECT_NE(contours("Код 42", "Helvetica"), contours("Код 42", "DejaVuSans"));
    EXPECT_NE(contours("Код 42", "Helvetica"), contours("Код 42", "NimbusSans-Bold"));

    // Nimbus Sans has no check mark: that character alone comes from a fallback font.
    EXPECT_EQ(contours("✓", "Helvetica"), contours("✓", "DejaVuSans"));
    const std::vector<Contour> mixed = contours("Н✓", "Helvetica");
    const std::vector<Contour> letter = contours("Н", "Helvetica");
    EXPECT_GT(mixed.size(), letter.size());

    // An unknown name is substituted, not refused.
    EXPECT_FALSE(contours("Ручная работа", "NoSuchFont-Regular").empty());
}

TEST(TextOutlinesTest, CyrillicLettersAllHaveOutlines)
{
    // Each letter gives at least one closed outline, and "Р", "а", "б", "о" one more for the counter.
    const Layer layer = Artwork::text(lettering("Ручная работа", "Helvetica"));
    EXPECT_GE(layer.contours.size(), 16u);
    EXPECT_TRUE(std::all_of(layer.contours.begin(), layer.contours.end(), [](const Contour& c) { return c.closed; }));
    EXPECT_GT(layer.width, layer.height);
}

TEST(TextOutlinesTest, MixedDirectionsInVisualOrder)
{
    // A line starting with Hebrew runs right to left, so the Cyrillic letter ends up on the left either way.
    const std::size_t letterPoints = Artwork::text(lettering("Ж", "Menlo")).contours.at(0).points.size();
    for (const std::string body : {"Ж ש", "ש Ж"}) {
        const Layer layer = Artwork::text(lettering(body, "Menlo"));
        ASSERT_EQ(layer.contours.size(), 2u) << body;
        const Contour& left = bounds(layer.contours[0]).minX < bounds(layer.contours[1]).minX ? layer.contours[0]
                                                                                              : layer.contours[1];
        EXPECT_EQ(left.points.size(), letterPoints) << body;
    }
}

TEST(TextOutlinesTest, OutlinesIgnoreTheProcessLocale)
{
    // A Serbian locale would give "б" its Serbian form. Only the locale's name matters to the
    // shaper, so a copy of C.UTF-8's character classes under that name will do.
    const std::filesystem::path characterClasses = "/usr/lib/locale/C.utf8/LC_CTYPE";
    if (!std::filesystem::exists(characterClasses))
        GTEST_SKIP() << "no C.UTF-8 locale files to copy";
    const auto points = [] {
        std::size_t count = 0;
        for (const Contour& contour : Artwork::text(lettering("б", "Menlo")).contours)
            count += contour.points.size();
        return static_cast<int>(count % 256);
    };
    // The shaper reads the locale once per process, so the child must be a fresh one; it
    // reports its point count as its exit status, the parent compares with its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int status = 255;
            {
                const test::TemporaryDirectory locales;
                std::filesystem::create_directory(locales / "sr_RS.UTF-8");
                std::filesystem::copy_file(characterClasses, locales / "sr_RS.UTF-8" / "LC_CTYPE");
                setenv("LOCPATH", locales.path().c_str(), 1);
                if (std::setlocale(LC_CTYPE, "sr_RS.UTF-8"))
                    status = points();
            }
            std::_Exit(status);
        },
        [&](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == points(); }, "");
}

TEST(TextOutlinesTest, TwelveLinesFitInEveryFeaturedFont)
{
    // The dedication's form (drop cap, centred) of a 57-character line, twelve times, in each of
    // the fonts the engraving sheet offers first: every one leaves a fifth of the point cap free.
    const std::string line = "Съешь же ещё этих мягких французских булок, да выпей чаю.";
    std::string body = line;
    for (int i = 1; i < 12; ++i)
        body += "\n" + line;
    for (const char* font : {"Georgia", "Georgia-Italic", "TimesNewRomanPSMT", "Didot", "Palatino-Roman",
             "Baskerville", "Copperplate", "SnellRoundhand", "Menlo", "Helvetica"}) {
        SCOPED_TRACE(font);
        Layer layer;
        ASSERT_NO_THROW(layer = Artwork::text(lettering(body, font, true, true)));
        std::size_t points = 0;
        for (const Contour& contour : layer.contours)
            points += contour.points.size();
        EXPECT_LE(points, Artwork::maxNormalizedPoints * 4 / 5);
        EXPECT_EQ(layer.width, 50);
        EXPECT_GT(layer.height, 10);
    }
}

TEST(TextOutlinesTest, LetteringOverThePointCapIsNamedSo)
{
    // Twelve lines of "@", the densest drawing ordinary text gives in the default font.
    const std::string line = repeated("@", 57);
    std::string body = line;
    for (int i = 1; i < 12; ++i)
        body.append("\n").append(line);
    EXPECT_EQ(refusal(lettering(body, "Helvetica", false, true)),
        "Контуры надписи превышают лимит геометрии: сократите текст или выберите другой шрифт.");
    EXPECT_EQ(refusal(lettering(line, "Helvetica", false, true)), "accepted");
}

TEST(TextOutlinesTest, CancelledBetweenLines)
{
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(Artwork::text(lettering("Ручная\nработа"), stop.get_token()), Cancelled);
}

TEST(TextOutlinesTest, SeveralLetteringsAtOnce)
{
    const std::vector<std::string> bodies{"Ручная работа", "Код 42", "Н✓", "Brannholt"};
    std::vector<std::future<Layer>> running;
    for (const std::string& body : bodies)
        running.push_back(std::async(std::launch::async, [&body] { return Artwork::text(body); }));
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(running[i].get().contours, Artwork::text(bodies[i]).contours) << bodies[i];
}
