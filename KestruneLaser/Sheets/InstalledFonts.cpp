/*
 * Lists installed fonts through fontconfig, with each pattern, object set and font set held by a
 * unique_ptr whose deleter calls the matching fontconfig destroy function when it leaves scope.
 * Both public functions build a pattern, hand it with the single property they need to listed(),
 * which initialises fontconfig and returns the matching fonts, and then read that property from
 * each match with string(). postScriptNames asks only for outline faces and drops empty and
 * repeated names; displayName looks up one PostScript name and returns the first full name found.
 */
#include "KestruneLaser/Sheets/InstalledFonts.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <unordered_set>

namespace kestrune {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};

using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

// The fonts matching pattern with the one property asked for; null when fontconfig fails.
FontSet listed(FcPattern* pattern, const char* property)
{
    // A failed FcInit leaves no configuration to list from, so callers get a null set and return
    // empty results instead of listing.
    if (!FcInit())
        return nullptr;
    // The object set names the properties FcFontList copies into each result; the trailing nullptr
    // ends FcObjectSetBuild's variadic list.
    const ObjectSet objects(FcObjectSetBuild(property, nullptr));
    if (!objects)
        return nullptr;
    return FontSet(FcFontList(nullptr, pattern, objects.get()));
}

std::optional<std::string> string(FcPattern* pattern, const char* property)
{
    FcChar8* value = nullptr;
    // Only the first value (index 0) of the property is read; a missing property or a null string
    // gives nothing.
    if (FcPatternGetString(pattern, property, 0, &value) != FcResultMatch || value == nullptr)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value));
}

} // namespace

std::vector<std::string> InstalledFonts::postScriptNames()
{
    // Bitmap and Type 1 faces cannot be set as lettering; only outline fonts are offered.
    const Pattern pattern(FcPatternCreate());
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    const FontSet fonts = listed(pattern.get(), FC_POSTSCRIPT_NAME);
    std::vector<std::string> names;
    if (!fonts)
        return names;
    // Several faces can share one PostScript name; insert's second is false for a repeat, so only
    // the first occurrence is kept and fontconfig's order is preserved.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        std::optional<std::string> name = string(fonts->fonts[i], FC_POSTSCRIPT_NAME);
        if (name && !name->empty() && seen.insert(*name).second)
            names.push_back(std::move(*name));
    }
    return names;
}

std::optional<std::string> InstalledFonts::displayName(const std::string& postScriptName)
{
    const Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
    const FontSet fonts = listed(pattern.get(), FC_FULLNAME);
    if (!fonts)
        return std::nullopt;
    // The first listed face that has a full name wins; faces without one are skipped.
    for (int i = 0; i < fonts->nfont; ++i)
        if (std::optional<std::string> name = string(fonts->fonts[i], FC_FULLNAME))
            return name;
    // Installed, but without a full name of its own.
    return fonts->nfont > 0 ? std::optional<std::string>(postScriptName) : std::nullopt;
}

} // namespace kestrune
