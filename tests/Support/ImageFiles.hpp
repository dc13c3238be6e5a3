#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace laser::test {

// A small picture to encode into an image file: row-major samples, bands interleaved
// (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), each 0…255, or 0…65535 when sixteenBit.
struct TestImage {
    int columns = 0;
    int rows = 0;
    int bands = 1;
    bool sixteenBit = false;
    std::vector<std::uint16_t> samples;

    // Every pixel set to pixel (one sample per band).
    static TestImage filled(int columns, int rows, const std::vector<std::uint16_t>& pixel, bool sixteenBit = false);
    void set(int x, int y, const std::vector<std::uint16_t>& pixel);
};

// The file libvips writes for a suffix with optional saver options, such as ".png", ".jpg[Q=90]",
// ".tif", ".bmp", ".gif". An orientation of 1…8 is stored as the EXIF tag. Throws
// std::runtime_error when libvips cannot write that format.
std::string encodedImage(const TestImage& image, const std::string& suffix, int orientation = 0);

} // namespace laser::test
