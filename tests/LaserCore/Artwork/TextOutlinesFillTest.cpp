#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/FontCascade.hpp"
#include "LaserCore/Base/Text.hpp"
#include "LaserCore/Model/Machine.hpp"
#include "LaserCore/Plan/Planner.hpp"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace laser;

// Lettering is engraved as the font draws it: fonts fill their outlines by the non-zero rule,
// the planner by the even-odd one, and the outlines it is given must make the two agree. The
// planned fill is compared with FreeType's own non-zero rendering of the same glyphs.
namespace {

// Every character a user types into a lettering from a Russian or Latin keyboard layout, with the
// signs the sheet's users ask for.
std::u32string typeable()
{
    std::u32string characters;
    for (char32_t c = 0x21; c <= 0x7E; ++c) // ASCII letters, digits and punctuation
        characters += c;
    for (char32_t c = 0xA1; c <= 0x17F; ++c) // Latin-1 and Latin Extended-A: accented Latin
        if (c != 0xAD)
            characters += c;
    for (char32_t c = 0x400; c <= 0x45F; ++c) // Cyrillic
        characters += c;
    return characters + U"₽€№«»—–…„“”‘’";
}

struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary() { FT_Init_FreeType(&library); }
    ~FreeTypeLibrary() { FT_Done_FreeType(library); }
};

FT_Library freeType()
{
    static const FreeTypeLibrary instance;
    return instance.library;
}

