#include "LaserCore/Artwork/FontCascade.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <optional>
#include <mutex>
#include <tuple>

namespace laser {

namespace {

// Shipped with the core so that the PostScript names the lettering sheet features resolve the
// same on every machine, without touching the system's font configuration. Where the original
// is not installed, each name gets a look-alike of its kind that also sets Cyrillic, from the
// font packages the system installs (scripts/packages.txt): Georgia a sturdy transitional serif
// (PT Serif) with its italic, Times New Roman its metric twin (Liberation Serif), Didot a
// high-contrast modern (Old Standard), Palatino URW's P052, Baskerville a bookish transitional
// (Linux Libertine), Copperplate wide small capitals (Charis SIL with small caps), Snell
// Roundhand a calligraphic script (Z003), Menlo the monospace it was drawn from (DejaVu Sans
// Mono) and Helvetica URW's Nimbus Sans.
constexpr char aliasConfiguration[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <test name="family"><string>Georgia</string></test>
    <edit name="family" mode="prepend" binding="same"><string>PT Serif</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Georgia-Italic</string></test>
    <edit name="family" mode="prepend" binding="same"><string>PT Serif</string></edit>
    <edit name="slant" mode="assign"><const>italic</const></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>TimesNewRomanPSMT</string></test>
    <edit name="family" mode="prepend" binding="same"><string>Liberation Serif</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Didot</string></test>
    <edit name="family" mode="prepend" binding="same"><string>Old Standard TT</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Palatino-Roman</string></test>
    <edit name="family" mode="prepend" binding="same"><string>P052</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Baskerville</string></test>
    <edit name="family" mode="prepend" binding="same"><string>Linux Libertine O</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Copperplate</string></test>
    <edit name="family" mode="prepend" binding="same"><string>Charis SIL</string></edit>
    <edit name="fontfeatures" mode="append"><string>smcp</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>SnellRoundhand</string></test>
    <edit name="family" mode="prepend" binding="same"><string>Z003</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Menlo</string></test>
    <edit name="family" mode="prepend" binding="same"><string>DejaVu Sans Mono</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Helvetica</string></test>
    <edit name="family" mode="prepend" binding="same"><string>Nimbus Sans</string></edit>
  </match>
</fontconfig>
)";

// The system's configuration plus the aliases, built once and kept for the life of the process.
// It is the core's own: the current configuration, which a windowing toolkit may use, is left alone.
FcConfig* configuration()
{
    static FcConfig* const config = [] {
        FcConfig* made = FcInitLoadConfig();
        if (!made)
            made = FcConfigCreate();
        FcConfigParseAndLoadFromMemory(made, reinterpret_cast<const FcChar8*>(aliasConfiguration), FcTrue);
        FcConfigBuildFonts(made);
        return made;
    }();
    return config;
}

// fontconfig's queries are serialised: they are few and short next to shaping and outlines.
std::mutex fontconfigMutex;

struct FontFile {
    std::string file;
    unsigned index = 0;

    bool operator<(const FontFile& other) const { return std::tie(file, index) < std::tie(other.file, other.index); }
};

std::optional<FontFile> fontFile(FcPattern* pattern)
{
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch || index < 0)
        index = 0;
    return FontFile{reinterpret_cast<const char*>(file), static_cast<unsigned>(index)};
}

std::string string(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    return FcPatternGetString(pattern, object, 0, &value) == FcResultMatch ? reinterpret_cast<const char*>(value)
                                                                         : std::string();
}

} // namespace

// The installed fonts ordered by closeness to the family, as fontconfig substitutes it, and the
// OpenType features the substitution asks the first of them to be set with.
struct FontCascade::Fallbacks {
    FcFontSet* fonts = nullptr;
    std::vector<std::string> features;

    explicit Fallbacks(const std::string& family)
    {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcResult result = FcResultMatch;
        {
            const std::lock_guard lock(fontconfigMutex);
            FcConfigSubstitute(configuration(), pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcChar8* feature = nullptr;
            for (int i = 0; FcPatternGetString(pattern, FC_FONT_FEATURES, i, &feature) == FcResultMatch; ++i)
                features.emplace_back(reinterpret_cast<const char*>(feature));
            // Untrimmed: a font fontconfig lists but HarfBuzz cannot read (Type 1) must not hide
            // an equal one behind it.
            fonts = FcFontSort(configuration(), pattern, FcFalse, nullptr, &result);
        }
        FcPatternDestroy(pattern);
    }

    ~Fallbacks()
    {
        if (fonts)
            FcFontSetSortDestroy(fonts);
    }

    Fallbacks(const Fallbacks&) = delete;
    Fallbacks& operator=(const Fallbacks&) = delete;

    int count() const { return fonts ? fonts->nfont : 0; }
    FcPattern* operator[](int i) const { return fonts->fonts[i]; }
};

FontCascade::FontCascade(std::string_view postScriptName)
    : family_(postScriptName)
{
    // An installed font of exactly that PostScript name wins; its family then orders the fallbacks.
    std::vector<std::pair<FontFile, std::string>> exact;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(family_.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr);
    {
        const std::lock_guard lock(fontconfigMutex);
        if (FcFontSet* listed = FcFontList(configuration(), pattern, objects)) {
            for (int i = 0; i < listed->nfont; ++i)
                if (const std::optional<FontFile> file = fontFile(listed->fonts[i]))
                    exact.emplace_back(*file, string(listed->fonts[i], FC_FAMILY));
            FcFontSetDestroy(listed);
        }
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);

    std::sort(exact.begin(), exact.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [file, family] : exact) {
        if ((base_ = opened(file.file, file.index))) {
            family_ = family;
            return;
        }
    }

    const Fallbacks& sorted = fallbacks();
    for (int i = 0; i < sorted.count() && !base_; ++i)
        if (const std::optional<FontFile> file = fontFile(sorted[i]))
            base_ = opened(file->file, file->index, sorted.features);
}

FontCascade::~FontCascade() = default;

const Typeface* FontCascade::fontFor(char32_t codePoint)
{
    if (!base_ || base_->hasGlyph(codePoint))
        return base_;
    if (const auto found = chosen_.find(codePoint); found != chosen_.end())
        return found->second;

    const Typeface* chosen = base_;
    const Fallbacks& sorted = fallbacks();
    for (int i = 0; i < sorted.count(); ++i) {
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(sorted[i], FC_CHARSET, 0, &characters) != FcResultMatch
            || !FcCharSetHasChar(characters, codePoint))
            continue;
        const std::optional<FontFile> file = fontFile(sorted[i]);
        const Typeface* candidate = file ? opened(file->file, file->index) : nullptr;
        if (candidate && candidate->hasGlyph(codePoint)) {
            chosen = candidate;
            break;
        }
    }
    chosen_.emplace(codePoint, chosen);
    return chosen;
}

const Typeface* FontCascade::opened(const std::string& file, unsigned index, const std::vector<std::string>& features)
{
    std::string key = file + '\0' + std::to_string(index);
    for (const std::string& feature : features)
        key += '\0' + feature;
    for (const auto& [openedKey, face] : faces_)
        if (openedKey == key)
            return face.get();
    std::unique_ptr<Typeface> face = Typeface::open(file, index, features);
    const Typeface* result = face.get();
    faces_.emplace_back(std::move(key), std::move(face));
    return result;
}

FontCascade::Fallbacks& FontCascade::fallbacks()
{
    if (!fallbacks_)
        fallbacks_ = std::make_unique<Fallbacks>(family_);
    return *fallbacks_;
}

} // namespace laser
