#include "LaserCore/Artwork/FontCascade.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <tuple>

namespace laser {

namespace {

// A stand-in for a font name that is not installed: the family fontconfig puts first, whether
// its italic is wanted, and an OpenType feature to set it with (empty for none).
struct LookAlike {
    const char* name;
    const char* family;
    bool italic;
    const char* feature;
};

// Shipped with the core so that the PostScript names the engraving sheet features resolve the
// same on every machine, without touching the system's font configuration. Each gets a face of
// its kind that also sets Cyrillic, from the font packages the system installs
// (scripts/packages.txt). An installed original of the name still wins over these.
constexpr LookAlike lookAlikes[] = {
    {"Georgia", "PT Serif", false, ""}, // a sturdy transitional serif
    {"Georgia-Italic", "PT Serif", true, ""},
    {"TimesNewRomanPSMT", "Liberation Serif", false, ""}, // drawn to its metrics
    {"Didot", "Old Standard TT", false, ""}, // a high-contrast modern
    {"Palatino-Roman", "P052", false, ""}, // URW's Palatino
    {"Baskerville", "Linux Libertine O", false, ""}, // a bookish transitional
    {"Copperplate", "Charis SIL", false, "smcp"}, // wide small capitals
    {"SnellRoundhand", "Z003", false, ""}, // a calligraphic script
    {"Menlo", "DejaVu Sans Mono", false, ""}, // the monospace Menlo was drawn from
    {"Helvetica", "Nimbus Sans", false, ""}, // URW's Helvetica
};

// The look-alikes as fontconfig rules on the requested pattern.
std::string aliasConfiguration()
{
    std::string rules = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const LookAlike& alias : lookAlikes) {
        rules += std::string("<match target=\"pattern\"><test name=\"family\"><string>") + alias.name
            + "</string></test><edit name=\"family\" mode=\"prepend\" binding=\"same\"><string>" + alias.family
            + "</string></edit>";
        if (alias.italic)
            rules += "<edit name=\"slant\" mode=\"assign\"><const>italic</const></edit>";
        if (*alias.feature)
            rules += std::string("<edit name=\"fontfeatures\" mode=\"append\"><string>") + alias.feature
                + "</string></edit>";
        rules += "</match>\n";
    }
    return rules + "</fontconfig>\n";
}

// The system's configuration plus the aliases, built once and kept for the life of the process.
// It is the core's own: the current configuration, which a windowing toolkit may use, is left alone.
FcConfig* configuration()
{
    static FcConfig* const config = [] {
        FcConfig* made = FcInitLoadConfig();
        if (!made)
            made = FcConfigCreate();
        const std::string aliases = aliasConfiguration();
        FcConfigParseAndLoadFromMemory(made, reinterpret_cast<const FcChar8*>(aliases.c_str()), FcTrue);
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

const FontCascade::Fallbacks& FontCascade::fallbacks()
{
    // The order depends only on the family and on the core's configuration, which never changes
    // once built, so each family's is sorted once for the life of the process and shared by every
    // thread (fontconfig's patterns are only read). Sorting is most of the cost of a short
    // lettering. Names beyond the first few dozen, which only a project file could bring, are
    // sorted afresh each time rather than kept.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Fallbacks>, std::less<>> sorted;
    constexpr std::size_t maxKeptFamilies = 64;
    if (!fallbacks_) {
        {
            const std::lock_guard lock(mutex);
            if (const auto found = sorted.find(family_); found != sorted.end())
                fallbacks_ = found->second;
        }
        if (!fallbacks_) {
            fallbacks_ = std::make_shared<const Fallbacks>(family_);
            const std::lock_guard lock(mutex);
            if (sorted.size() < maxKeptFamilies)
                sorted.emplace(family_, fallbacks_);
        }
    }
    return *fallbacks_;
}

} // namespace laser
