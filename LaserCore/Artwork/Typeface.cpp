/*
 * Wraps a HarfBuzz font for one face of a font file. open loads and checks the face and fixes its
 * scale to units per em. shape turns a span of code points into glyph ids with advances and
 * offsets in font units. outline replays a glyph's drawing commands into a Path through one shared
 * set of callbacks. Feature strings are parsed once at construction and applied on every shaping
 * call.
 */
#include "LaserCore/Artwork/Typeface.hpp"

#include <hb.h>

#include <utility>

namespace laser {

namespace {

// HarfBuzz passes back the draw-data pointer given to hb_font_get_glyph_shape; outline passes a
// Path, so each callback below appends to it.
Path& pathOf(void* drawData) { return *static_cast<Path*>(drawData); }

void moveTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    pathOf(data).moveTo({x, y});
}

void lineTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    pathOf(data).lineTo({x, y});
}

void quadraticTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*)
{
    pathOf(data).quadTo({cx, cy}, {x, y});
}

void cubicTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y,
    float x, float y, void*)
{
    pathOf(data).cubicTo({c1x, c1y}, {c2x, c2y}, {x, y});
}

void closePath(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { pathOf(data).close(); }

// Immutable once made, so one set serves every thread.
hb_draw_funcs_t* drawFunctions()
{
    // A function-local static is initialised once even when threads call concurrently, and it is
    // made immutable before it is returned.
    static hb_draw_funcs_t* const functions = [] {
        hb_draw_funcs_t* made = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(made, moveTo, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(made, lineTo, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(made, quadraticTo, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(made, cubicTo, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(made, closePath, nullptr, nullptr);
        hb_draw_funcs_make_immutable(made);
        return made;
    }();
    return functions;
}

// index keeps the face in its low 16 bits and a named instance above them, counted from 1 with 0
// for none: 0x20001 is face 1 with named instance 2, set as HarfBuzz index 1.
constexpr unsigned faceIndexMask = 0xFFFF;
constexpr unsigned namedInstanceShift = 16;

// The settings that parse, in HarfBuzz's form.
std::vector<hb_feature_t> parsed(const std::vector<std::string>& features)
{
    std::vector<hb_feature_t> settings;
    for (const std::string& feature : features) {
        hb_feature_t setting{};
        // A string HarfBuzz cannot parse is dropped without error, so a malformed feature only
        // loses that one setting.
        if (hb_feature_from_string(feature.data(), static_cast<int>(feature.size()), &setting))
            settings.push_back(setting);
    }
    return settings;
}

} // namespace

std::unique_ptr<Typeface> Typeface::open(const std::string& file, unsigned index, const std::vector<std::string>& features)
{
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob)
        return nullptr;
    hb_face_t* face = hb_face_create(blob, index & faceIndexMask);
    // HarfBuzz reference counting lets the face keep the blob, and later the font keep the face,
    // so the local references are released at once.
    hb_blob_destroy(blob);
    const unsigned unitsPerEm = hb_face_get_upem(face);
    // A file HarfBuzz cannot read yields the empty face, which has no glyphs.
    if (hb_face_get_glyph_count(face) == 0 || unitsPerEm == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    // Scaled to the em so positions and outlines come in exact font units.
    hb_font_set_scale(font, static_cast<int>(unitsPerEm), static_cast<int>(unitsPerEm));
    // Zero in the high bits leaves the font at the face's default instance.
    if (const unsigned instance = index >> namedInstanceShift; instance > 0)
        hb_font_set_var_named_instance(font, instance - 1);
    return std::unique_ptr<Typeface>(new Typeface(font, unitsPerEm, file, index, features));
}

// settings_ is built from the moved-in features_, not from the moved-from parameter.
Typeface::Typeface(hb_font_t* font, double unitsPerEm, std::string file, unsigned index, std::vector<std::string> features)
    : font_(font)
    , unitsPerEm_(unitsPerEm)
    , file_(std::move(file))
    , index_(index)
    , features_(std::move(features))
    , settings_(parsed(features_))
{
}

Typeface::~Typeface() { hb_font_destroy(font_); }

bool Typeface::hasGlyph(char32_t codePoint) const
{
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the missing-glyph box, so a font that maps the code point to it counts as lacking
    // the character.
    return hb_font_get_nominal_glyph(font_, codePoint, &glyph) && glyph != 0;
}

std::vector<Typeface::Glyph> Typeface::shape(
    std::u32string_view text, std::size_t start, std::size_t length, bool rightToLeft) const
{
    static_assert(sizeof(char32_t) == sizeof(hb_codepoint_t));
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text goes in as context, with start and length marking the item to shape, so
    // shaping at run edges sees the neighbouring characters.
    hb_buffer_add_codepoints(buffer, reinterpret_cast<const hb_codepoint_t*>(text.data()),
        static_cast<int>(text.size()), static_cast<unsigned>(start), static_cast<int>(length));
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // Left unset, the language would come from the process's LC_CTYPE, and a Serbian or Macedonian
    // locale would swap in that language's letter forms: the same lettering must give the same
    // outlines on every machine. "und" selects each font's default forms.
    hb_buffer_set_language(buffer, hb_language_from_string("und", -1));
    // Fills in the script and any other unset property from the text; direction and language are
    // already fixed above.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font_, buffer, settings_.data(), static_cast<unsigned>(settings_.size()));

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    // Both arrays have one entry per output glyph, and after shaping codepoint holds the glyph id.
    // Values are in font units because the scale equals units per em.
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<Glyph> glyphs;
    glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        glyphs.push_back({infos[i].codepoint, static_cast<double>(positions[i].x_advance),
            static_cast<double>(positions[i].x_offset), static_cast<double>(positions[i].y_offset)});
    hb_buffer_destroy(buffer);
    return glyphs;
}

Path Typeface::outline(std::uint32_t glyph) const
{
    Path path;
    // Each drawing command of the glyph reaches the callbacks above, which build path in font
    // units.
    hb_font_get_glyph_shape(font_, glyph, drawFunctions(), &path);
    return path;
}

} // namespace laser
