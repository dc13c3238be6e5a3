#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace laser::test {

// Hand-made HEIC files: the container and HEVC configuration boxes of a real file, but picture
// data that is no HEVC at all. Enough for everything judged before a picture is decoded.

// An ISO box: 32-bit size, type, body.
std::string isoBox(std::string_view type, const std::string& body);
std::string bigEndian(std::uint32_t value, int count);

// An HEVC configuration box whose sequence parameter set says width × height luma samples,
// followed by further parameter sets of the same size padded to about padding bytes in all
// (a reader of the size goes through them too).
std::string hevcConfiguration(std::uint32_t width, std::uint32_t height, std::size_t padding = 0);

struct HeicItem {
    std::uint32_t id = 0;
    std::string type; // "hvc1", "grid", "Exif", …
    std::vector<std::uint8_t> properties; // indices into the property boxes, from 1
    std::string data; // stored in the media data box
};

struct HeicLayout {
    std::uint32_t primary = 1;
    std::vector<HeicItem> items;
    std::vector<std::string> properties; // whole boxes, in index order
    std::string references; // the reference boxes inside the item reference box, if any
    // The whole body of the location box in place of one written for the items' data.
    std::string locations;
};

std::string heicFile(const HeicLayout& layout);

// One coded picture whose declared size is 64 × 64 and whose own parameter set says
// width × height.
std::string heicCoding(std::uint32_t width, std::uint32_t height);
// A grid of columns × rows coded 64 × 64 tiles that all share one configuration box, padded as
// hevcConfiguration does.
std::string heicGrid(std::uint32_t columns, std::uint32_t rows, std::size_t padding = 0);
// One coded 64 × 64 picture; its location box has fields of no bytes and lists items entries of
// 65,535 extents each: eight bytes of the file for every 65,535 extents.
std::string heicEmptyExtents(std::uint32_t items);

// The one coded 64 × 64 tile of the stored picture tests/data/halves.heic, real HEVC that
// decodes: its whole configuration box and its picture data.
struct CodedTile {
    std::string configuration;
    std::string data;
};
CodedTile storedTile();
// Its configuration box grown to about `bytes` by repeating the parameter sets it holds.
std::string grownConfiguration(const CodedTile& tile, std::size_t bytes);

// Pictures made of that tile, all decodable:
// a grid of columns × rows references to one tile item;
std::string heicGridOfOneTile(const CodedTile& tile, std::uint32_t columns, std::uint32_t rows);
// a grid of `tiles` tile items (32 columns) sharing one configuration box of about
// `configurationBytes`;
std::string heicTilesSharingConfiguration(const CodedTile& tile, std::uint32_t tiles, std::size_t configurationBytes);
// `grids` grids of up to 32 columns, each of `perGrid` references to one tile item, the first
// grid the primary image;
std::string heicManyGrids(const CodedTile& tile, std::uint32_t grids, std::uint32_t perGrid);
// an overlay of the tile on a canvas of width × height whose image size says the same, or
// 64 × 64 when not `declaredAsCanvas`.
std::string heicOverlay(const CodedTile& tile, std::uint32_t width, std::uint32_t height, bool declaredAsCanvas = true);

} // namespace laser::test
