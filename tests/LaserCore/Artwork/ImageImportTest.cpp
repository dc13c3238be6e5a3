#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/PngEssentials.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include "Support/CraftedImages.hpp"
#include "Support/HeifFiles.hpp"
#include "Support/ImageFiles.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>

using laser::Artwork;
using laser::LaserError;
using laser::Layer;
using laser::Operation;
using laser::Raster;
using laser::test::encodedImage;
using laser::test::heicCoding;
using laser::test::heicEmptyExtents;
using laser::test::heicGrid;
using laser::test::TemporaryDirectory;
using laser::test::TestImage;
using laser::test::writeFile;

namespace {

const std::string unreadable = "invalid: Изображение не удалось прочитать";

// The core error an import ends with, as "kind: message", or "imported".
std::string outcome(const std::filesystem::path& path)
{
    try {
        Artwork::image(path);
        return "imported";
    } catch (const LaserError& error) {
        return (error.kind() == LaserError::Kind::limit ? "limit: " : "invalid: ") + error.errorDescription();
    }
}

const std::string limitOutcome = "limit: " + LaserError::limit().errorDescription();

int at(const Raster& raster, int x, int y)
{
    return raster.pixels.bytes().at(static_cast<std::size_t>(y * raster.columns + x));
}

// The light left half and dark right half every format case draws, 32 × 16.
TestImage halves(int bands, bool sixteenBit = false)
{
    const std::uint16_t one = sixteenBit ? 257 : 1;
    TestImage image = TestImage::filled(32, 16, std::vector<std::uint16_t>(static_cast<std::size_t>(bands), 200 * one), sixteenBit);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            image.set(x, y, std::vector<std::uint16_t>(static_cast<std::size_t>(bands), 40 * one));
    return image;
}

// Busy 64 × 64 colour content, so a cut file stops inside the compressed picture data.
TestImage noise()
{
    TestImage image = TestImage::filled(64, 64, {0, 0, 0});
    std::uint32_t state = 1;
    for (std::uint16_t& sample : image.samples) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<std::uint16_t>(state >> 16 & 0xff);
    }
    return image;
}

// A little-endian TIFF whose directory claims width × height 8-bit grey pixels it does not hold.
std::string tiffClaiming(std::uint32_t width, std::uint32_t height)
{
    std::string file = "II*";
    file.push_back('\0');
    const auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<char>(value >> (8 * i) & 0xff));
    };
    put(8, 4);
    const std::uint32_t entries[][3] = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
        {273, 4, 8 + 2 + 9 * 12 + 4}, {277, 3, 1}, {278, 4, height}, {279, 4, width * height},
    };
    put(9, 2);
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(1, 4);
        put(entry[2], 4);
    }
    put(0, 4);
    file.append(64, '\x80');
    return file;
}

// An 8-bit run-length BMP whose header (infoSize 12: the OS/2 kind with 16-bit sides; 40: the
// Windows kind) claims width × height pixels; its runs end at once.
std::string bmpClaiming(std::uint32_t infoSize, std::int32_t width, std::int32_t height)
{
    std::string info;
    const auto put = [&info](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            info.push_back(static_cast<char>(value >> (8 * i) & 0xff));
    };
    const int side = infoSize == 12 ? 2 : 4;
    put(infoSize, 4);
    put(static_cast<std::uint32_t>(width), side);
    put(static_cast<std::uint32_t>(height), side);
    put(1, 2);
    put(8, 2);
    if (infoSize == 40) {
        put(1, 4); // RLE8
        put(2, 4);
        put(2835, 4);
        put(2835, 4);
        put(256, 4);
        put(0, 4);
    }
    for (int i = 0; i < 256; ++i)
        put(static_cast<std::uint32_t>(i * 0x010101), infoSize == 12 ? 3 : 4);
    const std::string runs("\0\1", 2);
    const auto offset = static_cast<std::uint32_t>(14 + info.size());
    std::string file = "BM";
    info.swap(file);
    put(static_cast<std::uint32_t>(offset + runs.size()), 4);
    put(0, 4);
    put(offset, 4);
    info.swap(file);
    return file + info + runs;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (count - 1 - i)) & 0xff);
}

