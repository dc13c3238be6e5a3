/*
 * Builds HEIC test files in memory from ISO media boxes and also takes apart one stored HEIC to
 * reuse its coded tile. isoBox and bigEndian are the byte primitives; parameterSet and
 * hevcConfiguration produce an HEVC configuration box whose picture size and length can be chosen.
 * Each public builder fills a HeicLayout (items, property boxes in index order, optional
 * references or item locations), and heicFile turns that layout into ftyp, meta and mdat.
 * storedTile reads halves.heic through readBigEndian, boxesIn and bodyOf. The builders that take a
 * CodedTile then rearrange its configuration and data into grids, shared configurations and
 * overlays.
 */
#include "Support/HeifFiles.hpp"
#include "Support/TestData.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace laser::test {

namespace {

// Goes at the start of every full box body built here: meta, hdlr, pitm, iinf, iref, ipma, iloc
// and ispe.
const std::string fullBoxHeader(4, '\0'); // version 0, no flags

// A sequence parameter set NAL unit; the fields after the picture size are left out, as nothing
// reads them before the size is judged. Padding follows the stop bit.
std::string parameterSet(std::uint32_t width, std::uint32_t height, std::size_t padding)
{
    // Fields are collected one bit each, most significant first, and packed into bytes only at the
    // end, because exp-Golomb fields do not line up with byte boundaries.
    std::vector<bool> bits;
    const auto put = [&bits](std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits.push_back((value >> i & 1) != 0);
    };
    // Unsigned exp-Golomb code: as many zero bits as value + 1 has bits after its top bit, then
    // value + 1 itself. For 3, value + 1 is 4 (100), so length is 2 and the code is 00100; 0
    // becomes the single bit 1.
    const auto golomb = [&put](std::uint64_t value) {
        int length = 0;
        while ((value + 1) >> (length + 1) != 0)
            ++length;
        put(0, length);
        put(value + 1, length + 1);
    };
    put(0, 4); // video parameter set 0
    put(0, 3); // one sub-layer
    put(1, 1);
    put(0x01, 8); // main profile
    put(0x60000000, 32);
    put(0x900000000000, 48);
    put(90, 8); // level 3
    golomb(0); // sequence parameter set 0
    golomb(1); // 4:2:0
    golomb(width);
    golomb(height);
    put(1, 1); // stop bit
    // After the stop bit, zero bits pad the stream to a whole byte.
    while (bits.size() % 8 != 0)
        bits.push_back(false);
    std::string nal = "\x42\x01"; // type 33
    int zeros = 0;
    for (std::size_t at = 0; at < bits.size(); at += 8) {
        std::uint8_t byte = 0;
        for (std::size_t i = 0; i < 8; ++i)
            byte = static_cast<std::uint8_t>(byte << 1 | (bits[at + i] ? 1 : 0));
        // Emulation prevention: after two zero bytes, any byte of 3 or less gets a 0x03 written
        // before it, so the payload never looks like a start code. The count restarts after the
        // inserted byte.
        if (zeros >= 2 && byte <= 3) {
            nal.push_back('\x03');
            zeros = 0;
        }
        nal.push_back(static_cast<char>(byte));
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    // The padding is appended after escaping, so it only lengthens the unit. Its 0x55 bytes are
    // non-zero and would need no escape anyway.
    return nal.append(padding, '\x55');
}

std::string spatialExtents(std::uint32_t width, std::uint32_t height)
{
    return isoBox("ispe", fullBoxHeader + bigEndian(width, 4) + bigEndian(height, 4));
}

} // namespace

std::string isoBox(std::string_view type, const std::string& body)
{
    // The 32-bit size counts the 8-byte size and type header. An 8-byte body gives a 16-byte box.
    return bigEndian(static_cast<std::uint32_t>(8 + body.size()), 4).append(type).append(body);
}

std::string bigEndian(std::uint32_t value, int count)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    for (int i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (count - 1 - i)) & 0xff);
    return bytes;
}

