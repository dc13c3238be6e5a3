#pragma once

#include "LaserCore/Artwork/Path.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hb_font_t;
struct hb_feature_t;

namespace laser {

// One face of an OpenType or TrueType font file, opened for shaping and outlines. Every
// measure is in font units with y up. An object belongs to one call on one thread.
class Typeface {
public:
    // One shaped glyph: its id, the pen advance and the offset from the pen, in font units.
    struct Glyph {
        std::uint32_t id = 0;
        double advance = 0;
        double offsetX = 0;
        double offsetY = 0;
    };

    // Nothing when the file cannot be read or holds no outline font (bitmap, Type 1 …). The index
    // is fontconfig's: the face in the low 16 bits, a named instance (1-based) above them. The
    // features are OpenType feature settings in HarfBuzz's text form ("smcp", "liga=0") applied
    // to every run the face shapes; one that does not parse has no effect.
    static std::unique_ptr<Typeface> open(
        const std::string& file, unsigned index, const std::vector<std::string>& features = {});

    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    const std::string& file() const { return file_; }
    unsigned index() const { return index_; }
    const std::vector<std::string>& features() const { return features_; }
    double unitsPerEm() const { return unitsPerEm_; }
    bool hasGlyph(char32_t codePoint) const;

    // Shapes text[start, start + length) as one run of one direction, the rest of text serving as
    // context for joining and contextual forms. Glyphs come in visual order, left to right.
    std::vector<Glyph> shape(std::u32string_view text, std::size_t start, std::size_t length, bool rightToLeft) const;

    // The glyph's outline; empty for a glyph without one (a space).
    Path outline(std::uint32_t glyph) const;

private:
    Typeface(hb_font_t* font, double unitsPerEm, std::string file, unsigned index, std::vector<std::string> features);

    hb_font_t* font_;
    double unitsPerEm_;
    std::string file_;
    unsigned index_;
    std::vector<std::string> features_;
    std::vector<hb_feature_t> settings_; // features_ parsed once, for every shaping call
};

} // namespace laser
