/*
 * Implements the UTF-8 text helpers, most of them walking the bytes with nextCodePoint, which
 * turns each ill-formed sequence into one U+FFFD; case comparison and case mapping go through ICU
 * strings converted from the UTF-8.
 */
#include "LaserCore/Base/Text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace laser {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

} // namespace

char32_t nextCodePoint(std::string_view text, std::size_t& offset)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto index = static_cast<std::int32_t>(offset);
    UChar32 codePoint;
    // U8_NEXT moves index past the sequence even when it is ill-formed and then yields a negative
    // value, so every call advances offset by at least one byte.
    U8_NEXT(bytes, index, length, codePoint);
    offset = static_cast<std::size_t>(index);
    return codePoint < 0 ? replacementCharacter : static_cast<char32_t>(codePoint);
}

bool isUnicodeWhitespace(char32_t codePoint)
{
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

std::string trimmed(std::string_view text)
{
    std::size_t begin = 0;
    // begin marks the first byte of the first non-space code point and end the byte after the last
    // one: " a b\n" gives 1 and 4, hence "a b"; text that is all white space gives empty text.
    std::size_t end = 0;
    bool seenContent = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t codePoint = nextCodePoint(text, offset);
        if (isUnicodeWhitespace(codePoint))
            continue;
        if (!seenContent)
            begin = start;
        seenContent = true;
        end = offset;
    }
    return seenContent ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::vector<std::string> splitAtWhitespace(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t pieceStart = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        if (isUnicodeWhitespace(nextCodePoint(text, offset))) {
            if (start > pieceStart)
                pieces.emplace_back(text.substr(pieceStart, start - pieceStart));
            // Each white-space character restarts the piece just after itself, so runs of them
            // yield no empty piece: "a  b" gives "a" and "b".
            pieceStart = offset;
        }
    }
    if (text.size() > pieceStart)
        pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

std::string collapsedWhitespace(std::string_view text)
{
    std::string collapsed;
    for (const std::string& piece : splitAtWhitespace(text)) {
        if (!collapsed.empty())
            collapsed += ' ';
        collapsed += piece;
    }
    return collapsed;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // Both sides are converted to UTF-16 and compared under default case folding, so texts of
    // different byte lengths can still match.
    return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Sizes are compared first because std::equal with three iterators reads as many bytes of b as
    // a holds.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string caseFolded(std::string_view text)
{
    std::string folded;
    unicode(text).foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(folded);
    return folded;
}

std::string upperCased(std::string_view text)
{
    std::string upper;
    unicode(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

std::string lowerCased(std::string_view text)
{
    std::string lower;
    unicode(text).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return lower;
}

bool isValidUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t index = 0; index < length;) {
        UChar32 codePoint;
        U8_NEXT(bytes, index, length, codePoint);
        if (codePoint < 0)
            return false;
    }
    return true;
}

std::string validUtf8(std::string_view text)
{
    // Valid text is copied unchanged; otherwise a decode and encode round trip swaps in U+FFFD.
    return isValidUtf8(text) ? std::string(text) : utf8(codePoints(text));
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t offset = 0; offset < text.size();)
        units += nextCodePoint(text, offset) > 0xFFFF ? 2 : 1;
    return units;
}

std::string_view utf16Prefix(std::string_view text, std::size_t units)
{
    std::size_t counted = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        counted += nextCodePoint(text, offset) > 0xFFFF ? 2 : 1;
        // The cut falls before the code point that overflows: "a" then U+1F600 with units 2
        // reaches 3 and returns "a".
        if (counted > units)
            return text.substr(0, start);
    }
    return text;
}

std::u32string codePoints(std::string_view text)
{
    std::u32string result;
    // Each code point takes at least one byte, so the byte count bounds the result.
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();)
        result.push_back(nextCodePoint(text, offset));
    return result;
}

std::string utf8(std::u32string_view codePoints)
{
    std::string result;
    result.reserve(codePoints.size());
    for (char32_t codePoint : codePoints) {
        std::uint8_t buffer[U8_MAX_LENGTH];
        std::int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(codePoint), error);
        // U8_APPEND refuses a value it cannot encode as UTF-8; U+FFFD then replaces it, appended
        // without a check because it fits the buffer.
        if (error) {
            codePoint = replacementCharacter;
            length = 0;
            U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(codePoint));
        }
        result.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    }
    return result;
}

} // namespace laser
