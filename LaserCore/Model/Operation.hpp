#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace laser {

// How a layer is engraved. Stored in the project file as its raw text.
class Operation {
public:
    enum Value { line, fill, grayscale, threshold, dither, atkinson, stucki, jarvis, bayer };

    constexpr Operation(Value value) : value_(value) { }
    constexpr operator Value() const { return value_; }

    // Exact, case-sensitive match of the raw text.
    static std::optional<Operation> fromRawValue(std::string_view raw);
    static const std::array<Operation, 9> allCases;

    std::string_view rawValue() const;
    std::string_view title() const;
    bool isRaster() const { return value_ != line && value_ != fill; }

private:
    Value value_;
};

} // namespace laser