// A real small PNG whose header then claims width × height; its picture data runs out at once.
std::string pngClaiming(const TestImage& image, const std::string& suffix, std::uint32_t width, std::uint32_t height)
{
    std::string file = encodedImage(image, suffix);
    constexpr std::size_t header = 12; // signature, then the IHDR chunk's length
    putBigEndian(file, header + 4, width, 4);
    putBigEndian(file, header + 8, height, 4);
    // A PNG chunk's CRC-32 covers its type and data.
    std::uint32_t crc = 0xffffffff;
    for (std::size_t i = header; i < header + 4 + 13; ++i) {
        crc ^= static_cast<std::uint8_t>(file[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (crc & 1 ? 0xedb88320u : 0);
    }
    putBigEndian(file, header + 4 + 13, ~crc, 4);
    return file;
}

// A real small JPEG whose frame header then claims width × height.
std::string jpegClaiming(const std::string& suffix, std::uint16_t width, std::uint16_t height)
{
    std::string file = encodedImage(halves(3), suffix);
    for (std::size_t at = 2; at + 9 < file.size(); ++at)
        if (file[at] == '\xff' && (file[at + 1] == '\xc0' || file[at + 1] == '\xc2')) {
            putBigEndian(file, at + 5, height, 2);
            putBigEndian(file, at + 7, width, 2);
            return file;
        }
    ADD_FAILURE() << "no frame header in " << suffix;
    return file;
}

// The stored HEIC (a grid of one coded tile) whose image extents boxes then claim
// width × height, for the grid and its tile alike.
std::string heicClaiming(std::uint32_t width, std::uint32_t height)
{
    std::string file = laser::test::readFile(laser::test::dataPath("halves.heic"));
    for (std::size_t at = file.find("ispe"); at != std::string::npos; at = file.find("ispe", at + 4)) {
        putBigEndian(file, at + 8, width, 4);
        putBigEndian(file, at + 12, height, 4);
    }
    return file;
}

} // namespace

TEST(ImageImportTest, LayerNameIsValidUtf8WhateverTheFileName)
{
    TemporaryDirectory folder;
    writeFile(folder / "photo\xFF.png", encodedImage(TestImage::filled(2, 2, {90}), ".png"));
    EXPECT_EQ(Artwork::image(folder / "photo\xFF.png").name, "photo\uFFFD.png");
}

TEST(ImageImportTest, LayerIsNamedAfterTheFileAndFiftyMillimetresOnItsLongerSide)
{
    struct Case {
        const char* name;
        int columns;
        int rows;
        std::int64_t expectedColumns;
        std::int64_t expectedRows;
        double width;
        double height;
    };
    const Case cases[] = {
        {"photo.png", 100, 50, 100, 50, 50, 25},
        {"tall portrait.png", 30, 60, 30, 60, 25, 50},
        {"large.png", 4000, 3000, 2048, 1536, 50, 37.5},
        {"wide.png", 3000, 1000, 2048, 683, 50, 683 * 50.0 / 2048},
        {"dot.png", 1, 1, 1, 1, 50, 50},
    };
    TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, encodedImage(TestImage::filled(c.columns, c.rows, {90}), ".png"));
        const Layer layer = Artwork::image(folder / c.name);
        EXPECT_EQ(layer.name, c.name);
        EXPECT_EQ(layer.width, c.width);
        EXPECT_EQ(layer.height, c.height);
        EXPECT_EQ(layer.operation, Operation::dither);
        EXPECT_EQ(layer.position, (laser::Point{5, 5}));
        EXPECT_TRUE(layer.contours.empty());
        EXPECT_FALSE(layer.mask);
        EXPECT_FALSE(layer.relief);
        ASSERT_TRUE(layer.raster);
        EXPECT_EQ(layer.raster->columns, c.expectedColumns);
        EXPECT_EQ(layer.raster->rows, c.expectedRows);
        EXPECT_EQ(layer.raster->pixels, std::vector<std::uint8_t>(layer.raster->pixels.size(), 90));
        EXPECT_TRUE(layer.raster->valid());
    }
}

