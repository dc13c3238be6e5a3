#pragma once

// What decoding a HEIF file's primary image really takes. Internal to the image import.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace laser {

// What the reader made of a HEIF file, read before libheif sees it.
struct HeifCodedSize {
    // Structures beyond these are no photograph's, and libheif's own parse of them is slow: it
    // looks up every item's properties and references once per item (2,000 items take it about
    // 0.3 s, 4,900 items 2 s) and copies each coded picture's configuration box for every
    // picture that uses it (about 20 ns a byte). A 48-megapixel phone photograph has about 250
    // items, grids of at most 192 tiles of 512 × 512, a few dozen properties and some tens of
    // kilobytes of properties summed over its items; the coded-size cap allows at most about
    // 1,200 tiles of 256 × 256.
    static constexpr std::size_t maxItems = 2048; // also property association entries, reference boxes
    static constexpr std::size_t maxReferences = 1024; // from one item of one kind: grid tiles
    // Summed over all items and kinds. The photograph above has about 250 (its grid's tiles, a
    // gain map's grid, thumbnail, Exif); libheif goes through every reference of every item for
    // each item it looks up (2,047 grids of 1,024 references take it 3.6 s).
    static constexpr std::size_t maxReferencesInAll = 4096;
    static constexpr std::size_t maxProperties = 1024;
    static constexpr std::int64_t maxAssociatedPropertyBytes = std::int64_t{4} << 20;

    // Luma samples the HEVC decoder produces for the primary image and the images auxiliary to
    // it (its alpha), read from the coded pictures' own sequence parameter sets. The declared
    // image sizes are not trusted: the decoder decodes whatever the coded pictures hold and
    // compares only afterwards. Grid tiles count once per reference; an overlay counts its canvas
    // as well.
    //
    // None when the structure cannot be read, when a picture on the way is coded other than with
    // HEVC, when a grid's canvas is larger than its tiles, when a grid's or overlay's canvas is
    // larger than the size its image declares, or when the structure is excessive.
    std::optional<std::int64_t> samples;
    // Coded pictures the decoder goes through for the same images, counted like their samples:
    // each starts a decoder of its own, whatever its size. Set along with samples.
    std::int64_t pictures = 0;
    // Width × height of the largest grid or overlay canvas on the way, which the decoder
    // allocates before it decodes the first picture into it. Set along with samples.
    std::int64_t canvas = 0;
    // More items, references, properties or property bytes summed over the items than the
    // bounds above.
    bool excessive = false;
    // Field bytes read and boxes, entries and references gone through: proportional to the
    // file's size whatever its structure.
    std::int64_t visited = 0;
};

HeifCodedSize heifCodedSize(std::string_view file);

} // namespace laser
