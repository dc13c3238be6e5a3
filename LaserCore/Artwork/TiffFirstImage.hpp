#pragma once

// The first image of a TIFF file, the only one imported. Internal to the image import.

#include <cstdint>
#include <optional>
#include <string>

namespace laser {

struct TiffFirstImage {
    // Strips or tiles the decoder reads one by one, each with a cost of its own (three million
    // one-pixel strips take it nine seconds). Writers cut a picture into strips of about 8 KiB
    // or of one row each, or into tiles of 256 × 256 or more: one-row strips of a picture 65,536
    // rows tall, or 16-pixel tiles of a 4096 × 4096 picture, are as many as this.
    static constexpr std::int64_t maxPieces = 65'536;

    // Strips or tiles of the first image, from its directory: the larger of the count the image
    // size asks for and the count of offsets the file lists. None when the directory cannot be
    // read (the decoder then refuses the file).
    std::optional<std::int64_t> pieces;
};

// Reads the first image directory of `file` (which starts with a TIFF header) and ends the chain
// of directories there, in place, so that the decoder never walks the images after the first.
TiffFirstImage tiffFirstImage(std::string& file);

} // namespace laser
