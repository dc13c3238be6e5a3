#pragma once

#include "LaserCore/Model/Contour.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace laser::test {

// An 8-bit grey image, rows from the top.
struct Bitmap {
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> pixels;
};

// Fills the closed contours of a unit-square layer (y up) black on white by the even-odd rule,
// sampling each pixel at its centre; the top row of the bitmap is y = 1.
Bitmap fillEvenOdd(const std::vector<Contour>& contours, int columns, int rows);

// Writes a binary PGM (P5) file.
void writePgm(const std::filesystem::path& path, const Bitmap& bitmap);

} // namespace laser::test