std::string hevcConfiguration(std::uint32_t width, std::uint32_t height, std::size_t padding)
{
    // A NAL unit's length is a 16-bit field.
    constexpr std::size_t unitPadding = 60'000;
    // The first unit carries no padding. Any padding is spread over further copies of the same
    // parameter set.
    std::vector<std::string> units{parameterSet(width, height, 0)};
    // Each extra unit takes at most 60000 bytes of padding, so a length still fits its 16-bit
    // field. A padding of 130000 adds units padded 60000, 60000 and 10000, four units in all.
    for (std::size_t left = padding; left > 0; left -= std::min(left, unitPadding))
        units.push_back(parameterSet(width, height, std::min(left, unitPadding)));
    std::string body(
        "\x01\x01\x60\x00\x00\x00\x90\x00\x00\x00\x00\x00\x5a\xf0\x00\xfc\xfd\xf8\xf8\x00\x00\x0f", 22);
    // One array, its type byte, then its count of units in 16 bits. The 22 bytes above are copied
    // as they stand.
    body += "\x01\xa1" + bigEndian(static_cast<std::uint32_t>(units.size()), 2);
    for (const std::string& unit : units)
        body += bigEndian(static_cast<std::uint32_t>(unit.size()), 2) + unit;
    return isoBox("hvcC", body);
}

std::string heicFile(const HeicLayout& layout)
{
    std::string itemInfo;
    std::string associations;
    for (const HeicItem& item : layout.items) {
        // Item info version 2: item id, a zero protection index, the four-character item type,
        // then an empty name ended by its NUL.
        itemInfo += isoBox("infe", std::string("\x02\x00\x00\x00", 4) + bigEndian(item.id, 2) + bigEndian(0, 2) + item.type + '\0');
        // Each association entry is the item id, a one-byte count, then one byte per property. The
        // property index is 1-based in the order of layout.properties, with the top bit set.
        associations += bigEndian(item.id, 2) + static_cast<char>(item.properties.size());
        for (std::uint8_t index : item.properties)
            associations += static_cast<char>(0x80 | index); // essential
    }
    std::string properties;
    for (const std::string& property : layout.properties)
        properties += property;
    // Builds meta for a given position of the item data. A layout that brings its own locations
    // keeps them verbatim, and dataAt is then unused.
    const auto meta = [&](std::uint32_t dataAt) {
        std::string locations = layout.locations;
        if (locations.empty()) {
            // 32-bit offsets and lengths, no base offset, one extent an item.
            locations = fullBoxHeader + "\x44" + '\0' + bigEndian(static_cast<std::uint32_t>(layout.items.size()), 2);
            for (const HeicItem& item : layout.items) {
                locations += bigEndian(item.id, 2) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(dataAt, 4)
                    + bigEndian(static_cast<std::uint32_t>(item.data.size()), 4);
                // Items' data is laid end to end in mdat in item order, so each offset moves past
                // the previous item. This changes only the lambda's own copy of dataAt.
                dataAt += static_cast<std::uint32_t>(item.data.size());
            }
        }
        // The handler body is a zero pre-defined field, the handler type "pict", twelve reserved
        // zero bytes and an empty NUL-ended name.
        return isoBox("meta",
            fullBoxHeader + isoBox("hdlr", fullBoxHeader + bigEndian(0, 4) + "pict" + std::string(13, '\0'))
                + isoBox("pitm", fullBoxHeader + bigEndian(layout.primary, 2))
                + isoBox("iinf", fullBoxHeader + bigEndian(static_cast<std::uint32_t>(layout.items.size()), 2) + itemInfo)
                + (layout.references.empty() ? "" : isoBox("iref", fullBoxHeader + layout.references))
                + isoBox("iprp",
                    isoBox("ipco", properties)
                        + isoBox("ipma", fullBoxHeader + bigEndian(static_cast<std::uint32_t>(layout.items.size()), 4) + associations))
                + isoBox("iloc", locations));
    };
    std::string data;
    for (const HeicItem& item : layout.items)
        data += item.data;
    // Major brand, minor version 0, then two compatible brands: a 16-byte body and a 24-byte box.
    const std::string type = isoBox("ftyp", std::string("heic") + bigEndian(0, 4) + "mif1heic");
    // The meta size does not depend on the offsets written into it, because every field has a
    // fixed width. A first build at offset 0 therefore measures it, and the 8 bytes are the mdat
    // header. The result is 24 + meta size + 8.
    const auto dataAt = static_cast<std::uint32_t>(type.size() + meta(0).size() + 8);
    return type + meta(dataAt) + isoBox("mdat", data);
}

