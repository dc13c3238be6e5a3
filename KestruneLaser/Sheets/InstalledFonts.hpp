#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrune {

// The outline fonts installed on the system, as fontconfig lists them. Main thread only (it uses
// fontconfig's current configuration, which Qt shares).
struct InstalledFonts {
    // Every PostScript name once, in the order fontconfig lists the fonts.
    static std::vector<std::string> postScriptNames();

    // The full name of the font with exactly this PostScript name; nothing when none is installed.
    static std::optional<std::string> displayName(const std::string& postScriptName);
};

} // namespace kestrune