TEST(ImageImportTest, EveryFormatIsChosenByItsBytes)
{
    struct Case {
        const char* name;
        TestImage image;
        const char* suffix;
        int tolerance;
    };
    const Case cases[] = {
        {"grey.png", halves(1), ".png", 0},
        {"colour.png", halves(3), ".png", 1},
        {"sixteen-bit.png", halves(3, true), ".png", 1},
        {"sixteen-bit-grey.png", halves(1, true), ".png", 1},
        {"photo.jpg", halves(3), ".jpg[Q=95]", 4},
        {"scan.tif", halves(3), ".tif", 1},
        {"paint.bmp", halves(3), ".bmp", 1},
        {"really a png.jpg", halves(1), ".png", 0},
        {"no extension", halves(1), ".tif", 0},
    };
    TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, encodedImage(c.image, c.suffix));
        const Layer layer = Artwork::image(folder / c.name);
        ASSERT_TRUE(layer.raster);
        EXPECT_EQ(layer.raster->columns, 32);
        EXPECT_EQ(layer.raster->rows, 16);
        EXPECT_NEAR(at(*layer.raster, 4, 8), 200, c.tolerance);
        EXPECT_NEAR(at(*layer.raster, 27, 8), 40, c.tolerance);
        EXPECT_FALSE(layer.mask);
    }
}

TEST(ImageImportTest, HeicDecodes)
{
    // The HEVC encoder leaks at exit, so this picture (halves(3) at quality 95) is stored, not made.
    const Layer layer = Artwork::image(laser::test::dataPath("halves.heic"));
    EXPECT_EQ(layer.name, "halves.heic");
    ASSERT_TRUE(layer.raster);
    EXPECT_EQ(layer.raster->columns, 32);
    EXPECT_EQ(layer.raster->rows, 16);
    EXPECT_NEAR(at(*layer.raster, 4, 8), 200, 6);
    EXPECT_NEAR(at(*layer.raster, 27, 8), 40, 6);
    EXPECT_FALSE(layer.mask);
}

TEST(ImageImportTest, OrientationTagTurnsTheImageUpright)
{
    // A dark square in the stored top-left corner of a light 40 × 20 picture.
    TestImage stored = TestImage::filled(40, 20, {230, 230, 230});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stored.set(x, y, {20, 20, 20});
    struct Case {
        int orientation;
        std::int64_t columns;
        std::int64_t rows;
        int darkX; // where the square's centre (4, 4) shows
        int darkY;
    };
    const Case cases[] = {
        {1, 40, 20, 4, 4},
        {3, 40, 20, 35, 15},
        {6, 20, 40, 15, 4},
        {8, 20, 40, 4, 35},
    };
    TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        writeFile(folder / "phone.jpg", encodedImage(stored, ".jpg[Q=95]", c.orientation));
        const Layer layer = Artwork::image(folder / "phone.jpg");
        ASSERT_TRUE(layer.raster);
        EXPECT_EQ(layer.raster->columns, c.columns);
        EXPECT_EQ(layer.raster->rows, c.rows);
        EXPECT_NEAR(at(*layer.raster, c.darkX, c.darkY), 20, 6);
        const int lightX = static_cast<int>(c.columns) - 1 - c.darkX;
        const int lightY = static_cast<int>(c.rows) - 1 - c.darkY;
        EXPECT_NEAR(at(*layer.raster, lightX, lightY), 230, 6);
        EXPECT_EQ(layer.width, c.columns * 50.0 / 40);
    }
}

