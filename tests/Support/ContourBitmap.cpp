/*
 * Rasterises closed contours into an 8-bit grey bitmap by scanline even-odd filling, and writes
 * such bitmaps as binary PGM files so a rendered layer can be inspected or compared.
 */
#include "Support/ContourBitmap.hpp"

#include "Support/TestData.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace laser::test {

Bitmap fillEvenOdd(const std::vector<Contour>& contours, int columns, int rows)
{
    Bitmap bitmap{columns, rows, std::vector<std::uint8_t>(static_cast<std::size_t>(columns) * rows, 255)};
    std::vector<double> crossings;
    for (int row = 0; row < rows; ++row) {
        // The sample height of each row is its centre in unit-square y, counted down from the top;
        // with 4 rows, row 0 samples y = 0.875 and row 3 samples y = 0.125.
        const double y = 1 - (row + 0.5) / rows;
        crossings.clear();
        for (const Contour& contour : contours) {
            // Open contours enclose nothing, so they add no crossings.
            if (!contour.closed)
                continue;
            const std::size_t n = contour.points.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Point a = contour.points[i];
                const Point b = contour.points[(i + 1) % n];
                // The half-open test counts an edge once even when a vertex lies exactly on the
                // scanline, and it skips horizontal edges, so the division below never divides by
                // zero.
                if ((a.y <= y) != (b.y <= y))
                    crossings.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        // After sorting, crossings pair up as (0,1), (2,3) and so on, each pair bounding an inside
        // span; an odd crossing left over is ignored.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre lies between the two crossings.
            const int first = std::max(0, static_cast<int>(std::ceil(crossings[i] * columns - 0.5)));
            // With crossings 0.25 and 0.75 and 4 columns, first = ceil(0.5) = 1 and last =
            // ceil(2.5) − 1 = 2, so columns 1 and 2 are filled, whose centres 0.375 and 0.625 lie
            // inside.
            const int last = std::min(columns - 1, static_cast<int>(std::ceil(crossings[i + 1] * columns - 0.5)) - 1);
            for (int column = first; column <= last; ++column)
                bitmap.pixels[static_cast<std::size_t>(row) * columns + column] = 0;
        }
    }
    return bitmap;
}

void writePgm(const std::filesystem::path& path, const Bitmap& bitmap)
{
    // The header gives the size and maximum grey; the pixels follow as raw bytes, row by row from
    // the top.
    std::string bytes = "P5\n" + std::to_string(bitmap.columns) + " " + std::to_string(bitmap.rows) + "\n255\n";
    bytes.append(bitmap.pixels.begin(), bitmap.pixels.end());
    writeFile(path, bytes);
}

} // namespace laser::test
