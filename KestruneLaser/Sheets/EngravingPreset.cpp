/*
 * Keeps each preset's defaults in one table indexed by the enum value, and every accessor reads
 * its preset's row. The raw value is the row's title, and fromRawValue scans allCases for an exact
 * title match. letteringOnPick checks the current text against every row's body to decide whether
 * a pick may replace the lettering.
 */
#include "KestruneLaser/Sheets/EngravingPreset.hpp"

#include <string>

namespace kestrune {

namespace {

struct PresetDefaults {
    std::string_view title;
    std::string_view body;
    std::string_view font; // PostScript name
    bool dropCap;
    std::optional<laser::DesignShape> frame;
    std::optional<laser::DesignShape> ornament;
};

// Row order must match the enum order, since rows are read as defaults[value_]; the inscription's
// empty body makes an empty text count as a preset text.
const std::array<PresetDefaults, 3> defaults{{
    {"Надпись", "", "Georgia", false, std::nullopt, std::nullopt},
    {"Дарственная", "С благодарностью\nи тёплыми пожеланиями", "Georgia-Italic", true, laser::DesignShape::cartouche,
        laser::DesignShape::rosette},
    {"Оборот изделия", "Ручная работа", "Georgia", false, laser::DesignShape::shield, std::nullopt},
}};

} // namespace

// Same order as the enum, so allCases[i] has Value i; the sheet's preset picker depends on this.
const std::array<EngravingPreset, 3> EngravingPreset::allCases{inscription, dedication, reverse};

std::optional<EngravingPreset> EngravingPreset::fromRawValue(std::string_view raw)
{
    for (EngravingPreset preset : allCases)
        if (preset.rawValue() == raw)
            return preset;
    return std::nullopt;
}

std::string_view EngravingPreset::rawValue() const { return defaults[value_].title; }

laser::Lettering EngravingPreset::lettering() const
{
    const PresetDefaults& preset = defaults[value_];
    // Every preset centres its lines.
    return laser::Lettering{std::string(preset.body), std::string(preset.font), preset.dropCap, true};
}

std::optional<laser::DesignShape> EngravingPreset::frame() const { return defaults[value_].frame; }

std::optional<laser::DesignShape> EngravingPreset::ornament() const { return defaults[value_].ornament; }

laser::Lettering EngravingPreset::letteringOnPick(const laser::Lettering& current) const
{
    // The whole lettering is replaced, font and drop cap included, when the body equals any preset
    // body: an untouched "Ручная работа" becomes the dedication's two-line text in italics with a
    // drop cap.
    for (const PresetDefaults& preset : defaults)
        if (current.body == preset.body)
            return lettering();
    return current;
}

} // namespace kestrune
