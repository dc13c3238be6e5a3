#include "LaserCore/Artwork/PngEssentials.hpp"

#include "Support/CraftedImages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using laser::PngEssentials;
using laser::pngEssentials;
using laser::test::pngChunk;

using namespace std::string_literals;

namespace {

const std::string signature("\x89PNG\r\n\x1a\n", 8);
const std::string header = pngChunk("IHDR", "\0\0\0\1\0\0\0\1\x08\0\0\0\0"s);
const std::string pixels = pngChunk("IDAT", "data");
const std::string end = pngChunk("IEND", "");

// The chunk types of a PNG file, in order.
std::vector<std::string> types(const std::string& file)
{
    std::vector<std::string> result;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = static_cast<std::uint8_t>(file[at]) << 24 | static_cast<std::uint8_t>(file[at + 1]) << 16
            | static_cast<std::uint8_t>(file[at + 2]) << 8 | static_cast<std::uint8_t>(file[at + 3]);
        result.push_back(file.substr(at + 4, 4));
        at += 12 + length;
    }
    return result;
}

} // namespace

TEST(PngEssentialsTest, KeepsOnlyWhatDecidesThePixels)
{
    const std::string exif = pngChunk("eXIf", "MM\0*"s);
    const std::string file = signature + header + pngChunk("iCCP", "profile\0\0"s + laser::test::zeroStream(1 << 20))
        + pngChunk("gAMA", "\0\0\xb1\x8f"s) + pngChunk("PLTE", "abc") + pngChunk("tRNS", "a") + exif
        + pngChunk("eXIf", "second") + pngChunk("tEXt", "Comment\0text"s)
        + pngChunk("zTXt", "Comment\0\0"s + laser::test::zeroStream(1 << 20)) + pixels + pixels
        + pngChunk("iTXt", "XML:com.adobe.xmp") + pngChunk("prIv", "") + end + "after the end";
    const PngEssentials essentials = pngEssentials(file);
    EXPECT_FALSE(essentials.excessive);
    EXPECT_EQ(essentials.file,
        signature + header + pngChunk("PLTE", "abc") + pngChunk("tRNS", "a") + exif + pixels + pixels + end);

    // Exif larger than a camera writes is left out.
    const std::string largeExif = pngChunk("eXIf", std::string(PngEssentials::maxExifBytes + 1, 'e'));
    EXPECT_EQ(types(pngEssentials(signature + header + largeExif + pixels + end).file),
        (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(PngEssentialsTest, AFileCutShortIsLeftForTheDecoderToRefuse)
{
    const std::string cut = signature + header + pngChunk("tEXt", "a") + pixels.substr(0, 10);
    EXPECT_EQ(pngEssentials(cut).file, signature + header + pixels.substr(0, 10));
    EXPECT_EQ(pngEssentials(signature.substr(0, 5)).file, signature.substr(0, 5));
}

TEST(PngEssentialsTest, MoreChunksThanARealFileHasAreExcessive)
{
    static_assert(PngEssentials::maxChunks == 65'536);
    const std::string empty = pngChunk("prIv", "");
    std::string atTheBound = signature + header;
    for (std::size_t chunk = 0; chunk < PngEssentials::maxChunks - 3; ++chunk)
        atTheBound += empty;
    EXPECT_FALSE(pngEssentials(atTheBound + pixels + end).excessive);
    EXPECT_TRUE(pngEssentials(atTheBound + empty + pixels + end).excessive);
}