namespace {

const std::string picture("\x00\x00\x00\x04\x26\x01\xaf\x00", 8);

} // namespace

std::string heicCoding(std::uint32_t width, std::uint32_t height)
{
    HeicLayout layout;
    // The hvc1 item links property 1, whose parameter set carries width × height, and property 2,
    // which declares 64 × 64. A test can therefore make the coded size differ from the declared
    // one.
    layout.items = {{1, "hvc1", {1, 2}, picture}};
    layout.properties = {hevcConfiguration(width, height), spatialExtents(64, 64)};
    return heicFile(layout);
}

std::string heicGrid(std::uint32_t columns, std::uint32_t rows, std::size_t padding)
{
    HeicLayout layout;
    // Version 0, 16-bit sizes, rows and columns less one, canvas width and height.
    const std::string descriptor = std::string(2, '\0') + static_cast<char>(rows - 1) + static_cast<char>(columns - 1)
        + bigEndian(64 * columns, 2) + bigEndian(64 * rows, 2);
    layout.items.push_back({1, "grid", {3}, descriptor});
    std::string tiles;
    for (std::uint32_t tile = 0; tile < columns * rows; ++tile) {
        // Tile items take ids 2 upwards and each links the shared configuration and the 64 × 64
        // extents. The grid item links only property 3, the canvas extents.
        layout.items.push_back({tile + 2, "hvc1", {1, 2}, picture});
        tiles += bigEndian(tile + 2, 2);
    }
    layout.properties = {hevcConfiguration(64, 64, padding), spatialExtents(64, 64),
        spatialExtents(64 * columns, 64 * rows)};
    layout.references = isoBox("dimg", bigEndian(1, 2) + bigEndian(columns * rows, 2) + tiles);
    return heicFile(layout);
}

std::string heicEmptyExtents(std::uint32_t items)
{
    HeicLayout layout;
    layout.items = {{1, "hvc1", {1, 2}, picture}};
    layout.properties = {hevcConfiguration(64, 64), spatialExtents(64, 64)};
    // Version 1: item id, construction method, data reference, extent count; every other field
    // takes no bytes.
    layout.locations = std::string("\x01\x00\x00\x00", 4) + std::string(2, '\0') + bigEndian(items, 2);
    // Every listed item claims 0xffff extents. With all field sizes zero, no extent adds any
    // bytes.
    for (std::uint32_t item = 1; item <= items; ++item)
        layout.locations += bigEndian(item, 2) + bigEndian(0, 2) + bigEndian(0, 2) + bigEndian(0xffff, 2);
    return heicFile(layout);
}

namespace {

std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t count)
{
    // The bound is checked as count against the bytes left after at, so a large at cannot wrap the
    // sum. A count of 0 reads nothing and gives 0.
    if (at > bytes.size() || count > bytes.size() - at)
        throw std::runtime_error("stored HEIC cut short");
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The boxes laid end to end in data, as type and whole box.
std::vector<std::pair<std::string_view, std::string_view>> boxesIn(std::string_view data)
{
    std::vector<std::pair<std::string_view, std::string_view>> result;
    for (std::size_t at = 0; at + 8 <= data.size();) {
        const auto size = static_cast<std::size_t>(readBigEndian(data, at, 4));
        // The scan stops at a size below 8 or past the end. A box with size 0 or a 64-bit size
        // therefore ends the list.
        if (size < 8 || size > data.size() - at)
            break;
        result.emplace_back(data.substr(at + 4, 4), data.substr(at, size));
        at += size;
    }
    return result;
}

std::string_view bodyOf(std::string_view data, std::string_view type, std::size_t skip = 0)
{
    // The first box of that type wins. The view points into data, and skip drops a full box
    // header.
    for (const auto& [found, box] : boxesIn(data))
        if (found == type)
            return box.substr(8 + skip);
    throw std::runtime_error("no " + std::string(type) + " box in the stored HEIC");
}

// A grid descriptor: version 0, 16-bit sizes, rows and columns less one, canvas size.
std::string gridDescriptor(std::uint32_t columns, std::uint32_t rows)
{
    return std::string(2, '\0') + static_cast<char>(rows - 1) + static_cast<char>(columns - 1)
        + bigEndian(64 * columns, 2) + bigEndian(64 * rows, 2);
}

std::string references(std::uint32_t from, std::uint32_t count, std::uint32_t first, std::uint32_t step)
{
    std::string to;
    // With step 0 every reference names the same item; with step 1 they name consecutive ids.
    for (std::uint32_t i = 0; i < count; ++i)
        to += bigEndian(first + i * step, 2);
    return isoBox("dimg", bigEndian(from, 2) + bigEndian(count, 2) + to);
}

} // namespace

