#include "Support/HostileImages.hpp"

#include "Support/HeifFiles.hpp"

#include <algorithm>
#include <string_view>

namespace laser::test {

namespace {

std::string bigEndian16(std::uint32_t value)
{
    return {static_cast<char>(value >> 8 & 0xff), static_cast<char>(value & 0xff)};
}

std::string littleEndian(std::uint32_t value, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xff));
    return bytes;
}

// A JPEG marker segment: marker, 16-bit length (itself included), body.
std::string segment(std::uint8_t marker, const std::string& body)
{
    return std::string{'\xff', static_cast<char>(marker)} + bigEndian16(static_cast<std::uint32_t>(body.size() + 2)) + body;
}

// Entropy-coded data: bits from the highest, a zero byte stuffed after every 0xff, the last byte
// padded with ones.
class EntropyWriter {
public:
    void put(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            current_ = static_cast<std::uint8_t>(current_ << 1 | (bits >> i & 1));
            if (++used_ == 8)
                flushByte();
        }
    }
    std::string finish()
    {
        if (used_ > 0)
            put(0xff, 8 - used_);
        return std::move(bytes_);
    }

private:
    void flushByte()
    {
        bytes_.push_back(static_cast<char>(current_));
        if (current_ == 0xff)
            bytes_.push_back('\0');
        current_ = 0;
        used_ = 0;
    }

    std::string bytes_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// Runs of `blocks` blocks with nothing left to code, as end-of-band symbols EOBr: the symbol
// r << 4 (coded as the 4 bits r in the AC table below) and r more bits, run = 2^r + those bits.
std::string endOfBandRuns(std::uint64_t blocks)
{
    EntropyWriter out;
    while (blocks > 0) {
        const std::uint64_t run = blocks < 32767 ? blocks : 32767;
        int r = 0;
        while ((std::uint64_t{2} << r) <= run)
            ++r;
        out.put(static_cast<std::uint32_t>(r), 4);
        out.put(static_cast<std::uint32_t>(run - (std::uint64_t{1} << r)), r);
        blocks -= run;
    }
    return out.finish();
}

std::string startOfScan(int first, int last, int high, int low)
{
    return segment(0xda, std::string{'\x01', '\x01', '\x00', static_cast<char>(first), static_cast<char>(last),
                             static_cast<char>(high << 4 | low)});
}

} // namespace

std::string progressiveJpeg(std::uint32_t side, int refinements)
{
    return progressiveJpeg(side, side, refinements);
}

std::string progressiveJpeg(std::uint32_t width, std::uint32_t height, int refinements)
{
    const std::uint64_t blocks = std::uint64_t{(width + 7) / 8} * ((height + 7) / 8);
    std::string file = "\xff\xd8";
    file += segment(0xdb, std::string(1, '\0') + std::string(64, '\x01')); // quantisation: all 1
    file += segment(0xc2, std::string{'\x08'} + bigEndian16(height) + bigEndian16(width) + std::string{'\x01', '\x01', '\x11', '\x00'});
    // DC table 0: one code '0' for a difference of category 0. AC table 0: the 15 end-of-band
    // symbols 0x00…0xe0 as the 4-bit codes 0000…1110.
    std::string dc = std::string{'\x00', '\x01'} + std::string(15, '\0') + std::string(1, '\0');
    std::string ac = std::string{'\x10', '\0', '\0', '\0', '\x0f'} + std::string(12, '\0');
    for (int r = 0; r < 15; ++r)
        ac.push_back(static_cast<char>(r << 4));
    file += segment(0xc4, dc + ac);

    // The DC scan: one '0' bit per block.
    file += startOfScan(0, 0, 0, 0);
    EntropyWriter zeros;
    for (std::uint64_t block = 0; block < blocks; ++block)
        zeros.put(0, 1);
    file += zeros.finish();
    const std::string runs = endOfBandRuns(blocks);
    for (int coefficient = 1; coefficient < 64; ++coefficient) {
        file += startOfScan(coefficient, coefficient, 0, refinements) + runs;
        for (int low = refinements - 1; low >= 0; --low)
            file += startOfScan(coefficient, coefficient, low + 1, low) + runs;
    }
    return file + "\xff\xd9";
}

