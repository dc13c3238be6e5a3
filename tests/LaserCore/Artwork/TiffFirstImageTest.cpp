/*
 * Checks tiffFirstImage against small TIFF files built in memory by the tiff helper. It checks the
 * count of strips or tiles reported for the first image, and the zeroing of that directory's
 * next-directory offset. It also checks that an empty count comes back, with the bytes left
 * untouched, when the directory cannot be read. Each layout is checked in both byte orders, and
 * BigTIFF once separately.
 */
#include "LaserCore/Artwork/TiffFirstImage.hpp"

#include "Support/CraftedImages.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using laser::TiffFirstImage;
using laser::tiffFirstImage;

namespace {

// One directory entry. The value is written into the entry's value field at the width its type
// gives (2, 4 or 8 bytes), then zero-padded up to the offset width.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type; // 3 short, 4 long, 16 long8
    std::uint64_t count;
    std::uint64_t value;
};

// A TIFF of one directory with these entries and a next-directory offset of 99, in either byte
// order, classic or BigTIFF.
std::string tiff(const std::vector<Entry>& entries, bool bigEndian = false, bool big = false)
{
    std::string file = bigEndian ? "MM" : "II";
    // Appends the low size bytes of value: least significant first for "II", most significant
    // first for "MM".
    const auto put = [&file, bigEndian](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            file.push_back(static_cast<char>(value >> (8 * (bigEndian ? size - 1 - i : i)) & 0xff));
    };
    const int offsetSize = big ? 8 : 4;
    put(big ? 43 : 42, 2);
    if (big) {
        put(8, 2);
        put(0, 2);
    }
    // The first directory starts right after the header: offset 8 for classic TIFF (4 header bytes
    // plus a 4-byte offset) and 16 for BigTIFF (8 plus 8).
    put(static_cast<std::uint64_t>(file.size()) + offsetSize, offsetSize);
    put(entries.size(), big ? 8 : 2);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.type, 2);
        put(entry.count, offsetSize);
        const int valueSize = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 8;
        put(entry.value, valueSize);
        put(0, offsetSize - valueSize);
    }
    // These are the file's last offsetSize bytes, which the chain test expects tiffFirstImage to
    // overwrite with zeros.
    put(99, offsetSize);
    return file;
}

} // namespace

TEST(TiffFirstImageTest, CountsTheStripsOrTilesTheDecoderReads)
{
    static_assert(TiffFirstImage::maxPieces == 65'536);
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::int64_t pieces;
    };
    // Worked counts: 3000 rows in strips of 16 is 187.5, rounded up to 188. With planes stored
    // apart, 100 one-row strips for each of 4 planes give 400.
    const Case cases[] = {
        {"one strip by default", {{256, 4, 1, 4000}, {257, 4, 1, 3000}, {273, 4, 1, 8}}, 1},
        {"strips of 16 rows", {{256, 3, 1, 4000}, {257, 3, 1, 3000}, {278, 3, 1, 16}, {273, 4, 188, 8}}, 188},
        {"one-row strips", {{256, 4, 1, 1}, {257, 4, 1, 3'000'000}, {278, 4, 1, 1}, {273, 4, 1, 8}}, 3'000'000},
        {"zero rows a strip count as one", {{257, 4, 1, 70'000}, {278, 4, 1, 0}}, 70'000},
        {"more offsets listed than the size asks", {{256, 4, 1, 10}, {257, 4, 1, 10}, {273, 4, 100'000, 8}}, 100'000},
        {"planes stored apart", {{257, 4, 1, 100}, {278, 4, 1, 1}, {277, 3, 1, 4}, {284, 3, 1, 2}}, 400},
        {"tiles", {{256, 4, 1, 1000}, {257, 4, 1, 1000}, {322, 3, 1, 256}, {323, 3, 1, 256}, {324, 4, 16, 8}}, 16},
        {"tiny tiles of a huge picture",
            {{256, 4, 1, 4'000'000'000}, {257, 4, 1, 4'000'000'000}, {322, 3, 1, 16}, {323, 3, 1, 16}},
            std::int64_t{1} << 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool bigEndian : {false, true}) {
            std::string file = tiff(c.entries, bigEndian);
            EXPECT_EQ(tiffFirstImage(file).pieces, c.pieces);
        }
    }
    // BigTIFF with long8 sizes: 70,000 rows in one-row strips give 70,000 pieces.
    std::string big = tiff({{256, 16, 1, 1}, {257, 16, 1, 70'000}, {278, 3, 1, 1}}, false, true);
    EXPECT_EQ(tiffFirstImage(big).pieces, 70'000);
}

TEST(TiffFirstImageTest, EndsTheChainOfDirectoriesAfterTheFirst)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        const std::string file = tiff({{256, 4, 1, 1}, {257, 4, 1, 1}}, true, big);
        std::string cut = file;
        tiffFirstImage(cut);
        const std::size_t offsetSize = big ? 8 : 4;
        // Everything before the trailing offset must be unchanged, and that offset, 99 before the
        // call, must now be all zero bytes.
        EXPECT_EQ(cut.substr(0, file.size() - offsetSize), file.substr(0, file.size() - offsetSize));
        EXPECT_EQ(cut.substr(file.size() - offsetSize), std::string(offsetSize, '\0'));
    }
    // A real chain: 190,000 pictures of one pixel.
    std::string chain = laser::test::tiffChain(190'000, 200);
    EXPECT_EQ(tiffFirstImage(chain).pieces, 1);
    // 8 header bytes, a 2-byte entry count and eight 12-byte entries lead to the first directory's
    // next-directory offset.
    EXPECT_EQ(chain.substr(8 + 2 + 8 * 12, 4), std::string(4, '\0'));
}

TEST(TiffFirstImageTest, ADirectoryOutsideTheFileIsLeftToTheDecoder)
{
    std::string file = tiff({{256, 4, 1, 1}, {257, 4, 1, 1}});
    const std::string whole = file;
    // The full file is 38 bytes. Size 4 ends before the directory offset, 9 ends inside the entry
    // count, and 33 ends inside the second entry.
    for (const std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{9}, whole.size() - 5}) {
        SCOPED_TRACE(size);
        std::string cut = whole.substr(0, size);
        const std::string before = cut;
        EXPECT_EQ(tiffFirstImage(cut).pieces, std::nullopt);
        EXPECT_EQ(cut, before);
    }
    std::string pointingOut = whole;
    // The file is little-endian, so byte 4 is the low byte of the directory offset: 8 becomes 127,
    // past the end of the 38-byte file.
    pointingOut[4] = '\x7f';
    EXPECT_EQ(tiffFirstImage(pointingOut).pieces, std::nullopt);
}
