/*
 * Converts bytes to and from Base64 text: encode packs every three bytes into four alphabet
 * characters, and decode reverses it through a 256-entry table built at compile time, rejecting
 * any character outside the alphabet.
 */
#include "LaserCore/Base/Base64.hpp"

#include <array>

namespace laser {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t notInAlphabet = 0xFF;
constexpr std::uint8_t largestSextet = 63;

// Maps every byte to its index in the alphabet; the other 192 byte values keep notInAlphabet,
// whose high bits make a single OR of four lookups exceed largestSextet whenever any one of them
// is invalid.
constexpr std::array<std::uint8_t, 256> sextets = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(notInAlphabet);
    for (std::size_t index = 0; index < alphabet.size(); ++index)
        table[static_cast<std::uint8_t>(alphabet[index])] = static_cast<std::uint8_t>(index);
    return table;
}();

} // namespace

std::string Base64::encode(std::span<const std::uint8_t> bytes)
{
    // Prefilled with '=' so the one or two padding characters of a short tail need no writing: the
    // two leftover bytes {0x4D, 0x61} fill three characters and leave one '=', giving "TWE=".
    std::string text(encodedLength(bytes.size()), '=');
    char* out = text.data();
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group = std::uint32_t(bytes[index]) << 16 | std::uint32_t(bytes[index + 1]) << 8
            | bytes[index + 2];
        *out++ = alphabet[group >> 18];
        *out++ = alphabet[group >> 12 & 63];
        *out++ = alphabet[group >> 6 & 63];
        *out++ = alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - index;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t(bytes[index]) << 16;
        if (rest == 2)
            group |= std::uint32_t(bytes[index + 1]) << 8;
        out[0] = alphabet[group >> 18];
        out[1] = alphabet[group >> 12 & 63];
        if (rest == 2)
            out[2] = alphabet[group >> 6 & 63];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> Base64::decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;

    // Three bytes per group less the padding: "TWE=" gives 4 / 4 * 3 - 1 = 2 bytes, and empty text
    // gives an empty vector.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 - padding);
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    std::uint8_t* out = bytes.data();
    // A padded last group is held back for the partial decoding below.
    const std::size_t fullGroups = padding > 0 ? text.size() / 4 - 1 : text.size() / 4;
    for (std::size_t group = 0; group < fullGroups; ++group, in += 4) {
        const std::uint8_t a = sextets[in[0]], b = sextets[in[1]], c = sextets[in[2]], d = sextets[in[3]];
        if ((a | b | c | d) > largestSextet)
            return std::nullopt;
        const std::uint32_t value = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | d;
        *out++ = static_cast<std::uint8_t>(value >> 16);
        *out++ = static_cast<std::uint8_t>(value >> 8);
        *out++ = static_cast<std::uint8_t>(value);
    }
    if (padding > 0) {
        // The last group: two or three alphabet characters, then the padding.
        const std::uint8_t a = sextets[in[0]], b = sextets[in[1]];
        // With two "=" the third character is itself padding, so it takes no part in the check.
        const std::uint8_t c = padding == 1 ? sextets[in[2]] : 0;
        if ((a | b | c) > largestSextet)
            return std::nullopt;
        const std::uint32_t value = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6;
        *out++ = static_cast<std::uint8_t>(value >> 16);
        if (padding == 1)
            *out++ = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

} // namespace laser
