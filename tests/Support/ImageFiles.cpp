/*
 * Turns pixel arrays into encoded image files for tests. TestImage holds interleaved samples,
 * filled by doubling copies or changed one pixel at a time. encodedImage hands them to libvips as
 * a raw in-memory image, tags how the bands are to be read and an optional orientation, then lets
 * the suffix pick the saver. Each libvips failure throws through fail with libvips's error text.
 */
#include "Support/ImageFiles.hpp"

#include <vips/vips.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace laser::test {

TestImage TestImage::filled(int columns, int rows, const std::vector<std::uint16_t>& pixel, bool sixteenBit)
{
    TestImage image{columns, rows, static_cast<int>(pixel.size()), sixteenBit, {}};
    image.samples.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * pixel.size());
    // An empty picture (no columns, rows or bands) has no room even for the first pixel.
    if (image.samples.empty())
        return image;
    // One pixel, then the filled part copied onto the rest, doubling each time.
    std::copy(pixel.begin(), pixel.end(), image.samples.begin());
    // Each pass copies what is filled so far onto the part after it. A 3 × 2 grey picture has 6
    // samples: filled goes 1, 2, 4, and the last pass copies only 2.
    for (std::size_t filled = pixel.size(); filled < image.samples.size(); filled *= 2)
        std::copy_n(image.samples.begin(), std::min(filled, image.samples.size() - filled), image.samples.begin() + static_cast<std::ptrdiff_t>(filled));
    return image;
}

void TestImage::set(int x, int y, const std::vector<std::uint16_t>& pixel)
{
    // The caller keeps x and y inside the picture and gives bands samples, since the offset (y ×
    // columns + x) × bands is not checked.
    std::copy(pixel.begin(), pixel.end(), samples.begin() + (static_cast<std::ptrdiff_t>(y) * columns + x) * bands);
}

namespace {

struct ImageRelease {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, ImageRelease>;

[[noreturn]] void fail(const std::string& what)
{
    // The buffer is cleared once read, so the next failure's message does not carry this one's
    // text.
    const std::string message = what + ": " + vips_error_buffer();
    vips_error_clear();
    throw std::runtime_error(message);
}

} // namespace

std::string encodedImage(const TestImage& image, const std::string& suffix, int orientation)
{
    if (VIPS_INIT("LaserCoreTests") != 0)
        fail("vips_init");
    std::vector<std::uint8_t> bytes;
    if (image.sixteenBit) {
        const auto* begin = reinterpret_cast<const std::uint8_t*>(image.samples.data());
        bytes.assign(begin, begin + image.samples.size() * sizeof(std::uint16_t));
    } else {
        bytes.assign(image.samples.begin(), image.samples.end());
    }
    // The copy lets bytes go out of scope before the image is written.
    Image raw(vips_image_new_from_memory_copy(bytes.data(), bytes.size(), image.columns, image.rows,
        image.bands, image.sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
    if (!raw)
        fail("new_from_memory");
    const bool colour = image.bands >= 3;
    // Three or more bands are read as colour and fewer as grey, so an alpha band rides as the
    // extra one.
    const VipsInterpretation interpretation = image.sixteenBit
        ? (colour ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16)
        : (colour ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W);
    VipsImage* tagged = nullptr;
    if (vips_copy(raw.get(), &tagged, "interpretation", interpretation, nullptr) != 0)
        fail("copy");
    const Image described(tagged);
    if (orientation != 0)
        vips_image_set_int(described.get(), VIPS_META_ORIENTATION, orientation);
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_image_write_to_buffer(described.get(), suffix.c_str(), &buffer, &length, nullptr) != 0)
        fail("write " + suffix);
    std::string file(static_cast<const char*>(buffer), length);
    // libvips allocated the buffer, so it is freed once copied into file.
    g_free(buffer);
    return file;
}

} // namespace laser::test
