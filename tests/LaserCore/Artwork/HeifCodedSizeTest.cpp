#include "LaserCore/Artwork/HeifCodedSize.hpp"

#include "Support/HeifFiles.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using laser::HeifCodedSize;
using laser::heifCodedSize;

namespace {

namespace files = laser::test;

constexpr std::int64_t tileSamples = 64 * 64;

// One coded 64 × 64 picture as the primary image, then items more items of another kind and
// properties more properties of its own size.
std::string pictureWith(std::uint32_t items, std::uint32_t properties)
{
    files::HeicLayout layout;
    layout.items = {{1, "hvc1", {1}, "picture"}};
    for (std::uint32_t item = 0; item < items; ++item)
        layout.items.push_back({item + 2, "mime", {}, ""});
    layout.properties = {files::hevcConfiguration(64, 64)};
    for (std::uint32_t property = 0; property < properties; ++property)
        layout.properties.push_back(files::isoBox("ispe", std::string(4, '\0') + files::bigEndian(64, 4) + files::bigEndian(64, 4)));
    return files::heicFile(layout);
}

} // namespace

TEST(HeifCodedSizeTest, WorkStaysProportionalToTheFileSize)
{
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::int64_t> samples;
    };
    const Case cases[] = {
        {"one picture", files::heicCoding(8192, 8192), std::int64_t{8192} * 8192},
        // Each tile would otherwise go through the configuration box they all share.
        {"tiles sharing a large configuration", files::heicGrid(8, 8, 16'000), 64 * tileSamples},
        {"grid at the tile bound", files::heicGrid(32, 32), 1024 * tileSamples},
        // 65,535 extents an entry would otherwise be walked for eight bytes each.
        {"location entries of empty extents", files::heicEmptyExtents(1000), tileSamples},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeifCodedSize coded = heifCodedSize(c.file);
        EXPECT_EQ(coded.samples, c.samples);
        EXPECT_FALSE(coded.excessive);
        EXPECT_GT(coded.visited, 0);
        EXPECT_LE(coded.visited, 2 * static_cast<std::int64_t>(c.file.size()));
    }
}

TEST(HeifCodedSizeTest, StructuresNoPhotographHasAreExcessive)
{
    static_assert(HeifCodedSize::maxItems == 2048);
    static_assert(HeifCodedSize::maxReferences == 1024);
    static_assert(HeifCodedSize::maxProperties == 1024);
    static_assert(HeifCodedSize::maxAssociatedPropertyBytes == 4 << 20);
    static_assert(HeifCodedSize::maxReferencesInAll == 4096);
    const files::CodedTile tile = files::storedTile();
    struct Case {
        const char* name;
        std::string file;
        bool excessive;
    };
    const Case cases[] = {
        {"items at the bound", pictureWith(2047, 0), false},
        {"one item over", pictureWith(2048, 0), true},
        {"properties at the bound", pictureWith(0, 1023), false},
        {"one property over", pictureWith(0, 1024), true},
        {"tiles at the bound", files::heicGrid(32, 32), false},
        {"tiles over", files::heicGrid(33, 32), true},
        // 256 tiles × their shared configuration box and extents box.
        {"shared configuration within", files::heicGrid(16, 16, 15'000), false},
        {"shared configuration over", files::heicGrid(16, 16, 17'000), true},
        // Each grid within the bound of one item's references, not all of them together.
        {"references in all at the bound", files::heicManyGrids(tile, 4, 1024), false},
        {"references in all over", files::heicManyGrids(tile, 5, 1024), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeifCodedSize coded = heifCodedSize(c.file);
        EXPECT_EQ(coded.excessive, c.excessive);
        EXPECT_EQ(coded.samples.has_value(), !c.excessive);
    }
}

TEST(HeifCodedSizeTest, CountsThePicturesDecodedAndTheLargestCanvas)
{
    const files::CodedTile tile = files::storedTile();
    struct Case {
        const char* name;
        std::string file;
        std::int64_t samples;
        std::int64_t pictures;
        std::int64_t canvas;
    };
    const Case cases[] = {
        {"one picture", files::heicCoding(8192, 8192), std::int64_t{8192} * 8192, 1, 0},
        {"grid of tiles", files::heicGrid(8, 4), 32 * tileSamples, 32, 512 * 256},
        // Every reference to the one tile is decoded again.
        {"grid of one tile", files::heicGridOfOneTile(tile, 32, 32), 1024 * tileSamples, 1024, 2048 * 2048},
        {"overlay", files::heicOverlay(tile, 8000, 8000), tileSamples + 8000 * 8000, 1, 8000 * 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeifCodedSize coded = heifCodedSize(c.file);
        EXPECT_EQ(coded.samples, c.samples);
        EXPECT_EQ(coded.pictures, c.pictures);
        EXPECT_EQ(coded.canvas, c.canvas);
    }
    // A canvas whose image says another size would be filled before the decoder noticed.
    EXPECT_EQ(heifCodedSize(files::heicOverlay(tile, 8000, 8000, false)).samples, std::nullopt);
}