CodedTile storedTile()
{
    const std::string file = readFile(dataPath("halves.heic"));
    // Skipping 4 passes meta's version and flags, so its child boxes can be scanned.
    const std::string_view meta = bodyOf(file, "meta", 4);
    CodedTile tile;
    for (const auto& [type, box] : boxesIn(bodyOf(bodyOf(meta, "iprp"), "ipco")))
        if (type == "hvcC") {
            // The whole box, header included, is kept so it can be placed as a property as it
            // stands.
            tile.configuration = std::string(box);
            break;
        }
    // The tile is item 1; its one extent lies in the file.
    const std::string_view iloc = bodyOf(meta, "iloc");
    const std::uint64_t version = readBigEndian(iloc, 0, 1);
    const std::uint64_t sizes = readBigEndian(iloc, 4, 2);
    // Four-bit fields: offset, length and base-offset sizes. The low nibble is the index size only
    // from version 1 on. 0x4400 means 4-byte offsets and lengths with no base and no index.
    const std::size_t offsetSize = sizes >> 12 & 15;
    const std::size_t lengthSize = sizes >> 8 & 15;
    const std::size_t baseSize = sizes >> 4 & 15;
    const std::size_t indexSize = version >= 1 ? (sizes & 15) : 0;
    const std::uint64_t items = readBigEndian(iloc, 6, 2);
    std::size_t at = 8;
    for (std::uint64_t item = 0; item < items; ++item) {
        const std::uint64_t id = readBigEndian(iloc, at, 2);
        // Skips the item id, the construction method (present from version 1 on) and the data
        // reference index.
        at += 2 + (version >= 1 ? 2 : 0) + 2;
        const std::uint64_t base = readBigEndian(iloc, at, baseSize);
        at += baseSize;
        const std::uint64_t extents = readBigEndian(iloc, at, 2);
        at += 2;
        for (std::uint64_t extent = 0; extent < extents; ++extent) {
            at += indexSize;
            // Offsets are taken as positions in the file itself. All extents of item 1 are joined
            // in order.
            const std::uint64_t offset = base + readBigEndian(iloc, at, offsetSize);
            const std::uint64_t length = readBigEndian(iloc, at + offsetSize, lengthSize);
            at += offsetSize + lengthSize;
            if (id == 1)
                tile.data += file.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        }
    }
    if (tile.configuration.empty() || tile.data.empty())
        throw std::runtime_error("no coded tile in the stored HEIC");
    return tile;
}

std::string grownConfiguration(const CodedTile& tile, std::size_t bytes)
{
    // After the box header: 22 fixed bytes, the count of arrays, then each array: its NAL unit
    // type, its count of units, and each unit with a 16-bit length.
    const std::string_view body = std::string_view(tile.configuration).substr(8);
    std::vector<std::pair<char, std::vector<std::string_view>>> arrays;
    // 23 is past the 22 fixed bytes and the one-byte count of arrays.
    std::size_t at = 23;
    std::size_t unitBytes = 0;
    for (std::uint64_t array = 0; array < readBigEndian(body, 22, 1); ++array) {
        arrays.emplace_back(body[at], std::vector<std::string_view>());
        const std::uint64_t units = readBigEndian(body, at + 1, 2);
        at += 3;
        for (std::uint64_t unit = 0; unit < units; ++unit) {
            const auto length = static_cast<std::size_t>(readBigEndian(body, at, 2));
            arrays.back().second.push_back(body.substr(at + 2, length));
            unitBytes += 2 + length;
            at += 2 + length;
        }
    }
    // Every unit is repeated enough times to reach about the requested size, and at least once.
    // With 100 unit bytes and a request of 1000, each array holds ten copies.
    const std::size_t copies = std::max<std::size_t>(1, bytes / std::max<std::size_t>(unitBytes, 1));
    // The fixed bytes and the array count are kept; only the unit counts and units grow.
    std::string grown(body.substr(0, 23));
    for (const auto& [type, units] : arrays) {
        grown += type + bigEndian(static_cast<std::uint32_t>(units.size() * copies), 2);
        for (std::size_t copy = 0; copy < copies; ++copy)
            for (std::string_view unit : units)
                grown += bigEndian(static_cast<std::uint32_t>(unit.size()), 2) + std::string(unit);
    }
    return isoBox("hvcC", grown);
}

