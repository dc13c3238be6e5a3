/*
 * Checks Base64 encoding and decoding. Known pairs are tested in both directions, together with
 * the predicted encoded length, and 254 to 256 bytes are round-tripped. decode must refuse any
 * text that is not padded, standard-alphabet Base64 free of whitespace.
 */
#include "LaserCore/Base/Base64.hpp"

#include <gtest/gtest.h>

#include <numeric>

using namespace laser;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

} // namespace

TEST(Base64Test, EncodesAndDecodesTheStandardVectors)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64::encode(bytesOf(plain)), encoded);
        EXPECT_EQ(Base64::decode(encoded), bytesOf(plain)) << encoded;
        EXPECT_EQ(Base64::encodedLength(plain.size()), encoded.size());
    }

    std::vector<std::uint8_t> every(256);
    std::iota(every.begin(), every.end(), 0);
    // Lengths 254, 255 and 256 leave remainders 2, 0 and 1 modulo 3, so each padding form is
    // round-tripped with every byte value present.
    for (std::size_t length = 254; length <= 256; ++length) {
        const std::vector<std::uint8_t> bytes(every.begin(), every.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(Base64::decode(Base64::encode(bytes)), bytes);
    }
}

TEST(Base64Test, RefusesAnythingButStrictStandardText)
{
    const std::string_view refused[] = {
        "Zm9",          // length not a multiple of four
        "Zm9vY",
        "Zg",           // padding left out
        "Zm9v Zm9v",    // white space
        "Zm9v\nZm9v",
        "Zm9vYg==\n",
        "Zm9-",         // URL-safe alphabet
        "Zm9_",
        "Zg==Zg==",     // padding inside
        "Z===",
        "====",
        "Zm=v",
        "Zm9\x80",
    };
    // decode's result is tested as false, so a refused text yields no value rather than partly
    // decoded bytes.
    for (std::string_view text : refused)
        EXPECT_FALSE(Base64::decode(text)) << text;
}
