#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/FontCascade.hpp"
#include "LaserCore/Artwork/NonZeroUnion.hpp"
#include "LaserCore/Artwork/Path.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace laser {

namespace {

constexpr std::size_t maxLines = 12;
constexpr std::size_t maxUtf16Units = 700;
constexpr std::size_t maxNameCharacters = 56;
constexpr const char* tooLongMessage = "Надпись должна содержать до 12 строк и 700 символов.";
constexpr const char* tooComplexMessage = "Контуры надписи превышают лимит геометрии: сократите текст или выберите другой шрифт.";

// Typesetting units are points, y up; the longer side of the result is in millimetres.
constexpr double baseSize = 40;
constexpr double dropCapSize = 72;
constexpr double linePitch = 51;
constexpr double longerSide = 50;

// Glyph curves are cut into chords no farther than this from the true curve, in millimetres, when
// the lettering's longer side is largestEngravedSide millimetres long: a tenth of a diode laser's
// spot (about 0.1 mm) and well under the 0.025 mm finest line interval, so the facets cannot show
// in the burn. The tolerance scales with the lettering (in typesetting units it is
// extent × chordDeviation / largestEngravedSide): a lettering engraved smaller is finer still,
// and a long text, whose letters are small beside its extent, needs fewer points per letter,
// which keeps twelve full lines well inside Artwork::maxNormalizedPoints.
constexpr double chordDeviation = 0.01; // mm
constexpr double largestEngravedSide = 400; // mm: the bed of the larger diode engravers
// Whether a glyph's contours overlap is judged on its outline flattened to this share of its em.
constexpr double glyphJudgingTolerance = 1e-5;

bool isLineBreak(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Every line break ends a line; CR LF counts as one break. Empty lines stay.
std::vector<std::u32string> splitLines(std::u32string_view text)
{
    std::vector<std::u32string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            lines.back().push_back(text[i]);
            continue;
        }
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
            ++i;
        lines.emplace_back();
    }
    return lines;
}

// Offsets (in code points) where the user-perceived characters of text begin, then text's end.
std::vector<std::size_t> characterBounds(std::u32string_view text)
{
    std::vector<std::size_t> bounds{0};
    if (text.empty())
        return bounds;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(text.data()), static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        for (std::size_t i = 1; i <= text.size(); ++i)
            bounds.push_back(i);
        return bounds;
    }
    breaks->setText(unicode);
    std::int32_t previous = 0;
    for (std::int32_t next = breaks->next(); next != icu::BreakIterator::DONE; next = breaks->next()) {
        bounds.push_back(bounds.back() + static_cast<std::size_t>(unicode.countChar32(previous, next - previous)));
        previous = next;
    }
    return bounds;
}

// A stretch of one direction, in code points, [start, end).
struct DirectionalRun {
    std::size_t start;
    std::size_t end;
    bool rightToLeft;
};

// The line's directional runs in visual order, left to right. The line takes the direction of
// its first strong character, left to right when it has none.
std::vector<DirectionalRun> visualRuns(std::u32string_view line)
{
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(line.data()), static_cast<std::int32_t>(line.size()));
    std::vector<std::size_t> codePointAt(static_cast<std::size_t>(unicode.length()) + 1, line.size());
    for (std::int32_t unit = 0, codePoint = 0; unit < unicode.length(); ++codePoint) {
        const std::int32_t next = unicode.moveIndex32(unit, 1);
        for (; unit < next; ++unit)
            codePointAt[static_cast<std::size_t>(unit)] = static_cast<std::size_t>(codePoint);
    }

    std::vector<DirectionalRun> runs;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_open(), ubidi_close);
    if (bidi)
        ubidi_setPara(bidi.get(), unicode.getBuffer(), unicode.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
    const std::int32_t count = bidi ? ubidi_countRuns(bidi.get(), &status) : 0;
    if (!bidi || U_FAILURE(status))
        return {{0, line.size(), false}};
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t start = 0;
        std::int32_t length = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), i, &start, &length);
        runs.push_back({codePointAt[static_cast<std::size_t>(start)],
            codePointAt[static_cast<std::size_t>(start + length)], direction == UBIDI_RTL});
    }
    return runs;
}

// A stretch set in one font at one size, in code points, [start, end).
struct FontRun {
    std::size_t start;
    std::size_t end;
    const Typeface* font;
    double size;
};

