/*
 * Reads just enough of a TIFF file's first image directory to estimate how many strips or tiles
 * the decoder will read. It then cuts the directory chain after that image by zeroing the
 * next-directory offset in the caller's string. Fields reads unsigned numbers in the file's byte
 * order, with bounds checks. capped and piecesAlong keep counts at or below ceiling, so their
 * products stay within 64 bits. On an unrecognised header or a directory that does not fit, pieces
 * stays empty and the file is left unchanged.
 */
#include "LaserCore/Artwork/TiffFirstImage.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace laser {

namespace {

// Counts stop growing here: far beyond maxPieces, and no product of two such values overflows.
constexpr std::uint64_t ceiling = std::uint64_t{1} << 31;

// Only the tags the piece count depends on; every other tag is skipped.
enum Tag : std::uint16_t {
    imageWidth = 256,
    imageLength = 257,
    stripOffsets = 273,
    samplesPerPixel = 277,
    rowsPerStrip = 278,
    planarConfiguration = 284,
    tileWidth = 322,
    tileLength = 323,
    tileOffsets = 324,
};

enum Type : std::uint16_t { shortType = 3, longType = 4, long8Type = 16 };

constexpr std::uint64_t separatePlanes = 2;

class Fields {
public:
    Fields(std::string_view file, bool bigEndian) : file_(file), bigEndian_(bigEndian) { }

    // The count-byte number at `at`, or none past the end.
    std::optional<std::uint64_t> read(std::uint64_t at, std::size_t count) const
    {
        // Written so that at + count is never computed and cannot wrap; a read that ends exactly
        // at the file's end succeeds.
        if (at > file_.size() || count > file_.size() - at)
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Little-endian files take the last byte first so that shifting left builds the value:
            // bytes 01 02 give 0x0201 little-endian and 0x0102 big-endian.
            const std::size_t index = static_cast<std::size_t>(at) + (bigEndian_ ? i : count - 1 - i);
            value = value << 8 | static_cast<std::uint8_t>(file_[index]);
        }
        return value;
    }

private:
    std::string_view file_;
    bool bigEndian_;
};

std::uint64_t capped(std::uint64_t value)
{
    return std::min(value, ceiling);
}

std::uint64_t piecesAlong(std::uint64_t side, std::uint64_t piece)
{
    // Ceiling division: 1000 rows in strips of 300 rows give 3 full strips plus 1 partial, so 4.
    return capped(side / piece + (side % piece != 0 ? 1 : 0));
}

} // namespace

TiffFirstImage tiffFirstImage(std::string& file)
{
    TiffFirstImage result;
    if (file.size() < 8 || (file.compare(0, 2, "II") != 0 && file.compare(0, 2, "MM") != 0))
        return result;
    const Fields in(file, file[0] == 'M');
    // Only version 43 selects the BigTIFF layout; any other value is read as classic.
    const bool big = in.read(2, 2) == 43u;
    // Classic: 2-byte entry count, 12-byte entries, 4-byte offsets. BigTIFF: 8, 20 and 8.
    const std::size_t offsetBytes = big ? 8 : 4;
    const std::size_t countBytes = big ? 8 : 2;
    const std::size_t entryBytes = big ? 20 : 12;
    const std::optional<std::uint64_t> directory = in.read(big ? 8 : 4, offsetBytes);
    const std::optional<std::uint64_t> entries = directory ? in.read(*directory, countBytes) : std::nullopt;
    // read() succeeded, so the count's bytes lie within the file.
    if (!entries || *entries > (file.size() - *directory - countBytes) / entryBytes)
        return result;

    std::uint64_t width = 0;
    std::uint64_t length = 0;
    std::uint64_t samples = 1;
    std::uint64_t rows = UINT32_MAX; // the default: the whole picture in one strip
    std::uint64_t planar = 1;
    std::uint64_t tileSide[2] = {0, 0};
    bool tiled = false;
    std::uint64_t listedOffsets = 0;
    const std::uint64_t first = *directory + countBytes;
    // The size check above puts every entry inside the file, so the reads dereferenced in this
    // loop always succeed.
    for (std::uint64_t entry = 0; entry < *entries; ++entry) {
        const std::uint64_t at = first + entry * entryBytes;
        const auto tag = static_cast<std::uint16_t>(*in.read(at, 2));
        const auto type = static_cast<std::uint16_t>(*in.read(at + 2, 2));
        const std::uint64_t count = *in.read(at + 4, offsetBytes);
        // A single number stands in the entry itself, at the start of its value field.
        const std::size_t valueBytes = type == shortType ? 2 : type == longType ? 4 : type == long8Type && big ? 8 : 0;
        // Counts other than 1, and types other than short, long or (in BigTIFF only) long8, leave
        // value 0; a width or length of 0 then asks for no pieces.
        const std::uint64_t value = valueBytes != 0 && count == 1 ? *in.read(at + 4 + offsetBytes, valueBytes) : 0;
        switch (tag) {
        case imageWidth: width = value; break;
        case imageLength: length = value; break;
        case samplesPerPixel: samples = value; break;
        // A zero RowsPerStrip is raised to 1 so piecesAlong never divides by zero.
        case rowsPerStrip: rows = std::max<std::uint64_t>(value, 1); break;
        case planarConfiguration: planar = value; break;
        case tileWidth: tileSide[0] = value; tiled = true; break;
        case tileLength: tileSide[1] = value; tiled = true; break;
        case stripOffsets:
        // The length of the offsets list is a second estimate; when the tag repeats, the larger
        // count is kept.
        case tileOffsets: listedOffsets = std::max(listedOffsets, capped(count)); break;
        default: break;
        }
    }
    std::uint64_t sized = 0;
    // Tiles need both sides to be nonzero: 4096 × 4096 in 16-pixel tiles gives 256 × 256 = 65,536.
    if (!tiled)
        sized = piecesAlong(length, rows);
    else if (tileSide[0] != 0 && tileSide[1] != 0)
        sized = capped(piecesAlong(width, tileSide[0]) * piecesAlong(length, tileSide[1]));
    // With separate planes, each sample has its own strips or tiles, so 3 samples triple the
    // count.
    if (planar == separatePlanes)
        sized = capped(sized * capped(samples));
    result.pieces = static_cast<std::int64_t>(std::max(sized, listedOffsets));

    // The offset of the next directory follows the entries; zero ends the chain.
    const std::uint64_t next = first + *entries * entryBytes;
    // The whole offset field must lie in the file to be zeroed; otherwise the file is left as it
    // is and pieces is still returned.
    if (next <= file.size() && offsetBytes <= file.size() - next)
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(next), offsetBytes, '\0');
    return result;
}

} // namespace laser
