#pragma once

#include "LaserCore/Artwork/SvgAttributes.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace laser {

// The lexical level of the SVG subset: tokens of attribute texts and the numbers in them.
// Every function throws LaserError; "SVG: …" messages name the offending construct.
struct SvgTokens {
    // The two token grammars.
    //   path:      [+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?|[a-zA-Z]
    //              a signed decimal number with optional fraction and exponent, or one ASCII letter;
    //   transform: [a-zA-Z]+\s*\([^()]*\)
    //              a name, optional white space and a parenthesised text without nested parentheses.
    // Matches are found left to right as a regular-expression search would find them; \s is
    // the Unicode White_Space set.
    enum class Pattern { path, transform };

    static constexpr std::size_t maxTokens = 40'000; // per attribute text
    static constexpr double maxMagnitude = 1e8; // user units

    // The matched substrings (views into text), in order. Only white space, line ends and
    // commas may stand before, between and after them.
    static std::vector<std::string_view> tokens(std::string_view text, Pattern pattern);

    // The whole text as one decimal number of magnitude at most maxMagnitude; no spaces, no unit.
    static double number(std::string_view text);

    // The named attribute, trimmed, as a number; an absent attribute is 0. Units are refused.
    static double scalar(std::string_view name, const SvgAttributes& attributes);

    // Every path-pattern token of the text as a number; an empty text gives an empty list.
    static std::vector<double> numericList(std::string_view text);

    // The whole text as one decimal double (an optional sign, digits, fraction, exponent; "inf"
    // and "nan" too), or nothing. Independent of the locale; out-of-range texts give ±inf or ±0.
    static std::optional<double> parseDouble(std::string_view text);
};

} // namespace laser
