/*
 * Maps each engraving operation to its raw text in the project file and its shown title through
 * one table indexed by the enum value. Reading raw text scans every case for an exact match.
 */
#include "LaserCore/Model/Operation.hpp"

namespace laser {

namespace {

struct OperationText {
    std::string_view raw;
    std::string_view title;
};

// Indexed by Operation::Value, so rows must keep the enum's order: stucki, the seventh case, reads
// row 6.
constexpr std::array<OperationText, 9> texts{{
    {"line", "Контур"},
    {"fill", "Заливка"},
    {"grayscale", "Полутона"},
    {"threshold", "Порог"},
    {"dither", "Floyd–Steinberg"},
    {"atkinson", "Atkinson"},
    {"stucki", "Stucki"},
    {"jarvis", "Jarvis"},
    {"bayer", "Bayer 4×4"},
}};

} // namespace

const std::array<Operation, 9> Operation::allCases{
    line, fill, grayscale, threshold, dither, atkinson, stucki, jarvis, bayer};

std::optional<Operation> Operation::fromRawValue(std::string_view raw)
{
    for (Operation operation : allCases)
        if (operation.rawValue() == raw)
            return operation;
    return std::nullopt;
}

std::string_view Operation::rawValue() const { return texts[value_].raw; }

std::string_view Operation::title() const { return texts[value_].title; }

} // namespace laser
