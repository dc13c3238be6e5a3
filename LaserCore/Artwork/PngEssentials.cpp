/*
 * Rebuilds a PNG from its signature and the chunks that decide its pixels, walking chunks in file
 * order and stopping at IEND, at the chunk limit, or at the first chunk that overruns the file,
 * whose tail is then appended as it stands.
 */
#include "LaserCore/Artwork/PngEssentials.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace laser {

namespace {

constexpr std::size_t signatureBytes = 8;
constexpr std::size_t chunkOverhead = 12; // length, type and CRC-32 around the data

std::uint32_t bigEndian32(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

} // namespace

PngEssentials pngEssentials(std::string_view file)
{
    using namespace std::string_view_literals;
    static constexpr std::array<std::string_view, 5> pixelChunks = {"IHDR"sv, "PLTE"sv, "tRNS"sv, "IDAT"sv, "IEND"sv};

    PngEssentials result;
    result.file.reserve(file.size());
    result.file.append(file.substr(0, signatureBytes));
    // A file shorter than the signature skips the loop, and the final append adds nothing.
    std::size_t at = std::min(signatureBytes, file.size());
    std::size_t chunks = 0;
    bool exifKept = false;
    while (at < file.size()) {
        const std::string_view rest = file.substr(at);
        // The size test runs first so the subtraction cannot wrap; with 20 bytes left, a declared
        // length of 13 needs 25 bytes, so the walk stops here.
        if (rest.size() < chunkOverhead || bigEndian32(rest) > rest.size() - chunkOverhead)
            break;
        if (++chunks > PngEssentials::maxChunks) {
            result.excessive = true;
            return result;
        }
        const std::size_t dataBytes = bigEndian32(rest);
        const std::string_view chunk = rest.substr(0, dataBytes + chunkOverhead);
        const std::string_view type = chunk.substr(4, 4);
        const bool exif = type == "eXIf" && !exifKept && dataBytes <= PngEssentials::maxExifBytes;
        if (exif || std::find(pixelChunks.begin(), pixelChunks.end(), type) != pixelChunks.end())
            result.file.append(chunk);
        // Once one eXIf is copied, every later one is dropped, whatever its size.
        exifKept = exifKept || exif;
        at += chunk.size();
        if (type == "IEND")
            return result;
    }
    result.file.append(file.substr(at));
    return result;
}

} // namespace laser
