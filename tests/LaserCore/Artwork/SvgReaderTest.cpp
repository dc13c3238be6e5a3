/*
 * Checks SVG reading into a single line Layer, through Artwork::svg for files and SvgReader::read
 * for strings. Expected contours are in normalised layer coordinates with y flipped, so the SVG
 * top left becomes (0, 1). Helpers compare points to 1e-12 and wrap bodies in a 20 mm square page.
 * The tests cover physical pages, nested transforms, unitless drawings normalised to their extent,
 * each shape element, refusals of fixtures and documents by exact text, accepted XML variants,
 * caps on depth, points and file size, non-finite coordinates, and file-system cases.
 */
#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/SvgReader.hpp"
#include "Support/Failure.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

using namespace laser;
using laser::test::dataPath;
using laser::test::failureOf;
using laser::test::limitMessage;

namespace {

// Refusal texts are compared whole. With a physical page, an empty drawing gets the page's own
// message, while a unitless one gets noContours.
const std::string encoding = "Поддерживается SVG в UTF-8 без DTD и внешних сущностей";
const std::string malformed = "Некорректный SVG";
const std::string styling = "SVG: CSS, видимость, маски и обрезка требуют сведения в контуры";
const std::string radius = "SVG: радиус эллипса";
const std::string pointList = "SVG: список точек";
const std::string noContours = "В файле нет поддерживаемых контуров или превышен лимит геометрии";

Layer read(const std::string& document)
{
    // The fixed name becomes the layer name.
    return SvgReader::read(document, "test.svg");
}

// A size mismatch stops this helper, not the calling test, and the point checks are then skipped.
void expectPoints(const Contour& contour, const std::vector<Point>& points, bool closed)
{
    EXPECT_EQ(contour.closed, closed);
    ASSERT_EQ(contour.points.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(contour.points[i].x, points[i].x, 1e-12);
        EXPECT_NEAR(contour.points[i].y, points[i].y, 1e-12);
    }
}

// A 20 × 20 mm page whose view box is 20 user units: layer x = x / 20, layer y = 1 − y / 20.
std::vector<Contour> onSquarePage(const std::string& body)
{
    return read(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="20mm" viewBox="0 0 20 20">)" + body
        + "</svg>")
        .contours;
}

// Wraps inside in groups nested g elements under the root, which counts as one more level.
std::string nested(std::size_t groups, const std::string& inside)
{
    std::string document = "<svg>";
    for (std::size_t i = 0; i < groups; ++i)
        document += "<g>";
    document += inside;
    for (std::size_t i = 0; i < groups; ++i)
        document += "</g>";
    return document + "</svg>";
}

} // namespace