TEST(ImageImportTest, AlphaBecomesTheMaskOnlyWhereSomethingIsTransparent)
{
    struct Case {
        const char* name;
        TestImage image;
        const char* suffix;
        int grey; // at (3, 2), composited over white
        std::optional<int> alpha; // at (3, 2); no value: no mask
    };
    const auto with = [](TestImage image, std::vector<std::uint16_t> pixel) {
        image.set(3, 2, pixel);
        return image;
    };
    const TestImage opaque = TestImage::filled(8, 6, {100, 100, 100, 255});
    const Case cases[] = {
        {"opaque alpha", opaque, ".png", 100, std::nullopt},
        {"no alpha", TestImage::filled(8, 6, {100, 100, 100}), ".png", 100, std::nullopt},
        {"one transparent pixel", with(opaque, {0, 0, 0, 0}), ".png", 255, 0},
        {"half-transparent black", with(opaque, {0, 0, 0, 128}), ".png", 127, 128},
        {"grey and alpha", with(TestImage::filled(8, 6, {100, 255}), {0, 0}), ".png", 255, 0},
        {"sixteen-bit half alpha", with(TestImage::filled(8, 6, {25700, 65535}, true), {0, 32896}), ".png", 127, 128},
        {"palette", with(opaque, {0, 0, 0, 0}), ".png[palette]", 255, 0},
        {"tiff", with(opaque, {0, 0, 0, 0}), ".tif", 255, 0},
    };
    TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / "image", encodedImage(c.image, c.suffix));
        const Layer layer = Artwork::image(folder / "image");
        ASSERT_TRUE(layer.raster);
        EXPECT_NEAR(at(*layer.raster, 3, 2), c.grey, 2);
        EXPECT_NEAR(at(*layer.raster, 0, 0), 100, 1);
        ASSERT_EQ(layer.mask.has_value(), c.alpha.has_value());
        if (!c.alpha)
            continue;
        EXPECT_EQ(layer.mask->columns, 8);
        EXPECT_EQ(layer.mask->rows, 6);
        EXPECT_NEAR(at(*layer.mask, 3, 2), *c.alpha, 1);
        EXPECT_EQ(at(*layer.mask, 0, 0), 255);
    }
}

TEST(ImageImportTest, FilesThatAreNoSupportedImageAreRefused)
{
    const std::string jpeg = encodedImage(noise(), ".jpg");
    const std::string progressive = encodedImage(noise(), ".jpg[interlace]");
    const std::string png = encodedImage(noise(), ".png");
    const std::string tiff = encodedImage(noise(), ".tif");
    const std::string bmp = encodedImage(noise(), ".bmp");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"notes.png", "Это не картинка.\n"},
        {"empty.png", ""},
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"cut near the end.jpg", jpeg.substr(0, jpeg.size() * 9 / 10)},
        {"cut progressive.jpg", progressive.substr(0, progressive.size() * 9 / 10)},
        {"cut.png", png.substr(0, png.size() / 2)},
        {"cut.tif", tiff.substr(0, tiff.size() / 2)},
        {"cut.bmp", bmp.substr(0, bmp.size() / 2)},
        {"animation.gif", encodedImage(halves(3), ".gif")},
        {"drawing.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)"},
        {"drawing.png", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)"},
        {"signature only.bmp", "BM"},
        {"portable.pgm", "P5\n2 2\n255\n\x10\x20\x30\x40"},
        {"empty extents.heic", heicEmptyExtents(1000)},
    };
    TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, c.bytes);
        EXPECT_EQ(outcome(folder / c.name), unreadable);
    }
}

TEST(ImageImportTest, AvifIsRefusedThoughItsContainerIsHeif)
{
    std::string avif;
    try {
        avif = encodedImage(halves(3), ".avif");
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no AVIF encoder: " << error.what();
    }
    TemporaryDirectory folder;
    writeFile(folder / "photo.heic", avif);
    EXPECT_EQ(outcome(folder / "photo.heic"), unreadable);
}

