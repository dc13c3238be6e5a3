#include "LaserCore/Artwork/SvgTokens.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace laser {

namespace {

constexpr const char* syntaxMessage = "SVG: некорректный синтаксис";
constexpr const char* numberMessage = "SVG: некорректное число или единица измерения";
constexpr std::size_t noMatch = std::string_view::npos;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t skipDigits(std::string_view text, std::size_t i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

bool isAsciiWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether the character at offset is White_Space; moves offset past it.
bool whiteSpaceAt(std::string_view text, std::size_t& offset)
{
    const char c = text[offset];
    if (static_cast<unsigned char>(c) < 0x80) {
        ++offset;
        return isAsciiWhiteSpace(c);
    }
    return isUnicodeWhitespace(nextCodePoint(text, offset));
}

// Whether the character at offset may stand between tokens; moves offset past it.
bool separatorAt(std::string_view text, std::size_t& offset)
{
    if (text[offset] == ',') {
        ++offset;
        return true;
    }
    return whiteSpaceAt(text, offset);
}

// End of the path-grammar match that starts at i, or noMatch. Greedy like the expression:
// sign, digits, point, digits, then an exponent only when it is complete.
std::size_t pathMatch(std::string_view text, std::size_t i)
{
    std::size_t j = i;
    if (text[j] == '+' || text[j] == '-')
        ++j;
    if (j < text.size() && isDigit(text[j])) {
        j = skipDigits(text, j);
        if (j < text.size() && text[j] == '.')
            j = skipDigits(text, j + 1);
    } else if (j + 1 < text.size() && text[j] == '.' && isDigit(text[j + 1])) {
        j = skipDigits(text, j + 1);
    } else {
        return isLetter(text[i]) ? i + 1 : noMatch;
    }
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-'))
            ++k;
        if (k < text.size() && isDigit(text[k]))
            j = skipDigits(text, k);
    }
    return j;
}

// End of the transform-grammar match that starts at i, or noMatch.
std::size_t transformMatch(std::string_view text, std::size_t i)
{
    if (!isLetter(text[i]))
        return noMatch;
    std::size_t j = i;
    while (j < text.size() && isLetter(text[j]))
        ++j;
    for (std::size_t next = j; j < text.size() && whiteSpaceAt(text, next);)
        j = next;
    if (j == text.size() || text[j] != '(')
        return noMatch;
    for (++j; j < text.size(); ++j) {
        if (text[j] == ')')
            return j + 1;
        if (text[j] == '(')
            return noMatch;
    }
    return noMatch;
}

// strtod of the "C" locale: only reached for decimal texts beyond the range of double,
// where it gives the infinity or the zero of the right sign.
double outOfRange(std::string_view decimal)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string copy(decimal);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

} // namespace

std::vector<std::string_view> SvgTokens::tokens(std::string_view text, Pattern pattern)
{
    std::vector<std::string_view> found;
    bool stray = false; // text other than separators stands outside the matches
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = pattern == Pattern::path ? pathMatch(text, i) : transformMatch(text, i);
        if (end != noMatch) {
            // The cap comes before the syntax: a long attribute is refused before it is read.
            if (found.size() == maxTokens)
                throw LaserError::limit();
            found.push_back(text.substr(i, end - i));
            i = end;
        } else if (isLetter(text[i])) {
            // No match can start inside a run of letters that failed at its first letter:
            // every later start sees the same run end and the same text after it.
            while (i < text.size() && isLetter(text[i]))
                ++i;
            stray = true;
        } else if (!separatorAt(text, i)) {
            stray = true;
        }
    }
    if (stray)
        throw LaserError::invalid(syntaxMessage);
    return found;
}

std::optional<double> SvgTokens::parseDouble(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return outOfRange(text);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

double SvgTokens::number(std::string_view text)
{
    const std::optional<double> value = parseDouble(text);
    // Written so that NaN fails too.
    if (!value || !(std::abs(*value) <= maxMagnitude))
        throw LaserError::invalid(numberMessage);
    return *value;
}

double SvgTokens::scalar(std::string_view name, const SvgAttributes& attributes)
{
    const std::optional<std::string_view> text = attributes.find(name);
    return number(text ? trimmed(*text) : "0");
}

std::vector<double> SvgTokens::numericList(std::string_view text)
{
    const std::vector<std::string_view> words = tokens(text, Pattern::path);
    std::vector<double> numbers;
    numbers.reserve(words.size());
    for (std::string_view word : words)
        numbers.push_back(number(word));
    return numbers;
}

} // namespace laser
