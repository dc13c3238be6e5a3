#pragma once

#include <cstdint>
#include <string>

namespace laser::test {

// Hand-made files that are valid by their format's rules, small, and cost a decoder far more than
// their headers say: what the decoder's helper process is limited for.

// A grey side × side progressive JPEG of a flat picture (every coefficient zero): one DC scan,
// then every AC coefficient in a scan of its own followed by `refinements` (at most 13)
// successive-approximation scans. The decoder goes through every block in every scan:
// 1 + 63 × (1 + refinements) scans, 883 at most.
std::string progressiveJpeg(std::uint32_t side, int refinements);
std::string progressiveJpeg(std::uint32_t width, std::uint32_t height, int refinements);

// A side × side grey TIFF in strips of rowsPerStrip rows, each strip the same progressive JPEG
// as above: small, however many strips the decoder goes through.
std::string tiffOfProgressiveJpegStrips(std::uint32_t side, std::uint32_t rowsPerStrip, int refinements);

// A 1 × 1 BMP followed by `images` further black BMPs of side × side, 8-bit and RLE8-compressed
// (runs of 255 pixels, a 36th of their size): ImageMagick reads every one of them.
std::string bmpFollowedByRleImages(std::uint32_t images, std::uint32_t side);

// A side × side grey TIFF whose directory also holds `unknownTags` tags no reader knows (a
// decoder warns about each, every time it reads the directory).
std::string tiffWithUnknownTags(std::uint32_t side, std::uint32_t unknownTags);

// A side × side grey TIFF whose first directory lists two sub-images (SubIFDs): side/2 × side/2
// grey, and side/4 × side/4 with 256 floating-point samples a pixel. A thumbnail takes them for a
// pyramid of the picture and decodes the smaller one: 1 KB a pixel, 64 times the main picture's
// bytes.
// Every strip of a picture is one deflated run of zeros.
std::string tiffWithSubImages(std::uint32_t side);

// A 64 × 64 HEIC picture whose thumbnail is a grid of columns × columns references to one coded
// tile (tests/data/halves.heic's).
std::string heicWithGridThumbnail(std::uint32_t columns);

} // namespace laser::test
