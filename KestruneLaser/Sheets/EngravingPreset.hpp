#pragma once

#include "LaserCore/Artwork/DesignShape.hpp"
#include "LaserCore/Model/Lettering.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace kestrune {

// The starting templates of the engraving sheet and the entries of the toolbar's lettering menu.
// The raw value is the Russian title shown in menus and pickers.
class EngravingPreset {
public:
    enum Value { inscription, dedication, reverse };

    constexpr EngravingPreset(Value value) : value_(value) { }
    constexpr operator Value() const { return value_; }

    // Exact, case-sensitive match of a title.
    static std::optional<EngravingPreset> fromRawValue(std::string_view raw);
    static const std::array<EngravingPreset, 3> allCases;

    std::string_view rawValue() const;

    // What a new sheet with this preset starts with.
    laser::Lettering lettering() const;
    std::optional<laser::DesignShape> frame() const;
    std::optional<laser::DesignShape> ornament() const;

    // The lettering once the user has picked this preset while the form held `current`: the
    // preset's whole default lettering when the text is empty or still one of the presets' own
    // texts, else `current` untouched, so text the user wrote is never overwritten. (The frame and
    // the ornament always become this preset's.)
    laser::Lettering letteringOnPick(const laser::Lettering& current) const;

private:
    Value value_;
};

} // namespace kestrune

template <>
struct std::hash<kestrune::EngravingPreset> {
    std::size_t operator()(kestrune::EngravingPreset preset) const noexcept
    {
        return std::hash<int>()(static_cast<int>(kestrune::EngravingPreset::Value(preset)));
    }
};
