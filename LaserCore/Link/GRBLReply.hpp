#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace laser {

// Readers of the pieces of GRBL's reply lines that the controller link relies on. Internal to
// the link: the application reads status reports and settings through GRBLStatus and GRBLSetting.
struct GRBLReply {
    // A number in decimal notation with an optional sign ("+" too) and exponent; "inf" and
    // "nan" read as well, so callers that need a finite number test for it.
    static std::optional<double> number(std::string_view text);
    // Exactly three finite numbers among the comma-separated pieces that read as numbers.
    static std::optional<std::array<double, 3>> threeNumbers(std::string_view text);
    // The text between `prefix` and the closing last character `last`, when the line has both
    // and the line is longer than the prefix.
    static std::optional<std::string_view> enclosed(std::string_view line, std::string_view prefix, char last);
    // The three numbers of the first line "<prefix>…]" ("[G54:" and the like); only that first
    // line counts.
    static std::optional<std::array<double, 3>> vector(std::string_view prefix, const std::vector<std::string>& lines);
    // The trimmed text of the first line "[<name>:…]", when not empty ("$I" build fields).
    static std::optional<std::string> field(std::string_view name, const std::vector<std::string>& lines);
    // The settings of a "$$" reply: each line "$<decimal integer>=<finite number>"; other lines
    // are passed over, and a later line for the same number replaces an earlier one.
    static std::map<int, double> settings(const std::vector<std::string>& lines);
};

} // namespace laser