// A face FreeType opens from the file the cascade chose; fontconfig's index is FreeType's too.
class FreeTypeFace {
public:
    explicit FreeTypeFace(const Typeface& typeface)
    {
        FT_New_Face(freeType(), typeface.file().c_str(), static_cast<FT_Long>(typeface.index()), &face_);
    }
    ~FreeTypeFace()
    {
        if (face_)
            FT_Done_Face(face_);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    // The glyph's outline in font units, unhinted; null when it has none.
    FT_Outline* outline(std::uint32_t glyph)
    {
        if (!face_ || FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0
            || face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return nullptr;
        return &face_->glyph->outline;
    }

private:
    FT_Face face_ = nullptr;
};

// The FreeType faces of the fonts a cascade chose, each opened once.
class FreeTypeFaces {
public:
    FreeTypeFace& operator[](const Typeface* font)
    {
        auto known = std::find_if(faces_.begin(), faces_.end(), [&](const auto& face) { return face.first == font; });
        if (known == faces_.end())
            known = faces_.insert(faces_.end(), {font, std::make_unique<FreeTypeFace>(*font)});
        return *known->second;
    }

private:
    std::vector<std::pair<const Typeface*, std::unique_ptr<FreeTypeFace>>> faces_;
};

// Where a glyph's font units land on a pixel grid: pixel = (font units × scale + offset).
struct Placement {
    double scale;
    double offsetX;
    double offsetY;
};

// A bitmap, rows from the top.
struct Page {
    int columns = 0;
    int rows = 0;
    bool sampled = false; // one bit a pixel, set where the pixel's centre is inside; else coverage 0 … 255
    std::vector<std::uint8_t> bytes;

    Page(int columns, int rows, bool sampled)
        : columns(columns)
        , rows(rows)
        , sampled(sampled)
        , bytes(static_cast<std::size_t>(pitch()) * rows)
    {
    }
    int pitch() const { return sampled ? (columns + 31) / 32 * 4 : columns; }
    bool at(int column, int row) const
    {
        return bytes[static_cast<std::size_t>(row) * pitch() + column / 8] >> (7 - column % 8) & 1;
    }
};

// Renders an outline onto a page by the non-zero rule or the even-odd one. A sampled page keeps
// what is on it already, so glyphs rendered one after another make a drawing of them all.
void render(const FT_Outline& source, const Placement& at, bool evenOdd, Page& page)
{
    FT_Outline outline{};
    FT_Outline_New(freeType(), static_cast<FT_UInt>(source.n_points), source.n_contours, &outline);
    FT_Outline_Copy(&source, &outline);
    for (int i = 0; i < outline.n_points; ++i) {
        outline.points[i].x = std::lround((source.points[i].x * at.scale + at.offsetX) * 64);
        outline.points[i].y = std::lround((source.points[i].y * at.scale + at.offsetY) * 64);
    }
    outline.flags = evenOdd ? outline.flags | FT_OUTLINE_EVEN_ODD_FILL : outline.flags & ~FT_OUTLINE_EVEN_ODD_FILL;
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(page.rows);
    bitmap.width = static_cast<unsigned>(page.columns);
    bitmap.pitch = page.pitch();
    bitmap.buffer = page.bytes.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = page.sampled ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(freeType(), &outline, &bitmap);
    FT_Outline_Done(freeType(), &outline);
}

// The share of a glyph's non-zero area that the even-odd rule leaves empty, from FreeType's
// renderings of its outline at 256 pixels to the em.
double evenOddLoss(FreeTypeFace& face, std::uint32_t glyph, double unitsPerEm)
{
    FT_Outline* outline = face.outline(glyph);
    if (!outline || outline->n_points == 0)
        return 0;
    FT_BBox box{};
    FT_Outline_Get_CBox(outline, &box);
    const double scale = 256 / unitsPerEm;
    const Placement at{scale, 2 - box.xMin * scale, 2 - box.yMin * scale};
    const int columns = static_cast<int>(std::ceil((box.xMax - box.xMin) * scale)) + 4;
    const int rows = static_cast<int>(std::ceil((box.yMax - box.yMin) * scale)) + 4;
    Page nonZero(columns, rows, false);
    Page evenOdd(columns, rows, false);
    render(*outline, at, false, nonZero);
    render(*outline, at, true, evenOdd);
    std::int64_t area = 0;
    std::int64_t lost = 0;
    for (std::size_t i = 0; i < nonZero.bytes.size(); ++i) {
        area += nonZero.bytes[i];
        lost += nonZero.bytes[i] - evenOdd.bytes[i];
    }
    return area > 0 ? static_cast<double>(lost) / static_cast<double>(area) : 0;
}

// A glyph where the lettering sets it: font, id, pen position and size in typesetting units.
struct Placed {
    const Typeface* font;
    std::uint32_t id;
    double x;
    double y;
    double scale; // typesetting units per font unit
};

// The glyphs of a lettering set left-aligned in one font, lines 51 units apart, a drop cap at 72
// units and the rest at 40: the layout the studio gives text its base font has every letter of.
std::vector<Placed> laidOut(const Typeface& font, const std::vector<std::u32string>& lines, bool dropCap)
{
    std::vector<Placed> glyphs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u32string& line = lines[i];
        double pen = 0;
        const auto run = [&](std::size_t start, std::size_t length, double size) {
            const double scale = size / font.unitsPerEm();
            for (const Typeface::Glyph& glyph : font.shape(line, start, length, false)) {
                glyphs.push_back({&font, glyph.id, pen + glyph.offsetX * scale, glyph.offsetY * scale - 51.0 * i, scale});
                pen += glyph.advance * scale;
            }
        };
        const std::size_t capital = dropCap && i == 0 ? 1 : 0;
        run(0, capital, 72);
        run(capital, line.size() - capital, 40);
    }
    return glyphs;
}

// How a planned fill and FreeType's rendering of the same glyphs differ, in pixels of the fill's
// own line interval, both sampled at the pixel centres.
struct Comparison {
    std::int64_t drawn = 0; // pixels the font's non-zero rendering inks
    std::int64_t missed = 0; // of those, pixels the fill leaves unburned
    std::int64_t extra = 0; // pixels the fill burns that the font leaves empty
    std::int64_t shared = 0; // pixels two glyphs or more ink
    std::int64_t sharedMissed = 0; // of those, pixels the fill leaves unburned
    std::int64_t enclosed = 0; // pixels the font leaves empty inside its letters: the counters
    std::int64_t enclosedBurned = 0; // of those, pixels the fill burns