std::string heicGridOfOneTile(const CodedTile& tile, std::uint32_t columns, std::uint32_t rows)
{
    HeicLayout layout;
    layout.items = {{1, "grid", {3}, gridDescriptor(columns, rows)}, {2, "hvc1", {1, 2}, tile.data}};
    layout.properties = {tile.configuration, spatialExtents(64, 64), spatialExtents(64 * columns, 64 * rows)};
    // columns × rows references all point to item 2, so one coded tile fills every cell.
    layout.references = references(1, columns * rows, 2, 0);
    return heicFile(layout);
}

std::string heicTilesSharingConfiguration(const CodedTile& tile, std::uint32_t tiles, std::size_t configurationBytes)
{
    constexpr std::uint32_t columns = 32;
    // Rows round up: 70 tiles give 3 rows of 32 columns, a canvas of 2048 × 192. Every tile item
    // carries its own copy of the data but shares property 1.
    const std::uint32_t rows = (tiles + columns - 1) / columns;
    HeicLayout layout;
    layout.items = {{1, "grid", {3}, gridDescriptor(std::min(tiles, columns), rows)}};
    for (std::uint32_t item = 0; item < tiles; ++item)
        layout.items.push_back({item + 2, "hvc1", {1, 2}, tile.data});
    layout.properties = {grownConfiguration(tile, configurationBytes), spatialExtents(64, 64),
        spatialExtents(64 * std::min(tiles, columns), 64 * rows)};
    layout.references = references(1, tiles, 2, 1);
    return heicFile(layout);
}

std::string heicManyGrids(const CodedTile& tile, std::uint32_t grids, std::uint32_t perGrid)
{
    const std::uint32_t columns = std::min<std::uint32_t>(perGrid, 32);
    const std::uint32_t rows = (perGrid + columns - 1) / columns;
    HeicLayout layout;
    // Grids take ids 1 to grids and the single tile takes the next id. Each grid refers to that
    // tile perGrid times, so 40 per grid gives 32 columns and 2 rows.
    const std::uint32_t tileId = grids + 1;
    for (std::uint32_t grid = 1; grid <= grids; ++grid) {
        layout.items.push_back({grid, "grid", {3}, gridDescriptor(columns, rows)});
        layout.references += references(grid, perGrid, tileId, 0);
    }
    layout.items.push_back({tileId, "hvc1", {1, 2}, tile.data});
    layout.properties = {tile.configuration, spatialExtents(64, 64), spatialExtents(64 * columns, 64 * rows)};
    return heicFile(layout);
}

std::string heicOverlay(const CodedTile& tile, std::uint32_t width, std::uint32_t height, bool declaredAsCanvas)
{
    // Version 0, 16-bit fields, a white fill, the canvas size, then the tile at (0, 0).
    const std::string descriptor = std::string(2, '\0') + std::string(8, '\xff') + bigEndian(width, 2)
        + bigEndian(height, 2) + bigEndian(0, 2) + bigEndian(0, 2);
    HeicLayout layout;
    layout.items = {{1, "iovl", {3}, descriptor}, {2, "hvc1", {1, 2}, tile.data}};
    // Property 3 belongs to the overlay. It states the canvas size only when declaredAsCanvas is
    // set, and otherwise stays 64 × 64 whatever the descriptor says.
    layout.properties = {tile.configuration, spatialExtents(64, 64),
        declaredAsCanvas ? spatialExtents(width, height) : spatialExtents(64, 64)};
    layout.references = references(1, 1, 2, 0);
    return heicFile(layout);
}

} // namespace laser::test
