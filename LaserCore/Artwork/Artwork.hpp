#pragma once

#include "LaserCore/Model/Contour.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Lettering.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace laser {

// The pixels of an image file before they become a layer: the grey raster composited over white,
// and the alpha when something is transparent. Both have the same columns and rows.
struct DecodedImage {
    Raster grey;
    std::optional<Raster> alpha;

    bool operator==(const DecodedImage&) const = default;
};

// Turns outside artwork into layers. Every function is synchronous and may run on any thread.
struct Artwork {
    static constexpr std::size_t maxNormalizedPoints = 100'000;
    static constexpr double maxNormalizedCoordinate = 1e9;

    // A line layer named after the file, from a restricted SVG subset.
    static Layer svg(const std::filesystem::path& path);

    static constexpr std::int64_t maxImageBytes = 25'165'824; // 24 MiB
    // What a small, highly compressed file may ask of the decoder, judged from its header before
    // any pixel is decoded, so that no import costs more than about 600 MB or a few seconds,
    // whatever the system's own decoder policies allow. Beyond them: LaserError::limit.
    //
    // Width × height as stored in the file, for every format. A JPEG stored in one scan shrinks
    // while it decodes and is held to this alone.
    static constexpr std::int64_t maxImagePixels = std::int64_t{16384} * 16384;
    // Decoded bytes (width × height × bands × bytes per sample) of a PNG decoded a few rows at a
    // time: bounds its decoding time.
    static constexpr std::int64_t maxStreamedImageBytes = std::int64_t{256} << 20;
    // Decoded bytes of a picture that is decoded whole before it can be shrunk (HEIC, TIFF, BMP,
    // interlaced PNG, JPEG in several scans): bounds the memory held at once, about two to three
    // times this at the peak. An 8064 × 6048 HEIC photograph fits.
    static constexpr std::int64_t maxWholeImageBytes = 150'000'000;
    // Luma samples of the coded pictures a HEIC decoder goes through for the image and its alpha
    // (grid tiles included), read from the HEVC parameter sets themselves: a file whose declared
    // size is small could otherwise have a picture of any size decoded before the mismatch is
    // noticed. Room for the image above with its alpha.
    static constexpr std::int64_t maxHeicCodedSamples = 80'000'000;
    // Coded pictures (grid tiles, each reference counted) a HEIC decoder goes through for the
    // same images: each starts a decoder and its thread, about 3 ms of processor time however
    // small the picture. A 48-megapixel phone photograph is a grid of 192 tiles of 512 × 512,
    // with a gain map of 48 more and a one-picture depth map.
    static constexpr std::int64_t maxHeicPictures = 320;

    // A raster layer named after the file, from PNG, JPEG, TIFF, BMP or HEIC, chosen by the
    // file's bytes. The image is turned upright, shrunk to at most 2048 pixels on its longer side
    // and composited over white; its alpha becomes the mask only when something is transparent.
    // The longer side of the layer is 50 mm. Throws Cancelled once stop is requested; decoding
    // itself is stopped between pieces of the picture.
    //
    // The file is decoded in this process: the studio decodes a user's file through
    // ImageDecoder, in a process of its own, and this is what that process runs.
    static Layer image(const std::filesystem::path& path, std::stop_token stop = {});
    // The decoding step of image(), from the file's bytes: the same refusals but for the file's
    // own (regular file, size).
    static DecodedImage decode(std::string bytes, std::stop_token stop = {});
    // Starts the decoding libraries (once a process), which decode() would do first.
    static void prepareDecoding();
    // The layer image() makes of decoded pixels: named after the file, 50 mm on its longer side.
    static Layer imageLayer(const std::filesystem::path& path, DecodedImage image);

    // A fill layer of the lettering's outlines, 50 mm on its longer side.
    static Layer text(const Lettering& lettering, std::stop_token stop = {});
    // The same in "Helvetica", without a drop cap, centred.
    static Layer text(std::string_view plainText, std::stop_token stop = {});

    // Width and height of a lettering's outline in typesetting units (points, y up): the extent
    // that text() scales to 50 mm on its longer side, so a layer's millimetres per unit on each
    // axis are its width and height over these. Zero for a lettering without outlines; otherwise
    // the same refusals as text().
    struct Extent {
        double width = 0;
        double height = 0;
    };
    static Extent textExtent(const Lettering& lettering, std::stop_token stop = {});

    // Scales contours (any units, y up) into the unit square of a new line layer whose longer
    // side is size millimetres; each axis is stretched on its own, the aspect lives in the box.
    static Layer normalized(const std::vector<Contour>& contours, std::string name, double size);
};

} // namespace laser
