/*
 * Parses the pieces of GRBL reply text: single numbers, comma-separated triples, bracketed
 * "[NAME:…]" lines and "$n=value" settings lines. No reader throws; malformed text yields an empty
 * optional, or the line is passed over. The line readers first strip a prefix and closing
 * character through enclosed, then read the rest through number or threeNumbers, which rest on one
 * strict whole-text parse.
 */
#include "LaserCore/Link/GRBLReply.hpp"

#include "LaserCore/Base/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace laser {

namespace {

// One leading "+" is allowed, as in the controller's own number syntax; from_chars takes "-".
std::string_view withoutPlus(std::string_view text)
{
    // Only a single plus goes: "+5" becomes "5", while "++5" and "+-5" stay as they are and then
    // fail to parse; "+" alone becomes empty.
    if (text.starts_with('+') && !text.substr(1).starts_with('-') && !text.substr(1).starts_with('+'))
        text.remove_prefix(1);
    return text;
}

// The whole text as one number, or none.
template <typename Number>
std::optional<Number> parsed(std::string_view text)
{
    text = withoutPlus(text);
    Number value = 0;
    // from_chars must use up every character: for "5mm" it stops at 'm', so end differs and the
    // result is empty.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> GRBLReply::number(std::string_view text)
{
    return parsed<double>(text);
}

std::optional<std::array<double, 3>> GRBLReply::threeNumbers(std::string_view text)
{
    std::vector<double> numbers;
    // Pieces that do not read as numbers are dropped rather than failing the whole text, so
    // "1.5,x,2,3" gives {1.5, 2, 3}; a trailing comma leaves an empty rest and ends the loop.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        if (const auto value = number(text.substr(0, comma)))
            numbers.push_back(*value);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    // The count is checked only after every piece is read: "1,2,3,4" gives four and is refused,
    // and "inf" counts in the loop but fails the finiteness test here.
    if (numbers.size() != 3 || !std::all_of(numbers.begin(), numbers.end(), [](double n) { return std::isfinite(n); }))
        return std::nullopt;
    return std::array<double, 3>{numbers[0], numbers[1], numbers[2]};
}

std::optional<std::string_view> GRBLReply::enclosed(std::string_view line, std::string_view prefix, char last)
{
    // The size test rejects a line equal to the prefix; "[G54:]" with prefix "[G54:" still passes
    // and gives an empty view.
    if (line.size() <= prefix.size() || !line.starts_with(prefix) || line.back() != last)
        return std::nullopt;
    return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

std::optional<std::array<double, 3>> GRBLReply::vector(std::string_view prefix, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        // The first matching line decides: if its numbers are bad, the result is empty and later
        // lines are not tried.
        if (const auto text = enclosed(line, prefix, ']'))
            return threeNumbers(*text);
    }
    return std::nullopt;
}

std::optional<std::string> GRBLReply::field(std::string_view name, const std::vector<std::string>& lines)
{
    // Builds "[<name>:", for example "[MODEL:".
    std::string prefix(1, '[');
    prefix.append(name).push_back(':');
    for (const std::string& line : lines) {
        if (const auto text = enclosed(line, prefix, ']')) {
            std::string value = trimmed(*text);
            // A value that is empty after trimming counts as absent, and later lines are not
            // searched.
            if (value.empty())
                return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

std::map<int, double> GRBLReply::settings(const std::vector<std::string>& lines)
{
    std::map<int, double> settings;
    for (const std::string& line : lines) {
        if (!line.starts_with('$'))
            continue;
        const std::string_view text = std::string_view(line).substr(1);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        // For "$110=500.000" the key text is "110" and the value text "500.000"; a key such as
        // "N0" or "1.5" fails the int parse and the line is skipped.
        const std::optional<int> key = parsed<int>(text.substr(0, equals));
        const std::optional<double> value = number(text.substr(equals + 1));
        // Non-finite values are skipped, and assigning through the map lets a later line for the
        // same key replace an earlier one.
        if (key && value && std::isfinite(*value))
            settings[*key] = *value;
    }
    return settings;
}

} // namespace laser
