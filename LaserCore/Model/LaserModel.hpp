#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace laser {

// The catalogue of engraver models, in the order of the model picker. Stored as its raw text.
class LaserModel {
public:
    enum Value { sculpfunS30, sculpfunS30Pro, sculpfunS30ProMax, diode5, diode10, diode20, diode40, custom };

    constexpr LaserModel(Value value) : value_(value) { }
    constexpr operator Value() const { return value_; }

    static std::optional<LaserModel> fromRawValue(std::string_view raw);
    static const std::array<LaserModel, 8> allCases;

    // The SCULPFUN model whose title the text names exactly (white space collapsed, letter case
    // ignored); diode models and custom are never matched.
    static std::optional<LaserModel> exactCatalogMatch(std::string_view text);

    std::string_view rawValue() const;
    std::string title() const;
    std::optional<double> watts() const; // nominal optical power, W

private:
    Value value_;
};

} // namespace laser