TEST(ImageImportTest, SizeLimitsComeBeforeDecoding)
{
    TemporaryDirectory folder;
    const auto sparse = [&folder](const char* name, std::int64_t size) {
        writeFile(folder / name, "");
        std::filesystem::resize_file(folder / name, static_cast<std::uintmax_t>(size));
        return folder / name;
    };
    EXPECT_EQ(outcome(sparse("over.png", Artwork::maxImageBytes + 1)), limitOutcome);
    EXPECT_EQ(outcome(sparse("at the cap.png", Artwork::maxImageBytes)), unreadable);

    // Small files whose headers claim large pictures: each format is held to what its decoder
    // holds, judged before any pixel is decoded. A claim within the caps reaches the decoder
    // (which then fails for want of pixel data or makes something of what there is). Byte
    // counts are width × height × bands × sample bytes.
    static_assert(Artwork::maxImagePixels == 16384 * 16384);
    static_assert(Artwork::maxStreamedImageBytes == 16384 * 16384);
    static_assert(Artwork::maxWholeImageBytes == 15000 * 10000);
    const TestImage rgba16 = TestImage::filled(4, 4, {1, 2, 3, 4}, true);
    const TestImage grey = TestImage::filled(4, 4, {9});
    struct Claim {
        const char* name;
        std::string bytes;
        bool refused;
    };
    const Claim claims[] = {
        // One JPEG scan shrinks while it decodes: only the pixel count is capped.
        {"baseline at the pixel cap.jpg", jpegClaiming(".jpg", 16384, 16384), false},
        {"baseline one row over.jpg", jpegClaiming(".jpg", 16384, 16385), true},
        // Several scans keep every coefficient until the last one.
        {"progressive over.jpg", jpegClaiming(".jpg[interlace]", 7072, 7072), true},
        // PNG rows are shrunk as they come; an interlaced PNG is read whole.
        {"grey at the streamed cap.png", pngClaiming(grey, ".png", 16384, 16384), false},
        {"16-bit RGBA at the streamed cap.png", pngClaiming(rgba16, ".png", 8192, 4096), false},
        {"16-bit RGBA one row over.png", pngClaiming(rgba16, ".png", 8192, 4097), true},
        {"interlaced at the whole cap.png", pngClaiming(grey, ".png[interlace]", 15000, 10000), false},
        {"interlaced one row over.png", pngClaiming(grey, ".png[interlace]", 15000, 10001), true},
        // A TIFF strip or tile may hold the whole picture.
        {"tiff at the whole cap.tif", tiffClaiming(15000, 10000), false},
        {"tiff one row over.tif", tiffClaiming(15000, 10001), true},
        // HEIC is always decoded whole: 7072 × 7072 RGB is just over.
        {"heic over.heic", heicClaiming(7072, 7072), true},
        {"heic far over.heic", heicClaiming(16384, 16384), true},
        // The declared 64 × 64 is not what the decoder goes by: the coded picture's own size is.
        {"heic coded within.heic", heicCoding(8192, 8192), false},
        {"heic coded larger than declared.heic", heicCoding(8192, 9766), true},
        // Structures that make the parse itself slow are refused before it: more tiles than a
        // photograph's grid, or one large configuration box shared by a few hundred tiles.
        {"heic grid over the tile bound.heic", heicGrid(33, 32), true},
        {"heic tiles sharing a large configuration.heic", heicGrid(16, 16, 17'000), true},
        // Each picture starts a decoder of its own, however small.
        {"heic grid at the picture bound.heic", heicGrid(32, 10), false},
        {"heic grid over the picture bound.heic", heicGrid(33, 10), true},
        // ImageMagick would decode a BMP whole before libvips saw its size, and holds 8 bytes a
        // pixel whatever the depth: the BMP's own header is judged, 18,750,000 pixels at most.
        {"one row too many.bmp", bmpClaiming(40, 5000, 3751), true},
        {"top-down.bmp", bmpClaiming(40, 5000, -3751), true},
        {"the run-length attack.bmp", bmpClaiming(40, 7000, 7000), true},
        {"os2.bmp", bmpClaiming(12, 65535, 65535), true},
        {"both sides the most negative.bmp", bmpClaiming(40, INT_MIN, INT_MIN), true},
    };
    for (const Claim& claim : claims) {
        SCOPED_TRACE(claim.name);
        writeFile(folder / claim.name, claim.bytes);
        EXPECT_EQ(outcome(folder / claim.name) == limitOutcome, claim.refused);
    }
}

TEST(ImageImportTest, StructuresNoRealFileHasAreRefusedBeforeDecoding)
{
    static_assert(Artwork::maxHeicPictures == 320);
    const laser::test::CodedTile tile = laser::test::storedTile();
    const std::string png = encodedImage(halves(1), ".png");
    const auto withEmptyChunks = [&png](std::size_t count) {
        std::string chunks;
        for (std::size_t chunk = 0; chunk < count; ++chunk)
            chunks += laser::test::pngChunk("prIv", "");
        return laser::test::withChunksAfterHeader(png, chunks);
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    const Case cases[] = {
        {"many chunks.png", withEmptyChunks(laser::PngEssentials::maxChunks / 2), false},
        {"chunks over the bound.png", withEmptyChunks(laser::PngEssentials::maxChunks), true},
        {"one-row strips at the bound.tif", laser::test::tiffInOneRowStrips(65'536), false},
        {"one-row strips over the bound.tif", laser::test::tiffInOneRowStrips(65'537), true},
        {"grids of more references than a photograph.heic", laser::test::heicManyGrids(tile, 2047, 1024), true},
        {"a grid of one tile a thousand times.heic", laser::test::heicGridOfOneTile(tile, 32, 32), true},
        {"a thousand tiles.heic", laser::test::heicTilesSharingConfiguration(tile, 1024, 4000), true},
        // The canvas is allocated before the tile is decoded into it.
        {"overlay on a huge canvas.heic", laser::test::heicOverlay(tile, 8000, 8000), true},
        {"overlay on a small canvas.heic", laser::test::heicOverlay(tile, 64, 64), false},
    };
    TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, c.bytes);
        EXPECT_EQ(outcome(folder / c.name), c.refused ? limitOutcome : "imported");
    }
    // A canvas larger than the image it declares is refused before it is filled.
    writeFile(folder / "undeclared canvas.heic", laser::test::heicOverlay(tile, 8000, 8000, false));
    EXPECT_EQ(outcome(folder / "undeclared canvas.heic"), unreadable);
}

TEST(ImageImportTest, OnlyTheFirstPictureAndItsPixelsAreDecoded)
{
    TemporaryDirectory folder;
    // That compressed text is left out unread, the pixels those of the plain file, is seen
    // through the helper whose limits make it visible (ImageDecoderTest).

    // The orientation comes from the Exif chunk: Exif of one directory with one entry, the
    // orientation 6 (a quarter turn).
    const std::string exif("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    writeFile(folder / "turned.png",
        laser::test::withChunksAfterHeader(encodedImage(TestImage::filled(40, 20, {230}), ".png"), laser::test::pngChunk("eXIf", exif)));
    const Layer turned = Artwork::image(folder / "turned.png");
    ASSERT_TRUE(turned.raster);
    EXPECT_EQ(turned.raster->columns, 20);

    // The first of a chain of 1 × 1 pictures.
    writeFile(folder / "chain.tif", laser::test::tiffChain(1000, 200));
    const Layer chain = Artwork::image(folder / "chain.tif");
    ASSERT_TRUE(chain.raster);
    EXPECT_EQ(chain.raster->pixels, std::vector<std::uint8_t>{200});
}

TEST(ImageImportTest, StoppedImportIsCancelled)
{
    TemporaryDirectory folder;
    writeFile(folder / "photo.png", encodedImage(halves(1), ".png"));
    std::stop_source stop;
    EXPECT_TRUE(Artwork::image(folder / "photo.png", stop.get_token()).raster);
    stop.request_stop();
    EXPECT_THROW(Artwork::image(folder / "photo.png", stop.get_token()), laser::Cancelled);
}

TEST(ImageImportTest, OnlyRegularFilesAreRead)
{
    TemporaryDirectory folder;
    std::filesystem::create_directory(folder / "folder.png");
    EXPECT_EQ(outcome(folder / "folder.png"), "invalid: Выберите обычный файл");

    // Nobody writes to this pipe: an import that waited for a writer would hang here.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(outcome(folder / "pipe.png"), "invalid: Выберите обычный файл");

    writeFile(folder / "target.png", encodedImage(halves(1), ".png"));
    std::filesystem::create_symlink(folder / "target.png", folder / "link.png");
    EXPECT_EQ(Artwork::image(folder / "link.png").name, "link.png");

    try {
        Artwork::image(folder / "missing.png");
        ADD_FAILURE() << "a missing file was imported";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}
