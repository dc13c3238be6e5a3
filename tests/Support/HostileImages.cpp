#include "Support/HostileImages.hpp"

#include "Support/CraftedImages.hpp"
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

constexpr std::uint16_t tiffShort = 3;
constexpr std::uint16_t tiffLong = 4;

// A TIFF directory entry, little-endian: tag, type, count, and the value itself or where the
// values are.
std::string tiffEntry(std::uint32_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value)
{
    return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(count, 4) + littleEndian(value, 4);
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
    const std::uint32_t entries = 9 + unknownTags;
    const std::uint32_t pixelsAt = 8 + 2 + entries * 12 + 4;
    std::string file = std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(entries, 2);
    file += tiffEntry(256, tiffLong, 1, side) + tiffEntry(257, tiffLong, 1, side) + tiffEntry(258, tiffShort, 1, 8)
        + tiffEntry(259, tiffShort, 1, 1) + tiffEntry(262, tiffShort, 1, 1) + tiffEntry(273, tiffLong, 1, pixelsAt)
        + tiffEntry(277, tiffShort, 1, 1) + tiffEntry(278, tiffLong, 1, side) + tiffEntry(279, tiffLong, 1, side * side);
    // Tags in ascending order, as the format asks, from a private range no reader knows.
    for (std::uint32_t tag = 0; tag < unknownTags; ++tag)
        file += tiffEntry(60000 + tag, tiffShort, 1, 7);
    file += littleEndian(0, 4);
    return file + std::string(std::size_t{side} * side, '\x80');
}

std::string tiffOfProgressiveJpegStrips(std::uint32_t side, std::uint32_t rowsPerStrip, int refinements)
{
    constexpr std::uint16_t jpegCompression = 7;
    const std::string strip = progressiveJpeg(side, rowsPerStrip, refinements);
    const std::uint32_t strips = (side + rowsPerStrip - 1) / rowsPerStrip;
    constexpr std::uint32_t entries = 9;
    const std::uint32_t offsetsAt = 8 + 2 + entries * 12 + 4;
    const std::uint32_t countsAt = offsetsAt + 4 * strips;
    const std::uint32_t stripAt = countsAt + 4 * strips;
    std::string file = std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(entries, 2);
    file += tiffEntry(256, tiffLong, 1, side) + tiffEntry(257, tiffLong, 1, side) + tiffEntry(258, tiffShort, 1, 8)
        + tiffEntry(259, tiffShort, 1, jpegCompression) + tiffEntry(262, tiffShort, 1, 1) + tiffEntry(273, tiffLong, strips, offsetsAt)
        + tiffEntry(277, tiffShort, 1, 1) + tiffEntry(278, tiffLong, 1, rowsPerStrip) + tiffEntry(279, tiffLong, strips, countsAt);
    file += littleEndian(0, 4);
    // Every strip is the same stored JPEG.
    for (std::uint32_t index = 0; index < strips; ++index)
        file += littleEndian(stripAt, 4);
    for (std::uint32_t index = 0; index < strips; ++index)
        file += littleEndian(static_cast<std::uint32_t>(strip.size()), 4);
    return file + strip;
}

std::string tiffWithSubImages(std::uint32_t side)
{
    constexpr std::uint16_t deflate = 8;
    constexpr std::uint16_t floatingPoint = 3;
    constexpr std::uint32_t manySamples = 256;
    constexpr std::uint32_t directoryEnd = 4; // the next directory's offset, 0
    // One directory of a zero-filled picture in strips of `rowsPerStrip` rows, every strip the same
    // deflated run of zeros: the entries, the values that do not fit in them (bits and format of
    // each sample, the sub-images' offsets), where the strips are, their lengths, the strip
    // itself. `at` is where it will stand in the file.
    struct Picture {
        std::uint32_t side;
        std::uint32_t samples;
        std::uint32_t sampleBits;
        std::uint32_t rowsPerStrip;
    };
    const auto directory = [&](const Picture& picture, std::uint32_t at, const std::string& subImages) {
        const std::uint32_t strips = (picture.side + picture.rowsPerStrip - 1) / picture.rowsPerStrip;
        const std::string strip = zeroStream(std::uint64_t{picture.side} * picture.rowsPerStrip * picture.samples
            * (picture.sampleBits / 8));
        const bool several = picture.samples > 1;
        const std::uint32_t entries = 9 + (several ? 2 : 0) + (subImages.empty() ? 0 : 1);
        const std::uint32_t perSampleAt = at + 2 + entries * 12 + directoryEnd;
        const std::uint32_t subImagesAt = perSampleAt + (several ? 2 * 2 * picture.samples : 0);
        const std::uint32_t offsetsAt = subImagesAt + static_cast<std::uint32_t>(subImages.size());
        const std::uint32_t countsAt = offsetsAt + 4 * strips;
        const std::uint32_t stripAt = countsAt + 4 * strips;
        std::string bytes = littleEndian(entries, 2);
        bytes += tiffEntry(256, tiffLong, 1, picture.side) + tiffEntry(257, tiffLong, 1, picture.side);
        bytes += several ? tiffEntry(258, tiffShort, picture.samples, perSampleAt) : tiffEntry(258, tiffShort, 1, picture.sampleBits);
        bytes += tiffEntry(259, tiffShort, 1, deflate) + tiffEntry(262, tiffShort, 1, 1)
            + tiffEntry(273, tiffLong, strips, offsetsAt) + tiffEntry(277, tiffShort, 1, picture.samples)
            + tiffEntry(278, tiffLong, 1, picture.rowsPerStrip) + tiffEntry(279, tiffLong, strips, countsAt);
        if (several)
            bytes += tiffEntry(284, tiffShort, 1, 1); // samples interleaved
        if (!subImages.empty())
            bytes += tiffEntry(330, tiffLong, static_cast<std::uint32_t>(subImages.size() / 4), subImagesAt);
        if (several)
            bytes += tiffEntry(339, tiffShort, picture.samples, perSampleAt + 2 * picture.samples);
        bytes += littleEndian(0, directoryEnd);
        if (several) {
            for (std::uint32_t sample = 0; sample < picture.samples; ++sample)
                bytes += littleEndian(picture.sampleBits, 2);
            for (std::uint32_t sample = 0; sample < picture.samples; ++sample)
                bytes += littleEndian(floatingPoint, 2);
        }
        bytes += subImages;
        for (std::uint32_t index = 0; index < strips; ++index)
            bytes += littleEndian(stripAt, 4);
        for (std::uint32_t index = 0; index < strips; ++index)
            bytes += littleEndian(static_cast<std::uint32_t>(strip.size()), 4);
        return bytes + strip;
    };
    // The sub-images first, after the header, then the main directory that lists them.
    constexpr std::uint32_t headerSize = 8;
    const std::string half = directory({side / 2, 1, 8, 256}, headerSize, {});
    const auto quarterAt = static_cast<std::uint32_t>(headerSize + half.size());
    const std::string quarter = directory({side / 4, manySamples, 32, 4}, quarterAt, {});
    const auto mainAt = static_cast<std::uint32_t>(quarterAt + quarter.size());
    const std::string main = directory({side, 1, 8, 256}, mainAt, littleEndian(headerSize, 4) + littleEndian(quarterAt, 4));
    return std::string("II*\0", 4) + littleEndian(mainAt, 4) + half + quarter + main;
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