std::string bmpFollowedByRleImages(std::uint32_t images, std::uint32_t side)
{
    constexpr std::uint32_t headers = 14 + 40;
    const auto bmp = [](std::uint32_t width, std::uint32_t height, std::uint16_t bits, std::uint32_t compression,
                         const std::string& palette, const std::string& pixels) {
        const auto size = static_cast<std::uint32_t>(headers + palette.size() + pixels.size());
        return "BM" + littleEndian(size, 4) + littleEndian(0, 4) + littleEndian(static_cast<std::uint32_t>(headers + palette.size()), 4)
            + littleEndian(40, 4) + littleEndian(width, 4) + littleEndian(height, 4) + littleEndian(1, 2)
            + littleEndian(bits, 2) + littleEndian(compression, 4) + littleEndian(static_cast<std::uint32_t>(pixels.size()), 4)
            + littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(palette.empty() ? 0 : 256, 4) + littleEndian(0, 4)
            + palette + pixels;
    };
    std::string file = bmp(1, 1, 24, 0, "", std::string("\x80\x80\x80\0", 4));
    std::string palette;
    for (std::uint32_t grey = 0; grey < 256; ++grey)
        palette += std::string(3, static_cast<char>(grey)) + '\0';
    // Every row in runs of at most 255 black pixels, then the end of the line; the end of the
    // bitmap last.
    constexpr std::uint32_t rle8 = 1;
    std::string row;
    for (std::uint32_t left = side; left > 0; left -= std::min<std::uint32_t>(left, 255))
        row += std::string{static_cast<char>(std::min<std::uint32_t>(left, 255)), '\0'};
    row += std::string(2, '\0');
    std::string pixels;
    pixels.reserve(row.size() * side + 2);
    for (std::uint32_t y = 0; y < side; ++y)
        pixels += row;
    pixels += std::string("\0\x01", 2);
    for (std::uint32_t image = 0; image < images; ++image)
        file += bmp(side, side, 8, rle8, palette, pixels);
    return file;
}

std::string tiffWithUnknownTags(std::uint32_t side, std::uint32_t unknownTags)
{
    constexpr std::uint16_t shortType = 3;
    constexpr std::uint16_t longType = 4;
    const auto entry = [](std::uint32_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(count, 4) + littleEndian(value, 4);
    };
    const std::uint32_t entries = 9 + unknownTags;
    const std::uint32_t pixelsAt = 8 + 2 + entries * 12 + 4;
    std::string file = std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(entries, 2);
    file += entry(256, longType, 1, side) + entry(257, longType, 1, side) + entry(258, shortType, 1, 8)
        + entry(259, shortType, 1, 1) + entry(262, shortType, 1, 1) + entry(273, longType, 1, pixelsAt)
        + entry(277, shortType, 1, 1) + entry(278, longType, 1, side) + entry(279, longType, 1, side * side);
    // Tags in ascending order, as the format asks, from a private range no reader knows.
    for (std::uint32_t tag = 0; tag < unknownTags; ++tag)
        file += entry(60000 + tag, shortType, 1, 7);
    file += littleEndian(0, 4);
    return file + std::string(std::size_t{side} * side, '\x80');
}

std::string tiffOfProgressiveJpegStrips(std::uint32_t side, std::uint32_t rowsPerStrip, int refinements)
{
    constexpr std::uint16_t shortType = 3;
    constexpr std::uint16_t longType = 4;
    constexpr std::uint16_t jpegCompression = 7;
    const auto entry = [](std::uint32_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(count, 4) + littleEndian(value, 4);
    };
    const std::string strip = progressiveJpeg(side, rowsPerStrip, refinements);
    const std::uint32_t strips = (side + rowsPerStrip - 1) / rowsPerStrip;
    constexpr std::uint32_t entries = 9;
    const std::uint32_t offsetsAt = 8 + 2 + entries * 12 + 4;
    const std::uint32_t countsAt = offsetsAt + 4 * strips;
    const std::uint32_t stripAt = countsAt + 4 * strips;
    std::string file = std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(entries, 2);
    file += entry(256, longType, 1, side) + entry(257, longType, 1, side) + entry(258, shortType, 1, 8)
        + entry(259, shortType, 1, jpegCompression) + entry(262, shortType, 1, 1) + entry(273, longType, strips, offsetsAt)
        + entry(277, shortType, 1, 1) + entry(278, longType, 1, rowsPerStrip) + entry(279, longType, strips, countsAt);
    file += littleEndian(0, 4);
    // Every strip is the same stored JPEG.
    for (std::uint32_t index = 0; index < strips; ++index)
        file += littleEndian(stripAt, 4);
    for (std::uint32_t index = 0; index < strips; ++index)
        file += littleEndian(static_cast<std::uint32_t>(strip.size()), 4);
    return file + strip;
}

std::string heicWithGridThumbnail(std::uint32_t columns)
{
    // Item 1 the primary 64 × 64 picture, item 2 the grid that is its thumbnail, item 3 the tile.
    const CodedTile tile = storedTile();
    HeicLayout layout;
    layout.primary = 1;
    const std::string grid = std::string(2, '\0') + static_cast<char>(columns - 1) + static_cast<char>(columns - 1)
        + bigEndian(64 * columns, 2) + bigEndian(64 * columns, 2);
    layout.items = {{1, "hvc1", {1, 2}, tile.data}, {2, "grid", {3}, grid}, {3, "hvc1", {1, 2}, tile.data}};
    const auto extents = [](std::uint32_t side) {
        return isoBox("ispe", std::string(4, '\0') + bigEndian(side, 4) + bigEndian(side, 4));
    };
    layout.properties = {tile.configuration, extents(64), extents(64 * columns)};
    std::string tiles;
    for (std::uint32_t i = 0; i < columns * columns; ++i)
        tiles += bigEndian(3, 2);
    layout.references = isoBox("dimg", bigEndian(2, 2) + bigEndian(columns * columns, 2) + tiles)
        + isoBox("thmb", bigEndian(2, 2) + bigEndian(1, 2) + bigEndian(1, 2));
    return heicFile(layout);
}

} // namespace laser::test