    static double share(std::int64_t part, std::int64_t whole)
    {
        return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0;
    }
};

constexpr double interval = 0.05; // mm, the finest a diode laser's spot resolves

// Plans the lettering as a fill at the interval and compares it with the glyphs it was set from.
Comparison compare(const Lettering& lettering, const std::vector<Placed>& glyphs)
{
    Layer layer = Artwork::text(lettering);
    layer.interval = interval;
    const Plan plan = Planner::preview(layer, Machine());
    const Artwork::Extent extent = Artwork::textExtent(lettering);

    // Pixels as high as the fill's lines are apart, one row a line, row 0 the top line.
    const int rows = static_cast<int>(std::ceil(layer.height / interval));
    const double pixel = layer.height / rows; // mm
    const int columns = static_cast<int>(std::ceil(layer.width / pixel)) + 1;
    const double pixelsPerUnit = layer.width / extent.width / pixel;
    const auto index = [&](int column, int row) { return static_cast<std::size_t>(row) * columns + column; };

    // The outline's box in typesetting units, from the curves themselves.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    FreeTypeFaces faces;
    for (const Placed& glyph : glyphs) {
        if (FT_Outline* outline = faces[glyph.font].outline(glyph.id); outline && outline->n_points > 0) {
            FT_BBox box{};
            FT_Outline_Get_BBox(outline, &box);
            minX = std::min(minX, glyph.x + box.xMin * glyph.scale);
            minY = std::min(minY, glyph.y + box.yMin * glyph.scale);
        }
    }
    // How many glyphs ink each pixel.
    std::vector<std::uint8_t> inks(static_cast<std::size_t>(columns) * rows);
    for (const Placed& glyph : glyphs) {
        FT_Outline* outline = faces[glyph.font].outline(glyph.id);
        if (!outline)
            continue;
        Page page(columns, rows, true);
        render(*outline,
            {glyph.scale * pixelsPerUnit, (glyph.x - minX) * pixelsPerUnit, (glyph.y - minY) * pixelsPerUnit}, false,
            page);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                inks[index(column, row)] += page.at(column, row);
    }

    // The empty pixels a walk from the border cannot reach are inside the letters.
    std::vector<std::uint8_t> outside(inks.size());
    std::vector<std::pair<int, int>> walk;
    const auto reach = [&](int column, int row) {
        if (column >= 0 && row >= 0 && column < columns && row < rows && !inks[index(column, row)]
            && !outside[index(column, row)]) {
            outside[index(column, row)] = 1;
            walk.emplace_back(column, row);
        }
    };
    for (int column = 0; column < columns; ++column) {
        reach(column, 0);
        reach(column, rows - 1);
    }
    for (int row = 0; row < rows; ++row) {
        reach(0, row);
        reach(columns - 1, row);
    }
    while (!walk.empty()) {
        const auto [column, row] = walk.back();
        walk.pop_back();
        reach(column - 1, row);
        reach(column + 1, row);
        reach(column, row - 1);
        reach(column, row + 1);
    }

    // Every cutting move runs along one line from where the rapid before it left the head.
    std::vector<std::uint8_t> burned(inks.size());
    for (std::size_t i = 1; i < plan.moves.size(); ++i) {
        const Move& cut = plan.moves[i];
        if (!cut.feed)
            continue;
        const int row = rows - 1 - static_cast<int>(std::floor(cut.point.y / pixel));
        const double from = std::min(plan.moves[i - 1].point.x, cut.point.x) / pixel;
        const double to = std::max(plan.moves[i - 1].point.x, cut.point.x) / pixel;
        for (int column = std::max(0, static_cast<int>(std::ceil(from - 0.5))); column < columns && column + 0.5 <= to; ++column)
            burned[index(column, row)] = 1;
    }

    Comparison result;
    const std::uint8_t* ink = inks.data();
    const std::uint8_t* out = outside.data();
    const std::uint8_t* burn = burned.data();
    for (std::size_t i = 0; i < inks.size(); ++i) {
        result.drawn += ink[i] > 0;
        result.missed += ink[i] > 0 && !burn[i];
        result.extra += ink[i] == 0 && burn[i];
        result.shared += ink[i] > 1;
        result.sharedMissed += ink[i] > 1 && !burn[i];
        result.enclosed += ink[i] == 0 && !out[i];
        result.enclosedBurned += ink[i] == 0 && !out[i] && burn[i];
    }
    return result;
}

// A lettering set left-aligned in one face, every character of it in the face's base font.
Comparison compareLettering(const std::vector<std::u32string>& lines, const std::string& face, bool dropCap)
{
    FontCascade fonts(face);
    std::u32string body;
    for (const std::u32string& line : lines)
        body += (body.empty() ? U"" : U"\n") + line;
    return compare(Lettering{utf8(body), face, dropCap, false}, laidOut(*fonts.base(), lines, dropCap));
}

// One character alone, in the font the studio sets it in.
Comparison compareCharacter(char32_t character, const std::string& face)
{
    FontCascade fonts(face);
    const Typeface* font = fonts.fontFor(character);
    const std::u32string text(1, character);
    return compare(Lettering{utf8(text), face, false, false}, laidOut(*font, {text}, false));
}

// The typeable glyphs of each featured face whose own contours overlap, by FreeType's even-odd and
// non-zero renderings of every one.
const struct {
    std::string face;
    std::u32string overlapping;
} overlaps[] = {
    {"Georgia", U""},
    {"Georgia-Italic", U""},
    {"TimesNewRomanPSMT", U"ÅÇçĄąĘęĮįŞşŢţŲų"},
    {"Didot", U""},
    {"Palatino-Roman", U""},
    {"Baskerville", U""},
    {"Copperplate", U"ÇÐçðĄąĐđĘęĦħĮįŞşŢţŲų₽€"},
    {"SnellRoundhand", U""},
    {"Menlo", U"ÇçęŞşŲ"},
    {"Helvetica", U""},
};

// Within this share of the font's area the fill is the font's drawing: what is left is the
// chords' distance from the curves and FreeType's own rounding, about 0.1 % at most.
constexpr double closeEnough = 0.005;

} // namespace