// Whether a glyph's own contours overlap, judged from its outline in font units. A glyph is fixed
// in its font file, so each is judged once for the life of the process, for every thread.
bool glyphOverlapsItself(const Typeface& font, std::uint32_t glyph, const Path& outline)
{
    static std::mutex mutex;
    static std::map<std::tuple<std::string, unsigned, std::uint32_t>, bool> judged;
    auto key = std::make_tuple(font.file(), font.index(), glyph);
    {
        const std::lock_guard lock(mutex);
        if (const auto found = judged.find(key); found != judged.end())
            return found->second;
    }
    // Flattened far finer than any lettering is, so no overlap is missed; a glyph too intricate
    // to flatten so is taken to overlap, and the lettering's own union decides.
    const std::optional<std::vector<Contour>> contours
        = flatten(outline, font.unitsPerEm() * glyphJudgingTolerance, Artwork::maxNormalizedPoints);
    const bool overlaps = !contours || overlapsItself(*contours);
    const std::lock_guard lock(mutex);
    judged.emplace(std::move(key), overlaps);
    return overlaps;
}

// One glyph of a lettering where the lettering sets it (points, y up).
struct SetGlyph {
    Path outline;
    bool overlapsItself;
};

// Sets lines one at a time, appending each glyph with an outline.
class LineSetter {
public:
    LineSetter(FontCascade& fonts, std::vector<SetGlyph>& glyphs)
        : fonts_(fonts)
        , setGlyphs_(glyphs)
    {
    }

    void set(std::u32string_view line, double baseline, bool dropCap, bool centered)
    {
        const std::vector<FontRun> runs = fontRuns(line, dropCap);
        glyphs_.clear();
        double pen = 0;
        for (const DirectionalRun& direction : visualRuns(line)) {
            std::vector<FontRun> pieces;
            for (const FontRun& run : runs)
                if (run.font && run.start < direction.end && direction.start < run.end)
                    pieces.push_back({std::max(run.start, direction.start), std::min(run.end, direction.end),
                        run.font, run.size});
            if (direction.rightToLeft)
                std::reverse(pieces.begin(), pieces.end());
            for (const FontRun& piece : pieces) {
                const double scale = piece.size / piece.font->unitsPerEm();
                const std::size_t length = piece.end - piece.start;
                for (const Typeface::Glyph& glyph : piece.font->shape(line, piece.start, length, direction.rightToLeft)) {
                    glyphs_.push_back({piece.font, glyph.id, pen + glyph.offsetX * scale, glyph.offsetY * scale, scale});
                    pen += glyph.advance * scale;
                }
            }
        }

        const double offset = centered ? -0.5 * pen : 0;
        for (const Placed& glyph : glyphs_) {
            // Glyph 0 is the missing-glyph box, not a character's shape.
            if (glyph.id == 0)
                continue;
            const GlyphOutline& shape = outline(glyph.font, glyph.id);
            if (shape.path.empty())
                continue;
            SetGlyph& set = setGlyphs_.emplace_back(SetGlyph{{}, shape.overlapsItself});
            set.outline.append(shape.path,
                AffineTransform::scale(glyph.scale, glyph.scale)
                    .then(AffineTransform::translation(glyph.x + offset, glyph.y + baseline)));
        }
    }

private:
    struct Placed {
        const Typeface* font;
        std::uint32_t id;
        double x;
        double y;
        double scale;
    };

    // Logical runs of one font and size. Each user-perceived character takes the font of its
    // first code point; a drop cap is the first character when that is a letter.
    std::vector<FontRun> fontRuns(std::u32string_view line, bool dropCap)
    {
        const std::vector<std::size_t> bounds = characterBounds(line);
        const bool capital = dropCap && !line.empty() && u_hasBinaryProperty(static_cast<UChar32>(line[0]), UCHAR_ALPHABETIC);
        std::vector<FontRun> runs;
        for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
            const Typeface* font = fonts_.fontFor(line[bounds[c]]);
            const double size = c == 0 && capital ? dropCapSize : baseSize;
            if (!runs.empty() && runs.back().font == font && runs.back().size == size)
                runs.back().end = bounds[c + 1];
            else
                runs.push_back({bounds[c], bounds[c + 1], font, size});
        }
        return runs;
    }

    struct GlyphOutline {
        Path path; // font units
        bool overlapsItself;
    };

    const GlyphOutline& outline(const Typeface* font, std::uint32_t glyph)
    {
        const auto key = std::make_pair(font, glyph);
        auto found = outlines_.find(key);
        if (found == outlines_.end()) {
            Path path = font->outline(glyph);
            const bool overlaps = !path.empty() && glyphOverlapsItself(*font, glyph, path);
            found = outlines_.emplace(key, GlyphOutline{std::move(path), overlaps}).first;
        }
        return found->second;
    }

    FontCascade& fonts_;
    std::vector<SetGlyph>& setGlyphs_;
    std::vector<Placed> glyphs_;
    std::map<std::pair<const Typeface*, std::uint32_t>, GlyphOutline> outlines_;
};

