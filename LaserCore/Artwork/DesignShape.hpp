#pragma once

#include "LaserCore/Model/Layer.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace laser {

// The ready-made decorative outlines: four frames that surround an inscription, then three
// small ornaments. The raw value is the Russian title shown in menus.
class DesignShape {
public:
    enum Value { cartouche, shield, scalloped, oval, rosette, leaf, star };

    constexpr DesignShape(Value value) : value_(value) { }
    constexpr operator Value() const { return value_; }

    // Exact, case-sensitive match of a title.
    static std::optional<DesignShape> fromRawValue(std::string_view raw);
    static const std::array<DesignShape, 7> allCases;

    std::string_view rawValue() const;
    bool isFrame() const { return value_ <= oval; }

    // A new line layer named after the shape: 60 × 42 mm for a frame, 10 × 10 mm for an ornament.
    Layer layer() const;

private:
    Value value_;
};

} // namespace laser

template <>
struct std::hash<laser::DesignShape> {
    std::size_t operator()(laser::DesignShape shape) const noexcept
    {
        return std::hash<std::string_view>()(shape.rawValue());
    }
};