TEST(TextOutlinesFillTest, TheTableHoldsEveryOverlappingGlyph)
{
    for (const auto& c : overlaps) {
        FontCascade fonts(c.face);
        FreeTypeFaces faces;
        std::u32string found;
        for (const char32_t character : typeable()) {
            const Typeface* font = fonts.fontFor(character);
            if (!font || !font->hasGlyph(character))
                continue;
            const std::u32string text(1, character);
            for (const Typeface::Glyph& glyph : font->shape(text, 0, 1, false))
                if (evenOddLoss(faces[font], glyph.id, font->unitsPerEm()) > 0 && found.find(character) == std::u32string::npos)
                    found += character;
        }
        EXPECT_EQ(utf8(found), utf8(c.overlapping)) << c.face;
    }
}

TEST(TextOutlinesFillTest, OverlappingGlyphsBurnAsTheFontDrawsThem)
{
    for (const auto& c : overlaps) {
        std::u32string characters = c.overlapping;
        // The signs users were missing most, in the faces that lost them.
        if (c.face == "Copperplate" || c.face == "TimesNewRomanPSMT" || c.face == "Menlo")
            characters += U"₽€ÅÇŞ";
        for (const char32_t character : characters) {
            SCOPED_TRACE(c.face + " " + utf8(std::u32string(1, character)));
            const Comparison fill = compareCharacter(character, c.face);
            EXPECT_LE(Comparison::share(fill.missed, fill.drawn), closeEnough);
            EXPECT_LE(Comparison::share(fill.extra, fill.drawn), closeEnough);
        }
    }
}

TEST(TextOutlinesFillTest, ADropCapReachingTheNextLineBurnsWhereTheyMeet)
{
    // The tail of the drop cap "Щ" runs into the breve of "Й" below it.
    const Comparison fill = compareLettering({U"Щука", U"БОЙКАЯ"}, "Didot", true);
    EXPECT_GT(fill.shared, 0);
    EXPECT_LE(Comparison::share(fill.sharedMissed, fill.shared), closeEnough);
    EXPECT_LE(Comparison::share(fill.missed, fill.drawn), closeEnough);
    EXPECT_LE(Comparison::share(fill.extra, fill.drawn), closeEnough);
}

TEST(TextOutlinesFillTest, CountersStayOpenWhereContoursOverlap)
{
    const struct {
        std::vector<std::u32string> lines;
        std::string face;
        bool dropCap;
    } cases[] = {
        {{U"₽"}, "Copperplate", false}, // the bowl, under the overlapping bars
        {{U"Å"}, "TimesNewRomanPSMT", false}, // the ring's and the A's
        {{U"ð"}, "Copperplate", false},
        {{U"Щука", U"БОЙКАЯ"}, "Didot", true}, // the letters joined across the lines
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.lines.front()) + " " + c.face);
        const Comparison fill = compareLettering(c.lines, c.face, c.dropCap);
        EXPECT_GT(fill.enclosed, 0);
        EXPECT_LE(Comparison::share(fill.enclosedBurned, fill.enclosed), closeEnough);
    }
}
