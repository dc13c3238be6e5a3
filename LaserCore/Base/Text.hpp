#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode-aware text helpers over UTF-8. White space is the Unicode White_Space set
// (line ends included); case-insensitive means full Unicode case folding, so Cyrillic behaves.
namespace laser {

bool isUnicodeWhitespace(char32_t codePoint);

// The code point at offset, moving offset past it; an ill-formed sequence gives U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& offset);

// Drops white space and line ends from both ends.
std::string trimmed(std::string_view text);

// Splits at every white-space character and drops the empty pieces.
std::vector<std::string> splitAtWhitespace(std::string_view text);

// The pieces between white space joined by single spaces: " a\t b " gives "a b".
std::string collapsedWhitespace(std::string_view text);

bool equalIgnoringCase(std::string_view a, std::string_view b);

// Only the ASCII letters A–Z match their lower case; every other byte must be equal. For names
// that protocols and markup define in ASCII (URI schemes and hosts, XML keywords), where
// Unicode folding would let look-alike text through.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

// Full case folding, for use as a comparison key.
std::string caseFolded(std::string_view text);

// Unicode upper and lower case of the root locale: the same whatever the user's locale.
std::string upperCased(std::string_view text);
std::string lowerCased(std::string_view text);

bool isValidUtf8(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, so it can be saved.
std::string validUtf8(std::string_view text);

// Length of the text in UTF-16 code units; each ill-formed sequence (its longest invalid prefix of
// a valid sequence, or a lone bad byte) counts one, as the U+FFFD that replaces it.
std::size_t utf16Length(std::string_view text);

// The longest beginning of text that is at most units UTF-16 code units long, counted as
// utf16Length counts them, ending between two code points: never inside a UTF-8 sequence nor
// between the two halves of a character beyond the BMP.
std::string_view utf16Prefix(std::string_view text, std::size_t units);

// Decodes UTF-8 into code points; each ill-formed sequence becomes one U+FFFD.
std::u32string codePoints(std::string_view text);
std::string utf8(std::u32string_view codePoints);

} // namespace laser
