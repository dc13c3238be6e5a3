#pragma once

// The part of a PNG file that decides its pixels. Internal to the image import.

#include <cstddef>
#include <string>
#include <string_view>

namespace laser {

struct PngEssentials {
    // A real file has a few dozen chunks besides its image data, which encoders cut into pieces
    // of 8 KiB to 1 MiB: a file at the 24 MiB import cap in 8 KiB pieces has about 3,100 chunks,
    // and even pieces of 512 bytes stay under 50,000. The decoder goes through each chunk it is
    // given with a cost of its own (two million empty chunks take it over a second).
    static constexpr std::size_t maxChunks = 65'536;
    // Exif data as cameras and phones write it (the JPEG segment it comes from holds at most
    // 64 KiB); a larger eXIf chunk is left out.
    static constexpr std::size_t maxExifBytes = 65'536;

    // The signature and, in their order, the chunks that decide the pixels as the decoder reads
    // them: header, palette, transparency, image data, Exif (for the orientation) and the end.
    // Text, colour profiles and every other chunk are of no use to a grey raster and are left
    // out unread, so compressed text is never inflated. From the first chunk that does not fit
    // on, the rest of the file follows as it stands, for the decoder to refuse.
    std::string file;
    // More chunks than maxChunks.
    bool excessive = false;
};

// `file` starts with the PNG signature.
PngEssentials pngEssentials(std::string_view file);

} // namespace laser
