#include "Support/CraftedImages.hpp"

#include <array>
#include <vector>

namespace laser::test {

namespace {

std::string bigEndian32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xff), static_cast<char>(value >> 8 & 0xff),
        static_cast<char>(value & 0xff)};
}

std::uint32_t crc32(std::string_view bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xffffffff;
    for (char byte : bytes)
        crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Deflate's bit order: values from their lowest bit, Huffman codes from their highest.
class BitWriter {
public:
    void value(std::uint32_t bits, int count)
    {
        for (int i = 0; i < count; ++i)
            bit(bits >> i & 1);
    }
    void code(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit(bits >> i & 1);
    }
    // Zero bits, eight at a time once whole bytes are filled.
    void zeros(std::uint64_t count)
    {
        for (; count > 0 && used_ % 8 != 0; --count)
            bit(0);
        bytes_.append(static_cast<std::size_t>(count / 8), '\0');
        used_ += count / 8 * 8;
        for (count %= 8; count > 0; --count)
            bit(0);
    }
    std::string bytes() const { return bytes_; }

private:
    void bit(std::uint32_t one)
    {
        if (used_ % 8 == 0)
            bytes_.push_back('\0');
        bytes_.back() = static_cast<char>(static_cast<std::uint8_t>(bytes_.back()) | one << (used_ % 8));
        ++used_;
    }

    std::string bytes_;
    std::size_t used_ = 0;
};

// A little-endian TIFF directory entry holding one number.
std::string entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value)
{
    std::string bytes;
    const auto put = [&bytes](std::uint32_t number, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>(number >> (8 * i) & 0xff));
    };
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    put(value, 4);
    return bytes;
}

std::string little(std::uint32_t value, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xff));
    return bytes;
}

constexpr std::uint16_t shortType = 3;
constexpr std::uint16_t longType = 4;

} // namespace

std::string pngChunk(std::string_view type, std::string_view data)
{
    std::string typed(type);
    typed.append(data);
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + typed + bigEndian32(crc32(typed));
}

std::string zeroStream(std::uint64_t bytes)
{
    // One dynamic Huffman block: a zero literal, then copies of 258 bytes from one back, two bits
    // each. Literal/length code lengths: 0 → 2, end of block → 2, length 258 (285) → 1; one
    // distance code (distance 1) of length 1. The code lengths are sent with a code of their own:
    // 18 (a run of zeros) → 1 bit, lengths 1 and 2 → 2 bits each.
    BitWriter out;
    out.value(1, 1); // last block
    out.value(2, 2); // dynamic Huffman codes
    out.value(286 - 257, 5);
    out.value(1 - 1, 5);
    out.value(18 - 4, 4);
    // Code length code lengths in their sending order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4,
    // 12, 3, 13, 2, 14, 1.
    for (std::uint32_t length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2})
        out.value(length, 3);
    const auto one = [&out] { out.code(0b10, 2); };
    const auto two = [&out] { out.code(0b11, 2); };
    const auto zeros = [&out](std::uint32_t count) {
        out.code(0, 1);
        out.value(count - 11, 7);
    };
    two(); // literal 0
    zeros(138);
    zeros(117); // literals 1…255
    two(); // end of block
    zeros(28); // lengths 257…284
    one(); // length 258
    one(); // distance 1
    out.code(0b10, 2); // the zero literal
    // Every copy of 258 bytes from one back is the 1-bit code of length 258 (0) and the 1-bit
    // code of distance 1 (0). Whatever is left over: more zero literals.
    const std::uint64_t copies = (bytes - 1) / 258;
    out.zeros(2 * copies);
    for (std::uint64_t left = bytes - 1 - copies * 258; left > 0; --left)
        out.code(0b10, 2);
    out.code(0b11, 2); // end of block
    std::string stream = "\x78\x01" + out.bytes();
    // Adler-32 of the zero bytes: the sum of bytes stays 1, the sum of sums grows by 1 a byte.
    const auto sums = static_cast<std::uint32_t>(bytes % 65521);
    return stream + bigEndian32(sums << 16 | 1);
}

std::string withChunksAfterHeader(const std::string& png, const std::string& chunks)
{
    constexpr std::size_t afterHeader = 8 + 25; // the signature, then IHDR's 13 bytes of data
    return png.substr(0, afterHeader) + chunks + png.substr(afterHeader);
}

std::string tiffInOneRowStrips(std::uint32_t rows)
{
    constexpr std::uint32_t entries = 9;
    constexpr std::uint32_t directoryAt = 8;
    const std::uint32_t offsetsAt = directoryAt + 2 + entries * 12 + 4;
    const std::uint32_t countsAt = offsetsAt + 4 * rows;
    const std::uint32_t pixelAt = countsAt + 2 * rows;
    std::string file = "II*";
    file.push_back('\0');
    file += little(directoryAt, 4) + little(entries, 2);
    file += entry(256, longType, 1, 1) + entry(257, longType, 1, rows) + entry(258, shortType, 1, 8)
        + entry(259, shortType, 1, 1) + entry(262, shortType, 1, 1) + entry(273, longType, rows, offsetsAt)
        + entry(277, shortType, 1, 1) + entry(278, longType, 1, 1) + entry(279, shortType, rows, countsAt);
    file += little(0, 4);
    file.reserve(pixelAt + 1);
    for (std::uint32_t row = 0; row < rows; ++row)
        file += little(pixelAt, 4);
    for (std::uint32_t row = 0; row < rows; ++row)
        file += little(1, 2);
    file.push_back('\x80');
    return file;
}

std::string tiffChain(std::uint32_t images, std::uint8_t first)
{
    // Each directory: 8 entries, the next directory's offset, then its one pixel.
    constexpr std::uint32_t entries = 8;
    constexpr std::uint32_t directoryBytes = 2 + entries * 12 + 4;
    constexpr std::uint32_t imageBytes = directoryBytes + 1;
    std::string file = "II*";
    file.push_back('\0');
    file += little(8, 4);
    file.reserve(8 + std::size_t{images} * imageBytes);
    for (std::uint32_t image = 0; image < images; ++image) {
        const std::uint32_t at = 8 + image * imageBytes;
        file += little(entries, 2);
        file += entry(256, longType, 1, 1) + entry(257, longType, 1, 1) + entry(258, shortType, 1, 8)
            + entry(259, shortType, 1, 1) + entry(262, shortType, 1, 1) + entry(273, longType, 1, at + directoryBytes)
            + entry(278, longType, 1, 1) + entry(279, longType, 1, 1);
        file += little(image + 1 < images ? at + imageBytes : 0, 4);
        file.push_back(static_cast<char>(image == 0 ? first : 0));
    }
    return file;
}

} // namespace laser::test
