#pragma once

#include "LaserCore/Artwork/Typeface.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace laser {

// The fonts one lettering is set in: the font found by a PostScript name, and the fallbacks the
// system's font configuration offers for the characters that font lacks. Fonts are looked up
// through fontconfig by name only, never opened from a path the caller gives. Built per call and
// used on one thread; several cascades may live at once on different threads.
class FontCascade {
public:
    // An unknown name falls back to what fontconfig substitutes for it, as for any family name;
    // the names the engraving sheet features are aliased to installed look-alikes.
    explicit FontCascade(std::string_view postScriptName);
    ~FontCascade();
    FontCascade(const FontCascade&) = delete;
    FontCascade& operator=(const FontCascade&) = delete;

    // The font the name resolved to; null only when no outline font is installed at all.
    const Typeface* base() const { return base_; }

    // The base font when it has the character, else the first fallback that has it, else the base.
    const Typeface* fontFor(char32_t codePoint);

private:
    struct Fallbacks;

    const Typeface* opened(const std::string& file, unsigned index, const std::vector<std::string>& features = {});
    const Fallbacks& fallbacks();

    std::string family_;
    std::shared_ptr<const Fallbacks> fallbacks_;
    std::vector<std::pair<std::string, std::unique_ptr<Typeface>>> faces_; // keyed by file, index and features
    std::unordered_map<char32_t, const Typeface*> chosen_;
    const Typeface* base_ = nullptr;
};

} // namespace laser
