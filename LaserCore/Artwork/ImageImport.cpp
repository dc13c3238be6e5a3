#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/HeifCodedSize.hpp"
#include "LaserCore/Artwork/PngEssentials.hpp"
#include "LaserCore/Artwork/TiffFirstImage.hpp"

#include "LaserCore/Base/BoundedRead.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"

#include <vips/vips.h>


#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace laser {

namespace {

constexpr const char* unreadableMessage = "Изображение не удалось прочитать";
constexpr const char* unconvertibleMessage = "Растр не удалось преобразовать";

constexpr double layerSide = 50; // mm, the longer side of a new image layer
// libvips worker threads per pipeline: two keep a 12-megapixel photograph well under half a
// second and leave the other cores to the window.
constexpr int decodeThreads = 2;
// Loader options: a file cut short is an error, not an image padded with grey.
constexpr const char* loaderOptions = "fail_on=truncated";

using Bytes = std::vector<std::uint8_t>;

bool startsWith(std::string_view bytes, std::string_view magic)
{
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// An ISO base media file whose type box names an HEVC-coded HEIF brand (AVIF and other HEIF
// codings are not taken).
bool isHeic(std::string_view bytes)
{
    constexpr std::array<std::string_view, 8> hevcBrands = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"};
    if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0)
        return false;
    const auto byte = [bytes](std::size_t index) { return std::size_t{static_cast<std::uint8_t>(bytes[index])}; };
    const std::size_t boxSize = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    if (boxSize < 16 || boxSize > bytes.size() || boxSize % 4 != 0)
        return false;
    // The major brand at 8, the minor version at 12, compatible brands from 16 to the box's end.
    for (std::size_t offset = 8; offset + 4 <= boxSize; offset += offset == 8 ? 8 : 4) {
        const std::string_view brand(reinterpret_cast<const char*>(bytes.data() + offset), 4);
        if (std::find(hevcBrands.begin(), hevcBrands.end(), brand) != hevcBrands.end())
            return true;
    }
    return false;
}

// The one libvips loader the file's leading bytes allow, or nullptr for any other file.
// ImageMagick serves only files with the BMP signature; libvips has no BMP loader of its own.
const char* loaderFor(std::string_view bytes)
{
    struct Signature {
        std::string_view magic;
        const char* loader;
    };
    using namespace std::string_view_literals;
    static constexpr std::array<Signature, 7> signatures = {{
        {"\x89PNG\r\n\x1a\n"sv, "VipsForeignLoadPngBuffer"},
        {"\xff\xd8\xff"sv, "VipsForeignLoadJpegBuffer"},
        {"II*\0"sv, "VipsForeignLoadTiffBuffer"},
        {"MM\0*"sv, "VipsForeignLoadTiffBuffer"},
        {"II+\0"sv, "VipsForeignLoadTiffBuffer"},
        {"MM\0+"sv, "VipsForeignLoadTiffBuffer"},
        {"BM"sv, "VipsForeignLoadMagickBuffer"},
    }};
    for (const Signature& signature : signatures)
        if (startsWith(bytes, signature.magic))
            return signature.loader;
    return isHeic(bytes) ? "VipsForeignLoadHeifBuffer" : nullptr;
}

// Width × height as a BMP's own header states them, or nothing when the header is too short or
// of a kind not known here (the loader then refuses the file). Rows stored top-down count as
// a negative height.
std::optional<std::int64_t> bmpPixels(std::string_view bytes)
{
    constexpr std::size_t infoAt = 14; // after the 14-byte file header
    constexpr std::size_t coreInfoSize = 12; // OS/2 1.x: 16-bit width and height
    constexpr std::size_t smallestInfoSize = 16; // every later kind: 32-bit width and height
    const auto little = [bytes](std::size_t at, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    if (bytes.size() < infoAt + 4)
        return std::nullopt;
    const std::uint32_t infoSize = little(infoAt, 4);
    if (infoSize == coreInfoSize && bytes.size() >= infoAt + coreInfoSize)
        return std::int64_t{little(infoAt + 4, 2)} * little(infoAt + 6, 2);
    if (infoSize < smallestInfoSize || bytes.size() < infoAt + smallestInfoSize)
        return std::nullopt;
    const auto side = [](std::uint32_t stored) { return std::abs(std::int64_t{static_cast<std::int32_t>(stored)}); };
    return side(little(infoAt + 4, 4)) * side(little(infoAt + 8, 4));
}

// Process-wide libvips set-up, done once by whichever thread imports first. libvips cannot be
// started a second time after a failed start, so the outcome holds for the life of the process.
bool vipsStarted()
{
    static const bool started = [] {
        if (VIPS_INIT("KestruneLaser") != 0) {
            vips_error_clear();
            return false;
        }
        // Cached loaders would keep pointers into file buffers that are freed after each import.
        vips_cache_set_max(0);
        vips_concurrency_set(decodeThreads);
        vips_operation_block_set("VipsForeignLoad", TRUE);
        for (const char* loader : {"VipsForeignLoadPngBuffer", "VipsForeignLoadJpegBuffer",
                 "VipsForeignLoadTiffBuffer", "VipsForeignLoadHeifBuffer", "VipsForeignLoadMagickBuffer"})
            vips_operation_block_set(loader, FALSE);
        return true;
    }();
    return started;
}

struct ImageRelease {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, ImageRelease>;

struct VipsFailure {};

// The result of a libvips call that fills *out and returns non-zero on failure.
template <typename Call>
Image made(Call&& call)
{
    VipsImage* out = nullptr;
    if (call(&out) != 0) {
        vips_error_clear();
        throw VipsFailure();
    }
    return Image(out);
}

// The pixel bytes of a one-band 8-bit image, computing its pipeline.
Bytes samples(VipsImage* image)
{
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(image, &size);
    if (!memory) {
        vips_error_clear();
        throw VipsFailure();
    }
    const std::unique_ptr<void, void (*)(void*)> release(memory, g_free);
    const auto* begin = static_cast<const std::uint8_t*>(memory);
    return Bytes(begin, begin + size);
}

bool named(const char* loader, const char* name)
{
    return std::strcmp(loader, name) == 0;
}

// How a loader brings a picture down to the thumbnail's size, which decides what bounds its cost.
enum class Decoding {
    shrinking, // JPEG in one scan: decodes at an eighth of the size or more
    streamed, // a few rows at a time, shrunk as they come
    whole, // the whole picture in memory before anything is shrunk
};

Decoding decodingOf(const char* loader, VipsImage* header)
{
    const auto flag = [header](const char* name) {
        int value = 0;
        return vips_image_get_typeof(header, name) != 0 && vips_image_get_int(header, name, &value) == 0 && value != 0;
    };
    // A JPEG in several scans keeps every coefficient of the picture until the last scan.
    if (named(loader, "VipsForeignLoadJpegBuffer"))
        return flag("jpeg-multiscan") ? Decoding::whole : Decoding::shrinking;
    // An interlaced PNG is read whole. TIFF strips and tiles may each be as large as the picture.
    if (named(loader, "VipsForeignLoadPngBuffer"))
        return flag("interlaced") ? Decoding::whole : Decoding::streamed;
    return Decoding::whole;
}

// Throws LaserError::limit when a picture of this size asks more of its decoder than
// Artwork allows. decodedBytes: width × height × bands × bytes per sample.
void checkDecodingCost(std::int64_t pixels, std::int64_t decodedBytes, Decoding decoding)
{
    const bool tooLarge = pixels > Artwork::maxImagePixels
        || (decoding == Decoding::streamed && decodedBytes > Artwork::maxStreamedImageBytes)
        || (decoding == Decoding::whole && decodedBytes > Artwork::maxWholeImageBytes);
    if (tooLarge)
        throw LaserError::limit();
}

// Stops a running pipeline once the caller asks: libvips checks the kill flag between pieces.
void killWhenStopped(VipsImage* image, VipsProgress*, void* stop)
{
    if (static_cast<const std::stop_token*>(stop)->stop_requested())
        vips_image_set_kill(image, TRUE);
}

// What the file's structure, read before the decoder sees it, asks of the decoder: refused with
// LaserError::limit beyond the bounds of what real files carry, and cut to what decides the
// pixels. The largest canvas the decoder allocates on the way comes back in `canvas` (pixels),
// to be held to the size caps with the picture once its size is known.
void bound(std::string& bytes, const char* loader, std::int64_t& canvas)
{
    if (named(loader, "VipsForeignLoadPngBuffer")) {
        PngEssentials essentials = pngEssentials(bytes);
        if (essentials.excessive)
            throw LaserError::limit();
        bytes = std::move(essentials.file);
    } else if (named(loader, "VipsForeignLoadTiffBuffer")) {
        const TiffFirstImage first = tiffFirstImage(bytes);
        if (first.pieces && *first.pieces > TiffFirstImage::maxPieces)
            throw LaserError::limit();
    } else if (named(loader, "VipsForeignLoadHeifBuffer")) {
        // Judged before libheif parses the file, which some structures make slow.
        const HeifCodedSize coded = heifCodedSize(bytes);
        if (coded.excessive)
            throw LaserError::limit();
        if (!coded.samples)
            throw LaserError::invalid(unreadableMessage);
        if (*coded.samples > Artwork::maxHeicCodedSamples || coded.pictures > Artwork::maxHeicPictures)
            throw LaserError::limit();
        canvas = coded.canvas;
    }
}

// The upright image, no larger than Raster::maxSide on either side, decoded into memory. The
// bytes may be cut to what decides the pixels.
Image decoded(std::string& bytes, const std::stop_token& stop)
{
    const char* loader = loaderFor(bytes);
    if (!loader)
        throw LaserError::invalid(unreadableMessage);
    // Before libvips sniffs the file: its TIFF sniffer already reads the first directory.
    std::int64_t canvas = 0;
    bound(bytes, loader, canvas);
    // libvips picks a loader by its own sniffing and falls back to ImageMagick for files its own
    // loaders refuse; only the loader the signature names may run.
    const char* chosen = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    vips_error_clear();
    if (!chosen || std::strcmp(loader, chosen) != 0)
        throw LaserError::invalid(unreadableMessage);

    try {
        if (named(loader, "VipsForeignLoadMagickBuffer")) {
            // ImageMagick decodes the whole picture even when libvips asks it for the header
            // only, so a BMP is judged by its own header and libvips reads it just once, below.
            // ImageMagick holds every pixel as 16-bit RGBA, whatever the file's depth.
            constexpr std::int64_t magickPixelBytes = 8;
            const std::optional<std::int64_t> pixels = bmpPixels(bytes);
            if (!pixels)
                throw LaserError::invalid(unreadableMessage);
            // Two sides of 2^31 make 2^62 pixels: judged by count first, so the product stays in range.
            checkDecodingCost(*pixels, 0, Decoding::shrinking);
            checkDecodingCost(*pixels, *pixels * magickPixelBytes, Decoding::whole);
        } else {
            const Image header = made([&](VipsImage** out) {
                *out = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
                return *out ? 0 : -1;
            });
            // Width and height are ints, so their product fits; once it has passed the pixel
            // cap, bands and sample size (ints too, at most 16) cannot overflow it either. A
            // canvas (below 2^48) larger than the picture it makes is what the decoder holds.
            const std::int64_t pixels = std::max(canvas,
                std::int64_t{vips_image_get_width(header.get())} * vips_image_get_height(header.get()));
            checkDecodingCost(pixels, 0, Decoding::shrinking);
            const auto sampleBytes = static_cast<std::int64_t>(vips_format_sizeof(vips_image_get_format(header.get())));
            checkDecodingCost(pixels, pixels * vips_image_get_bands(header.get()) * sampleBytes,
                decodingOf(loader, header.get()));
        }
        throwIfStopped(stop);

        const int side = static_cast<int>(Raster::maxSide);
        const Image thumbnail = made([&](VipsImage** out) {
            // libvips only reads the buffer; its C interface takes it as writable.
            return vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), out, side, "height", side,
                "size", VIPS_SIZE_DOWN, "option_string", loaderOptions, nullptr);
        });
        // Decoding runs here, so a broken file fails before any conversion starts. The progress
        // handler may run on libvips' worker threads; it is connected for the copy only.
        vips_image_set_progress(thumbnail.get(), TRUE);
        const gulong watch = g_signal_connect(thumbnail.get(), "eval", G_CALLBACK(killWhenStopped),
            const_cast<std::stop_token*>(&stop));
        VipsImage* copy = vips_image_copy_memory(thumbnail.get());
        g_signal_handler_disconnect(thumbnail.get(), watch);
        return made([copy](VipsImage** out) {
            *out = copy;
            return copy ? 0 : -1;
        });
    } catch (const VipsFailure&) {
        throwIfStopped(stop);
        throw LaserError::invalid(unreadableMessage);
    }
}

struct GreyAndAlpha {
    Bytes grey;
    std::optional<Bytes> alpha;
};

// The thumbnail path hands back 8-bit sRGB or B_W, each maybe with alpha last.
GreyAndAlpha split(VipsImage* image)
{
    const bool hasAlpha = vips_image_hasalpha(image);
    const int colourBands = vips_image_get_bands(image) - (hasAlpha ? 1 : 0);
    if (vips_image_get_format(image) != VIPS_FORMAT_UCHAR || (colourBands != 1 && colourBands != 3))
        throw LaserError::invalid(unconvertibleMessage);
    try {
        GreyAndAlpha result;
        const Image colour = made([&](VipsImage** out) { return vips_extract_band(image, out, 0, "n", colourBands, nullptr); });
        if (colourBands == 1) {
            result.grey = samples(colour.get());
        } else {
            const Image rgb = made([&](VipsImage** out) {
                return vips_copy(colour.get(), out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
            });
            const Image grey = made([&](VipsImage** out) { return vips_colourspace(rgb.get(), out, VIPS_INTERPRETATION_B_W, nullptr); });
            result.grey = samples(grey.get());
        }
        if (hasAlpha) {
            const Image alpha = made([&](VipsImage** out) { return vips_extract_band(image, out, colourBands, nullptr); });
            result.alpha = samples(alpha.get());
        }
        return result;
    } catch (const VipsFailure&) {
        throw LaserError::invalid(unconvertibleMessage);
    }
}

} // namespace

void Artwork::prepareDecoding()
{
    if (!vipsStarted())
        return;
    // A first decode in a process pays for setting up the loaders, the thumbnail's operations
    // (the shrinking ones compile their vector code) and the colour conversion: paid here, on a
    // picture of each common kind a little wider than a layer's raster, so that it is shrunk.
    VipsImage* black = nullptr;
    if (vips_black(&black, static_cast<int>(Raster::maxSide) + 64, 16, "bands", 3, nullptr) != 0) {
        vips_error_clear();
        return;
    }
    const Image picture(black);
    for (const char* suffix : {".jpg", ".png"}) {
        void* buffer = nullptr;
        std::size_t size = 0;
        if (vips_image_write_to_buffer(picture.get(), suffix, &buffer, &size, nullptr) != 0) {
            vips_error_clear();
            continue;
        }
        std::string bytes(static_cast<const char*>(buffer), size);
        g_free(buffer);
        try {
            decode(std::move(bytes));
        } catch (const LaserError&) {
        }
    }
}

DecodedImage Artwork::decode(std::string bytes, std::stop_token stop)
{
    throwIfStopped(stop);
    if (!vipsStarted())
        throw LaserError::invalid(unreadableMessage);
    const Image thumbnail = decoded(bytes, stop);
    throwIfStopped(stop);

    const std::int64_t columns = vips_image_get_width(thumbnail.get());
    const std::int64_t rows = vips_image_get_height(thumbnail.get());
    GreyAndAlpha pixels = split(thumbnail.get());
    Bytes& greyBytes = pixels.grey;
    DecodedImage image;
    if (pixels.alpha) {
        const Bytes& alpha = *pixels.alpha;
        if (alpha.size() != greyBytes.size())
            throw LaserError::invalid(unconvertibleMessage);
        // Straight alpha over opaque white, rounded to the nearest grey level.
        for (std::size_t i = 0; i < greyBytes.size(); ++i)
            greyBytes[i] = static_cast<std::uint8_t>((greyBytes[i] * alpha[i] + 255 * (255 - alpha[i]) + 127) / 255);
        if (std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a != 255; }))
            image.alpha = Raster{columns, rows, std::move(*pixels.alpha)};
    }
    image.grey = Raster{columns, rows, std::move(greyBytes)};
    if (!image.grey.valid())
        throw LaserError::invalid(unconvertibleMessage);
    return image;
}

Layer Artwork::imageLayer(const std::filesystem::path& path, DecodedImage image)
{
    const std::int64_t columns = image.grey.columns;
    const std::int64_t rows = image.grey.rows;
    const double longer = static_cast<double>(std::max(columns, rows));
    Layer layer(validUtf8(path.filename().string()), static_cast<double>(columns) * layerSide / longer,
        static_cast<double>(rows) * layerSide / longer, {}, std::move(image.grey));
    layer.mask = std::move(image.alpha);
    return layer;
}

Layer Artwork::image(const std::filesystem::path& path, std::stop_token stop)
{
    throwIfStopped(stop);
    std::string bytes = readBounded(path, maxImageBytes);
    return imageLayer(path, decode(std::move(bytes), std::move(stop)));
}

} // namespace laser