TEST(SvgReaderTest, PhysicalPagesKeepTheirSizeAndPosition)
{
    const Layer mm = Artwork::svg(dataPath("svg/page-mm.svg"));
    EXPECT_EQ(mm.name, "page-mm.svg");
    EXPECT_EQ(mm.width, 100);
    EXPECT_EQ(mm.height, 50);
    EXPECT_EQ(mm.operation, Operation::line);
    ASSERT_EQ(mm.contours.size(), 1u);
    // The SVG origin is the top left of the page.
    expectPoints(mm.contours[0], {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, true);

    const Layer inches = Artwork::svg(dataPath("svg/page-inches.svg"));
    EXPECT_EQ(inches.width, 50.8);
    EXPECT_EQ(inches.height, 25.4);
    ASSERT_EQ(inches.contours.size(), 2u);
    expectPoints(inches.contours[0], {{0, 1}, {0.5, 0.5}}, false);
    const Contour& circle = inches.contours[1];
    ASSERT_EQ(circle.points.size(), 129u);
    EXPECT_NEAR(circle.points[0].x, 1, 1e-12);
    EXPECT_NEAR(circle.points[0].y, 0.5, 1e-12);
    EXPECT_NEAR(circle.points[64].x, 0.5, 1e-12);

    const Layer meet = Artwork::svg(dataPath("svg/viewbox-meet.svg"));
    EXPECT_EQ(meet.width, 100);
    EXPECT_EQ(meet.height, 50);
    // The meet and stretch fixtures give the same contours as the SvgPhysicalPage test of the same
    // view box.
    expectPoints(meet.contours[0], {{0.25, 1}, {0.75, 1}, {0.75, 0}, {0.25, 0}}, true);
    const Layer stretch = Artwork::svg(dataPath("svg/viewbox-stretch.svg"));
    expectPoints(stretch.contours[0], {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, true);
}

TEST(SvgReaderTest, NestedTransformsApplyInnermostFirst)
{
    const Layer layer = Artwork::svg(dataPath("svg/groups.svg"));
    ASSERT_EQ(layer.contours.size(), 3u);
    // translate(5 0) ∘ translate(10 20) ∘ scale(2): (0, 0) → (15, 20) and (10, 5) → (35, 30).
    expectPoints(layer.contours[0], {{0.15, 0.8}, {0.35, 0.7}}, false);
    // rotate(90) turns (0, 10) into (−10, 0), then the groups move it to (5, 20).
    expectPoints(layer.contours[1], {{0.15, 0.8}, {0.05, 0.8}}, false);
    expectPoints(layer.contours[2], {{0.05, 1}, {0.15, 1}}, false);
}

TEST(SvgReaderTest, DrawingsWithoutPhysicalUnitsAreNormalised)
{
    // Only the line counts: the 500-unit rectangle inside the metadata would change the extent.
    const Layer layer = Artwork::svg(dataPath("svg/metadata.svg"));
    EXPECT_EQ(layer.name, "metadata.svg");
    EXPECT_EQ(layer.width, 50);
    EXPECT_EQ(layer.height, 25);
    ASSERT_EQ(layer.contours.size(), 1u);
    expectPoints(layer.contours[0], {{0, 1}, {1, 0}}, false);

    // With a unit on only one side the page is not physical, so the size comes from the drawing's
    // extent: the 10 × 20 rectangle becomes 25 × 50, keeping its 1:2 ratio.
    const Layer unitless = read(R"(<svg width="100mm" height="50"><rect width="10" height="20"/></svg>)");
    EXPECT_EQ(unitless.width, 25);
    EXPECT_EQ(unitless.height, 50);
}

TEST(SvgReaderTest, ShapesInDocumentOrder)
{
    const std::vector<Contour> contours = onSquarePage(R"(
        <rect x="2" y="4" width="6" height="8"/>
        <line x1="1" y1="2" x2="3" y2="4"/>
        <polyline points="0,0 20,20"/>
        <polygon points="0,0 20,0 20,20"/>
        <path d="M0 0 L20 0 Z M0 20 L20 20"/>
        <circle cx="10" cy="10" r="5"/>
        <ellipse cx="10" cy="10" rx="8" ry="4"/>)");
    ASSERT_EQ(contours.size(), 8u);
    // On the 20-unit page, x 2 … 8 maps to 0.1 … 0.4, and y 4 … 12 maps to 1 − 0.2 = 0.8 and 1 −
    // 0.6 = 0.4.
    expectPoints(contours[0], {{0.1, 0.8}, {0.4, 0.8}, {0.4, 0.4}, {0.1, 0.4}}, true);
    expectPoints(contours[1], {{0.05, 0.9}, {0.15, 0.8}}, false);
    expectPoints(contours[2], {{0, 1}, {1, 0}}, false);
    expectPoints(contours[3], {{0, 1}, {1, 1}, {1, 0}}, true);
    // The path's Z closes its first subpath, leaving a two-point closed contour; the second
    // subpath stays open.
    expectPoints(contours[4], {{0, 1}, {1, 1}}, true);
    expectPoints(contours[5], {{0, 0}, {1, 0}}, false);

    // Four quarter arcs of 32 points after the start, from (cx + rx, cy) on.
    for (const auto& [contour, quarters] : std::vector<std::pair<Contour, std::vector<Point>>>{
             {contours[6], {{0.75, 0.5}, {0.5, 0.25}, {0.25, 0.5}, {0.5, 0.75}, {0.75, 0.5}}},
             {contours[7], {{0.9, 0.5}, {0.5, 0.3}, {0.1, 0.5}, {0.5, 0.7}, {0.9, 0.5}}}}) {
        EXPECT_TRUE(contour.closed);
        // Each ellipse has four arcs of 32 points plus the start point again: 4 × 32 + 1 = 129.
        ASSERT_EQ(contour.points.size(), 129u);
        for (std::size_t q = 0; q < quarters.size(); ++q) {
            EXPECT_NEAR(contour.points[32 * q].x, quarters[q].x, 1e-12);
            EXPECT_NEAR(contour.points[32 * q].y, quarters[q].y, 1e-12);
        }
    }
}

TEST(SvgReaderTest, RefusedFixtures)
{
    // Each fixture file is refused with the paired message before any contour is produced.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"doctype.svg", encoding},
        {"latin1.svg", encoding},
        {"style.svg", styling},
        {"use.svg", "SVG: элемент <use> преобразуйте в path"},
        {"image.svg", "SVG: элемент <image> преобразуйте в path"},
        {"text.svg", "SVG: элемент <text> преобразуйте в path"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(failureOf([&file = file] { Artwork::svg(dataPath("svg/" + file)); }), message);
    }
}

TEST(SvgReaderTest, RefusedDocuments)
{
    // Each document must be refused with exactly the paired text; rx or ry on a rect is refused
    // even when it is 0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<g/>", "SVG: ожидается корневой svg"},
        {"<svg><g><svg/></g></svg>", "SVG: вложенный svg"},
        {R"(<svg xmlns="urn:other"/>)", "SVG: неподдерживаемое пространство имён"},
        {R"(<svg><f:rect xmlns:f="urn:f" width="1" height="1"/></svg>)", "SVG: неподдерживаемое пространство имён"},
        {R"(<svg><circle r="0"/></svg>)", radius},
        {R"(<svg><circle r="-1"/></svg>)", radius},
        {R"(<svg><ellipse rx="1" ry="0"/></svg>)", radius},
        {R"(<svg><rect width="1" height="1" rx="2"/></svg>)", "SVG: скруглённый rect преобразуйте в path"},
        {R"(<svg><rect width="1" height="1" ry="0"/></svg>)", "SVG: скруглённый rect преобразуйте в path"},
        {R"(<svg><rect width="0" height="1"/></svg>)", "SVG: размер rect"},
        {R"(<svg><rect width="1"/></svg>)", "SVG: размер rect"},
        {R"(<svg><polygon points="0 0 1 1 2"/></svg>)", pointList},
        {R"(<svg><polyline points="0 0"/></svg>)", pointList},
        {R"(<svg><polyline/></svg>)", pointList},
        {R"(<svg><circle cx="10mm" r="1"/></svg>)", "SVG: некорректное число или единица измерения"},
        {R"(<svg><path d="M0 0 A1 1 0 0 1 2 2"/></svg>)",
            "SVG: команда path A не поддерживается, преобразуйте дуги в кривые Безье"},
        {R"svg(<svg><g transform="skew(5)"/></svg>)svg", "SVG: неподдерживаемый transform"},
        {"<svg><defs/></svg>", "SVG: элемент <defs> преобразуйте в path"},
        {"<svg><Rect/></svg>", "SVG: элемент <Rect> преобразуйте в path"},
        {R"(<svg width="10mm" height="10mm" viewBox="0 0 10 10"><line x2="11" y2="5"/></svg>)",
            "SVG: контур выходит за физические границы страницы"},
        {R"(<svg width="10mm" height="10mm"/>)", "SVG: в файле нет поддерживаемых контуров"},
        {"<svg/>", noContours},
        {R"(<svg><path d="M0 0"/></svg>)", noContours},
        {R"(<svg><line x1="1" y1="1" x2="1" y2="1"/></svg>)", "Контуры имеют нулевой размер"},
        {"", malformed},
        {"<svg><g></svg>", malformed},
        {"<svg><b:g/></svg>", malformed},
        {"<svg>&nbsp;</svg>", malformed},
        {"<svg/><svg/>", malformed},
        // A refusal raised inside the walk wins over the malformed rest of the document.
        {R"(<svg><circle r="0"/><)", radius},
        {"<!-- <!doctype x> --><svg/>", encoding},
        {"<svg><!-- <!Entity --></svg>", encoding},
        {"<svg>\xED\xA0\x80</svg>", encoding},
    };
    for (const auto& [document, message] : cases) {
        SCOPED_TRACE(document);
        EXPECT_EQ(failureOf([&document = document] { read(document); }), message);
    }
    // Each of these attributes is refused on any element, even with an empty value.
    for (const char* attribute : {"clip-path", "mask", "filter", "style", "display", "visibility", "opacity"}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(failureOf([&] { read(std::string("<svg><g ") + attribute + R"(=""/></svg>)"); }), styling);
    }
}

TEST(SvgReaderTest, AcceptedVariants)
{
    // Every document must give the same single line; the BOM, declared encodings, prefixes,
    // foreign attributes, text, CDATA, processing instructions and the contents of title, desc and
    // metadata do not change the result.
    const std::vector<std::string> documents = {
        "\xEF\xBB\xBF<svg><line x2='1' y2='1'/></svg>",
        // The declared encoding is ignored: the bytes are UTF-8.
        R"(<?xml version="1.0" encoding="ISO-8859-1"?><svg><title>Ключ</title><line x2="1" y2="1"/></svg>)",
        R"(<?xml version="1.0" encoding="UTF-16"?><svg><line x2="1" y2="1"/></svg>)",
        R"(<s:svg xmlns:s="http://www.w3.org/2000/svg"><s:line x2="1" y2="1"/></s:svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg"><g xmlns=""><line x2="1" y2="1"/></g></svg>)",
        R"(<svg xmlns:f="urn:f"><line x2="1" y2="1" xml:space="preserve" f:style="fill:red"/></svg>)",
        R"(<svg><g fill="red" stroke="blue">text<![CDATA[ <x> ]]><line x2="1" y2="1"/></g><?pi x?></svg>)",
        R"(<svg><desc><svg/><f:x xmlns:f="urn:f" style="x"/></desc><line x2="1" y2="1"/></svg>)",
        R"(<svg><metadata><title><rect width="9" height="9"/></title></metadata><line x2="1" y2="1"/></svg>)",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        std::vector<Contour> contours;
        EXPECT_EQ(failureOf([&] { contours = read(document).contours; }), "");
        // The unitless line from (0, 0) to (1, 1) is normalised to its own extent and flipped,
        // becoming (0, 1) to (1, 0).
        EXPECT_EQ(contours, (std::vector<Contour>{{{{0, 1}, {1, 0}}, false}}));
    }
}

TEST(SvgReaderTest, NestingCap)
{
    // The root and 62 groups hold the line at the 64th level.
    const std::string line = R"(<line x2="1" y2="1"/>)";
    // maxDepth − 2 groups plus the root place the line at the deepest allowed level; one more
    // group is refused.
    EXPECT_EQ(read(nested(SvgReader::maxDepth - 2, line)).contours.size(), 1u);
    EXPECT_EQ(failureOf([&] { read(nested(SvgReader::maxDepth - 1, line)); }), limitMessage);
    // Skipped subtrees count too.
    EXPECT_EQ(failureOf([&] { read(nested(SvgReader::maxDepth - 2, "<title><b/></title>")); }), limitMessage);
}

TEST(SvgReaderTest, PointCap)
{
    auto polyline = [](std::size_t points) {
        std::string text = R"(<polyline points=")";
        for (std::size_t i = 0; i < points; ++i)
            text += std::to_string(i % 7) + " " + std::to_string(i % 5) + " ";
        return text + R"("/>)";
    };
    const std::string full = polyline(20'000);
    const std::string four = full + full + full + full;
    // Four polylines of 20 000 points, one of 19 998 and a two-point line give 100 000 points and
    // 6 contours; one more point is refused.
    EXPECT_EQ(read("<svg>" + four + polyline(19'998) + R"(<line x2="9" y2="9"/></svg>)").contours.size(), 6u);
    EXPECT_EQ(failureOf([&] { read("<svg>" + four + polyline(19'999) + R"(<line x2="9" y2="9"/></svg>)"); }),
        limitMessage);
}

TEST(SvgReaderTest, NonFiniteCoordinatesAreRefused)
{
    // Forty scales by 1e8 overflow to infinity; infinity times the zero coordinate is NaN.
    std::string huge;
    for (int i = 0; i < 40; ++i)
        huge += "scale(1e8) ";
    const std::string line = R"(<line x2="0" y2="0" transform=")" + huge + R"("/>)";
    // On a physical page the NaN point is refused as off the page.
    EXPECT_EQ(failureOf([&] { read(R"(<svg width="10mm" height="10mm">)" + line + "</svg>"); }),
        "SVG: контур выходит за физические границы страницы");
    // Without a page the same line gives the no-contours refusal, even though a valid line follows
    // it.
    EXPECT_EQ(failureOf([&] { read("<svg>" + line + R"(<line x2="1" y2="1"/></svg>)"); }), noContours);
}

TEST(SvgReaderTest, Files)
{
    laser::test::TemporaryDirectory folder;
    const std::string page = laser::test::readFile(dataPath("svg/page-mm.svg"));
    laser::test::writeFile(folder / "Логотип.svg", page);
    EXPECT_EQ(Artwork::svg(folder / "Логотип.svg").name, "Логотип.svg");
    // A Linux file name need not be UTF-8; the layer name must be, or the project could not be saved.
    laser::test::writeFile(folder / "logo\xFF.svg", page);
    // The invalid byte becomes U+FFFD in the layer name.
    EXPECT_EQ(Artwork::svg(folder / "logo\xFF.svg").name, "logo\uFFFD.svg");

    // A missing file raises std::system_error carrying ENOENT, not a refusal message.
    try {
        Artwork::svg(folder / "missing.svg");
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
    // A directory and a FIFO are both refused as not being regular files.
    EXPECT_EQ(failureOf([&] { Artwork::svg(folder.path()); }), "Выберите обычный файл");
    ASSERT_EQ(mkfifo((folder / "pipe.svg").c_str(), 0600), 0);
    EXPECT_EQ(failureOf([&] { Artwork::svg(folder / "pipe.svg"); }), "Выберите обычный файл");

    // Padded with a comment to exactly the cap, then one byte more.
    const std::string head = R"(<svg><line x2="1" y2="1"/><!--)";
    const std::string tail = "--></svg>";
    // The comment padding makes the file exactly maxFileBytes bytes, which is accepted; one added
    // byte gives the limit refusal.
    std::string atCap = head + std::string(SvgReader::maxFileBytes - head.size() - tail.size(), ' ') + tail;
    laser::test::writeFile(folder / "big.svg", atCap);
    EXPECT_EQ(Artwork::svg(folder / "big.svg").contours.size(), 1u);
    laser::test::writeFile(folder / "big.svg", atCap + "\n");
    EXPECT_EQ(failureOf([&] { Artwork::svg(folder / "big.svg"); }), limitMessage);
}
