/*
 * Checks FontCascade's choice of base face for a set of requested font names. Each name must
 * resolve to an expected family and style and carry the expected features. It must also have a
 * glyph for every Russian letter and draw a sample text differently from every earlier name.
 * faceName reads the chosen file through FreeType, so the expected family and style are checked
 * against the file itself.
 */
#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/FontCascade.hpp"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

using namespace laser;

namespace {

// Upper and lower case Russian letters, Ё included, each checked for a glyph.
const std::u32string russianAlphabet = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

struct FaceName {
    std::string family;
    std::string style;

    bool operator==(const FaceName&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FaceName& name) { return out << name.family << " / " << name.style; }

// The family and style FreeType reads from the face's own file, independent of fontconfig.
FaceName faceName(const Typeface& face)
{
    // Returns empty names if FreeType cannot start or the file will not open, which then fails the
    // comparison.
    FT_Library library = nullptr;
    FaceName name;
    if (FT_Init_FreeType(&library) != 0)
        return name;
    FT_Face read = nullptr;
    // Only the low 16 bits of the typeface index are passed as FreeType's face index.
    if (FT_New_Face(library, face.file().c_str(), static_cast<FT_Long>(face.index() & 0xFFFF), &read) == 0) {
        name = {read->family_name ? read->family_name : "", read->style_name ? read->style_name : ""};
        FT_Done_Face(read);
    }
    FT_Done_FreeType(library);
    return name;
}

} // namespace

// Every featured name is set in a look-alike of its own kind that sets Russian, and no two alike.
TEST(FontCascadeTest, FeaturedNamesResolveToDistinctLookAlikes)
{
    const struct {
        std::string name;
        FaceName face;
        std::vector<std::string> features;
    } cases[] = {
        {"Georgia", {"PT Serif", "Regular"}, {}},
        {"Georgia-Italic", {"PT Serif", "Italic"}, {}},
        {"TimesNewRomanPSMT", {"Liberation Serif", "Regular"}, {}},
        {"Didot", {"Old Standard TT", "Regular"}, {}},
        {"Palatino-Roman", {"P052", "Roman"}, {}},
        {"Baskerville", {"Linux Libertine O", "Regular"}, {}},
        {"Copperplate", {"Charis SIL", "Regular"}, {"smcp"}},
        {"SnellRoundhand", {"Z003", "Medium Italic"}, {}},
        {"Menlo", {"DejaVu Sans Mono", "Book"}, {}},
        {"Helvetica", {"Nimbus Sans", "Regular"}, {}},
    };
    std::vector<std::vector<Contour>> renderings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FontCascade cascade(c.name);
        ASSERT_NE(cascade.base(), nullptr);
        EXPECT_EQ(faceName(*cascade.base()), c.face);
        EXPECT_EQ(cascade.base()->features(), c.features);
        for (char32_t letter : russianAlphabet)
            EXPECT_TRUE(cascade.base()->hasGlyph(letter)) << static_cast<std::uint32_t>(letter);

        renderings.push_back(Artwork::text(Lettering{"Дарственная надпись", c.name, false, true}).contours);
        // Compares the newest rendering with every earlier one, so together the rounds cover every
        // pair of names.
        for (std::size_t other = 0; other + 1 < renderings.size(); ++other)
            EXPECT_TRUE(renderings.back() != renderings[other]) << "set like " << cases[other].name;
    }

    // The small capitals are set, not just asked for: the same face without them draws other letters.
    EXPECT_TRUE(Artwork::text(Lettering{"ёлка", "Copperplate", false, true}).contours
        != Artwork::text(Lettering{"ёлка", "CharisSIL", false, true}).contours);
}
