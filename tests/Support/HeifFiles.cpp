#include "Support/HeifFiles.hpp"

#include <algorithm>

namespace laser::test {

namespace {

const std::string fullBoxHeader(4, '\0'); // version 0, no flags

// A sequence parameter set NAL unit; the fields after the picture size are left out, as nothing
// reads them before the size is judged. Padding follows the stop bit.
std::string parameterSet(std::uint32_t width, std::uint32_t height, std::size_t padding)
{
    std::vector<bool> bits;
    const auto put = [&bits](std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits.push_back((value >> i & 1) != 0);
    };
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
    while (bits.size() % 8 != 0)
        bits.push_back(false);
    std::string nal = "\x42\x01"; // type 33
    int zeros = 0;
    for (std::size_t at = 0; at < bits.size(); at += 8) {
        std::uint8_t byte = 0;
        for (std::size_t i = 0; i < 8; ++i)
            byte = static_cast<std::uint8_t>(byte << 1 | (bits[at + i] ? 1 : 0));
        if (zeros >= 2 && byte <= 3) {
            nal.push_back('\x03');
            zeros = 0;
        }
        nal.push_back(static_cast<char>(byte));
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal.append(padding, '\x55');
}

std::string spatialExtents(std::uint32_t width, std::uint32_t height)
{
    return isoBox("ispe", fullBoxHeader + bigEndian(width, 4) + bigEndian(height, 4));
}

} // namespace

std::string isoBox(std::string_view type, const std::string& body)
{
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
    std::vector<std::string> units{parameterSet(width, height, 0)};
    for (std::size_t left = padding; left > 0; left -= std::min(left, unitPadding))
        units.push_back(parameterSet(width, height, std::min(left, unitPadding)));
    std::string body(
        "\x01\x01\x60\x00\x00\x00\x90\x00\x00\x00\x00\x00\x5a\xf0\x00\xfc\xfd\xf8\xf8\x00\x00\x0f", 22);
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
        itemInfo += isoBox("infe", std::string("\x02\x00\x00\x00", 4) + bigEndian(item.id, 2) + bigEndian(0, 2) + item.type + '\0');
        associations += bigEndian(item.id, 2) + static_cast<char>(item.properties.size());
        for (std::uint8_t index : item.properties)
            associations += static_cast<char>(0x80 | index); // essential
    }
    std::string properties;
    for (const std::string& property : layout.properties)
        properties += property;
    const auto meta = [&](std::uint32_t dataAt) {
        std::string locations = layout.locations;
        if (locations.empty()) {
            // 32-bit offsets and lengths, no base offset, one extent an item.
            locations = fullBoxHeader + "\x44" + '\0' + bigEndian(static_cast<std::uint32_t>(layout.items.size()), 2);
            for (const HeicItem& item : layout.items) {
                locations += bigEndian(item.id, 2) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(dataAt, 4)
                    + bigEndian(static_cast<std::uint32_t>(item.data.size()), 4);
                dataAt += static_cast<std::uint32_t>(item.data.size());
            }
        }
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
    const std::string type = isoBox("ftyp", std::string("heic") + bigEndian(0, 4) + "mif1heic");
    const auto dataAt = static_cast<std::uint32_t>(type.size() + meta(0).size() + 8);
    return type + meta(dataAt) + isoBox("mdat", data);
}

namespace {

const std::string picture("\x00\x00\x00\x04\x26\x01\xaf\x00", 8);

} // namespace

std::string heicCoding(std::uint32_t width, std::uint32_t height)
{
    HeicLayout layout;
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
    for (std::uint32_t item = 1; item <= items; ++item)
        layout.locations += bigEndian(item, 2) + bigEndian(0, 2) + bigEndian(0, 2) + bigEndian(0xffff, 2);
    return heicFile(layout);
}

} // namespace laser::test