// The longer side of the box of the paths' on-curve points: the extent of the flattened outline
// or a little less, never more.
double onCurveExtent(const std::vector<SetGlyph>& glyphs)
{
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const SetGlyph& glyph : glyphs) {
        for (const Path::Element& element : glyph.outline.elements()) {
            if (element.kind == Path::Kind::close)
                continue;
            const Point p = element.points[element.kind == Path::Kind::cubic ? 2 : element.kind == Path::Kind::quadratic ? 1 : 0];
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    return minX <= maxX ? std::max(maxX - minX, maxY - minY) : 0;
}

// A lettering set and flattened: its lines and its outlines in typesetting units.
struct SetLettering {
    std::vector<std::u32string> lines;
    std::vector<Contour> contours;
};

SetLettering set(const Lettering& lettering, std::stop_token stop)
{
    const std::string body = trimmed(lettering.body);
    if (body.empty() || utf16Length(body) > maxUtf16Units)
        throw LaserError::invalid(tooLongMessage);
    SetLettering result;
    result.lines = splitLines(codePoints(body));
    if (result.lines.size() > maxLines)
        throw LaserError::invalid(tooLongMessage);

    FontCascade fonts(lettering.font);
    std::vector<SetGlyph> glyphs;
    LineSetter setter(fonts, glyphs);
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        throwIfStopped(stop);
        setter.set(result.lines[i], -linePitch * static_cast<double>(i), lettering.dropCap && i == 0, lettering.centered);
    }

    // Each glyph is flattened on its own, so the union knows which contours fill together.
    const double tolerance = onCurveExtent(glyphs) * chordDeviation / largestEngravedSide;
    std::vector<Contour> contours;
    std::vector<FilledShape> shapes;
    std::size_t points = 0;
    for (const SetGlyph& glyph : glyphs) {
        std::optional<std::vector<Contour>> flat = flatten(glyph.outline, tolerance, Artwork::maxNormalizedPoints - points);
        if (!flat)
            throw LaserError::invalid(tooComplexMessage);
        for (Contour& contour : *flat) {
            points += contour.points.size();
            contours.push_back(std::move(contour));
        }
        shapes.push_back({contours.size(), glyph.overlapsItself});
    }

    // Fonts fill by the non-zero rule and the planner by the even-odd one: where contours overlap,
    // their union is what the font draws. It counts against the point cap as it stands.
    result.contours = nonZeroUnion(std::move(contours), shapes);
    points = 0;
    for (const Contour& contour : result.contours)
        points += contour.points.size();
    if (points > Artwork::maxNormalizedPoints)
        throw LaserError::invalid(tooComplexMessage);
    return result;
}

} // namespace

Layer Artwork::text(const Lettering& lettering, std::stop_token stop)
{
    const SetLettering setLettering = set(lettering, std::move(stop));
    const std::u32string_view firstLine = setLettering.lines.front();
    const std::vector<std::size_t> bounds = characterBounds(firstLine);
    const std::size_t nameLength = bounds[std::min(maxNameCharacters, bounds.size() - 1)];
    Layer layer = normalized(setLettering.contours, utf8(firstLine.substr(0, nameLength)), longerSide);
    layer.operation = Operation::fill;
    layer.lettering = lettering;
    return layer;
}

Artwork::Extent Artwork::textExtent(const Lettering& lettering, std::stop_token stop)
{
    const SetLettering setLettering = set(lettering, std::move(stop));
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const Contour& contour : setLettering.contours) {
        for (const Point& p : contour.points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (!(minX <= maxX))
        return {0, 0};
    return {maxX - minX, maxY - minY};
}

Layer Artwork::text(std::string_view plainText, std::stop_token stop)
{
    return text(Lettering{std::string(plainText), "Helvetica", false, true}, std::move(stop));
}

} // namespace laser
