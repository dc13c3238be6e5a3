#include "LaserCore/Artwork/Relief.hpp"

#include "LaserCore/LaserError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace laser {

namespace {

constexpr const char* invalidMessage = "Некорректные параметры рельефа или маски";

// Pixels: the longer working side is capped at this, and radii are given for a working side of this.
constexpr double referenceSide = 1024;
constexpr double minimumLevelGap = 0.05;

// Per-pixel constants are single precision in their own right, not doubles rounded at use.
constexpr float slopeGain = 12.0f;
constexpr float reliefShare = 0.42f;
constexpr float photoShare = 0.58f;
constexpr float imageBandLimit = 0.12f;
constexpr float midGrey = 0.5f;
constexpr float byteScale = 255.0f;

using Buffer = std::vector<float>;

struct Range {
    double ReliefOptions::*field;
    double lowest;
    double highest;
};

constexpr Range optionRanges[] = {
    {&ReliefOptions::strength, 0.1, 2},
    {&ReliefOptions::primary, 0, 2},
    {&ReliefOptions::secondary, 0, 2.5},
    {&ReliefOptions::detail, 0, 3},
    {&ReliefOptions::micro, 0, 2},
    {&ReliefOptions::imageDetail, 0, 3},
    {&ReliefOptions::fineDetail, 0, 3},
    {&ReliefOptions::microTexture, 0, 2},
    {&ReliefOptions::localContrast, 0, 3},
    {&ReliefOptions::noiseGate, 0, 0.3},
    {&ReliefOptions::compression, 0, 4},
    {&ReliefOptions::lightStrength, 0, 1},
    {&ReliefOptions::elevation, 10, 80},
    {&ReliefOptions::azimuth, 0, 360},
    {&ReliefOptions::gamma, 0.25, 4},
    {&ReliefOptions::depthBlack, 0, 0.9},
    {&ReliefOptions::depthWhite, 0.1, 1},
    {&ReliefOptions::primaryRadius, 8, 80},
    {&ReliefOptions::secondaryRadius, 2, 24},
    {&ReliefOptions::detailRadius, 0.5, 6},
    {&ReliefOptions::fineRadius, 0.2, 2},
    {&ReliefOptions::maskFeather, 0, 24},
    {&ReliefOptions::maskBlack, 0, 0.9},
    {&ReliefOptions::maskWhite, 0.1, 1},
    {&ReliefOptions::maskGamma, 0.25, 4},
};

// Every comparison is written so that NaN fails it.
bool acceptable(const ReliefOptions& options)
{
    for (const Range& range : optionRanges) {
        const double value = options.*range.field;
        if (!(range.lowest <= value && value <= range.highest))
            return false;
    }
    return options.depthWhite - options.depthBlack >= minimumLevelGap
        && options.maskWhite - options.maskBlack >= minimumLevelGap
        && options.primaryRadius > options.secondaryRadius
        && options.secondaryRadius > options.detailRadius
        && options.detailRadius > options.fineRadius;
}

// Clamps to 0…1; NaN becomes 0.
float unitClamped(float value)
{
    return std::min(std::max(0.0f, value), 1.0f);
}

// Levels of every possible sample. Resampled values are exactly byte / 255, so a table of the
// 256 bytes gives the same floats as evaluating each pixel, without a power per pixel.
void applyLevels(Buffer& values, bool invert, double black, double white, double gamma)
{
    const float low = static_cast<float>(black);
    const float high = static_cast<float>(white);
    const float span = high - low;
    const float exponent = static_cast<float>(gamma);
    std::array<float, 256> table;
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        const float sample = static_cast<float>(byte) / byteScale;
        const float v = invert ? 1 - sample : sample;
        table[byte] = std::pow(unitClamped((v - low) / span), exponent);
    }
    // sample × 255 lies within a few ulps of its byte, so adding a half and truncating recovers it.
    for (float& value : values)
        value = table[static_cast<std::size_t>(value * byteScale + 0.5f)];
}

// Running sums along `count` rows at once: their independent sums overlap in the pipeline instead
// of each pixel waiting for the previous addition. Stores the raw sums.
template <std::int64_t count>
void sumRows(const float* in, float* out, std::int64_t width, std::int64_t radius)
{
    float sum[count] = {};
    for (std::int64_t i = -radius; i <= radius; ++i) {
        const std::int64_t column = std::clamp<std::int64_t>(i, 0, width - 1);
        for (std::int64_t k = 0; k < count; ++k)
            sum[k] += in[k * width + column];
    }
    for (std::int64_t x = 0; x < width; ++x) {
        const std::int64_t entering = std::min(x + radius + 1, width - 1);
        const std::int64_t leaving = std::max<std::int64_t>(x - radius, 0);
        for (std::int64_t k = 0; k < count; ++k) {
            out[k * width + x] = sum[k];
            sum[k] += in[k * width + entering] - in[k * width + leaving];
        }
    }
}

// Separable box blur with running sums into `result`, window 2 × radius + 1, edge samples repeated;
// `across` holds the horizontal pass. Both must have the size of `values`. A radius below 1 copies.
// The vertical pass runs along all columns at once, row by row, so it reads memory in order;
// each column's sum still meets its samples in the same order as a column-at-a-time pass.
void box(const Buffer& values, std::int64_t width, std::int64_t height, std::int64_t radius, Buffer& across,
    Buffer& result)
{
    if (radius < 1) {
        std::copy(values.begin(), values.end(), result.begin());
        return;
    }
    const float window = static_cast<float>(2 * radius + 1);

    constexpr std::int64_t rowsAtOnce = 4;
    std::int64_t y = 0;
    for (; y + rowsAtOnce <= height; y += rowsAtOnce)
        sumRows<rowsAtOnce>(values.data() + y * width, across.data() + y * width, width, radius);
    for (; y < height; ++y)
        sumRows<1>(values.data() + y * width, across.data() + y * width, width, radius);
    for (float& value : across)
        value /= window;

    Buffer sums(static_cast<std::size_t>(width), 0.0f);
    float* sum = sums.data();
    for (std::int64_t i = -radius; i <= radius; ++i) {
        const float* row = across.data() + std::clamp<std::int64_t>(i, 0, height - 1) * width;
        for (std::int64_t x = 0; x < width; ++x)
            sum[x] += row[x];
    }
    for (y = 0; y < height; ++y) {
        const float* entering = across.data() + std::min(y + radius + 1, height - 1) * width;
        const float* leaving = across.data() + std::max<std::int64_t>(y - radius, 0) * width;
        float* out = result.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x) {
            out[x] = sum[x] / window;
            sum[x] += entering[x] - leaving[x];
        }
    }
}

// Scales a radius given at the reference side to the working size.
struct RadiusScale {
    double factor;

    std::int64_t operator()(double radius) const
    {
        return std::max<std::int64_t>(1, std::llround(radius * factor));
    }
};

// Z from the levelled depth and its coarse, middle and fine blurs, written over the levels.
void heightField(Buffer& levelled, const Buffer& coarse, const Buffer& middle, const Buffer& fine,
    const ReliefOptions& options)
{
    const float gate = static_cast<float>(options.noiseGate);
    const float secondary = static_cast<float>(options.secondary);
    const float detail = static_cast<float>(options.detail);
    const float micro = static_cast<float>(options.micro);
    const float primary = static_cast<float>(options.primary);
    const float strength = static_cast<float>(options.strength);
    const float compression = static_cast<float>(options.compression);
    // Two loops: in one, the compiler leaves the clamp as branches and the loop unvectorised.
    for (std::size_t i = 0; i < levelled.size(); ++i) {
        const float p = coarse[i];
        const float q = middle[i];
        const float t = fine[i];
        const float e = levelled[i] - t;
        // Soft dead zone; a zero residual gives a signed zero, which no later sum can tell apart.
        const float g = std::copysign(std::max(std::abs(e) - gate, 0.0f), e);
        const float bands = secondary * (q - p) + detail * (t - q);
        levelled[i] = unitClamped(
            ((bands + micro * g) + (midGrey + primary * (p - midGrey)) - midGrey) * strength + midGrey);
    }
    for (float& h : levelled)
        h = h / ((1 - h) * compression + 1);
}

// min(feathered levels, levels) of the mask: the share of the tone kept at each pixel.
Buffer maskWeight(const Raster& mask, std::int64_t width, std::int64_t height, const ReliefOptions& options,
    double factor, Buffer& scratch)
{
    Buffer levels = mask.resampled(width, height);
    applyLevels(levels, false, options.maskBlack, options.maskWhite, options.maskGamma);
    const std::int64_t feather = std::llround(factor * options.maskFeather);
    if (feather == 0)
        return levels;
    Buffer weight(levels.size());
    box(levels, width, height, feather, scratch, weight);
    for (std::size_t i = 0; i < weight.size(); ++i)
        weight[i] = std::min(weight[i], levels[i]);
    return weight;
}

// Half away from zero for values in 0…255 (a rounding error may put them a hair outside),
// without a library call per pixel.
std::uint8_t roundedByte(float value)
{
    const std::int32_t whole = static_cast<std::int32_t>(value);
    return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// The light and the per-pixel constants of the tone.
struct Toning {
    float sinElevation;
    float cosElevation;
    float sinAzimuth;
    float cosAzimuth;
    float microTexture;
    float fineDetail;
    float imageDetail;
    float localContrast;
    float lightStrength;

    explicit Toning(const ReliefOptions& options)
    {
        const float elevation = static_cast<float>(options.elevation * std::numbers::pi / 180);
        const float azimuth = static_cast<float>(options.azimuth * std::numbers::pi / 180);
        sinElevation = std::sin(elevation);
        cosElevation = std::cos(elevation);
        sinAzimuth = std::sin(azimuth);
        cosAzimuth = std::cos(azimuth);
        microTexture = static_cast<float>(options.microTexture);
        fineDetail = static_cast<float>(options.fineDetail);
        imageDetail = static_cast<float>(options.imageDetail);
        localContrast = static_cast<float>(options.localContrast);
        lightStrength = static_cast<float>(options.lightStrength);
    }

    // Tone 0…1 of one pixel: slopes dx, dy of Z; photo s and its middle, fine and finest blurs.
    float tone(float z, float dx, float dy, float s, float middle, float fine, float finest) const
    {
        const float shade = (sinElevation - dx * cosElevation * cosAzimuth - dy * cosElevation * sinAzimuth)
            / std::sqrt(dx * dx + 1 + dy * dy);
        float band = microTexture * (s - finest) + (fineDetail * (finest - fine) + imageDetail * (fine - middle));
        band = std::min(std::max(-imageBandLimit, band), imageBandLimit);
        return unitClamped((reliefShare * z + photoShare * s + band - midGrey) * localContrast + midGrey
            + (shade - sinElevation) * lightStrength);
    }
};

} // namespace

Raster Relief::render(const Raster& source, const std::optional<Raster>& depth,
    const std::optional<Raster>& mask, const ReliefOptions& options)
{
    if (!source.valid() || (depth && !depth->valid()) || (mask && !mask->valid()) || !acceptable(options))
        throw LaserError::invalid(invalidMessage);

    const double fit = std::min(1.0, referenceSide / static_cast<double>(std::max(source.columns, source.rows)));
    const std::int64_t width = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(source.columns) * fit));
    const std::int64_t height = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(source.rows) * fit));
    const double factor = static_cast<double>(std::max(width, height)) / referenceSide;
    const RadiusScale scaled{factor};
    const std::size_t count = static_cast<std::size_t>(width * height);

    // Four working buffers besides the photo and the depth, reused from the depth bands to the photo bands.
    const Buffer photo = source.resampled(width, height);
    Buffer z = depth ? depth->resampled(width, height) : photo;
    applyLevels(z, options.invertDepth, options.depthBlack, options.depthWhite, options.gamma);
    Buffer scratch(count);
    Buffer coarse(count);
    Buffer middle(count);
    Buffer fine(count);
    box(z, width, height, scaled(options.primaryRadius), scratch, coarse);
    box(z, width, height, scaled(options.secondaryRadius), scratch, middle);
    box(z, width, height, scaled(options.detailRadius), scratch, fine);
    heightField(z, coarse, middle, fine, options);

    Buffer photoMiddle = std::move(coarse);
    Buffer photoFine = std::move(middle);
    Buffer photoFinest = std::move(fine);
    box(photo, width, height, scaled(options.secondaryRadius), scratch, photoMiddle);
    box(photo, width, height, scaled(options.detailRadius), scratch, photoFine);
    box(photo, width, height, scaled(options.fineRadius), scratch, photoFinest);
    // Without a white background the mask cannot change a pixel, so it is not even resampled.
    const Buffer weight = mask && options.whiteBackground
        ? maskWeight(*mask, width, height, options, factor, scratch)
        : Buffer();

    const Toning toning(options);
    std::vector<std::uint8_t> pixels(count, 255);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t start = y * width;
        const float* row = z.data() + start;
        const float* above = z.data() + std::max<std::int64_t>(y - 1, 0) * width;
        const float* below = z.data() + std::min(y + 1, height - 1) * width;
        const auto pixel = [&](std::int64_t x, std::int64_t left, std::int64_t right) {
            const std::size_t i = static_cast<std::size_t>(start + x);
            const float dx = (row[right] - row[left]) * slopeGain;
            const float dy = (below[x] - above[x]) * slopeGain;
            const float tone = toning.tone(row[x], dx, dy, photo[i], photoMiddle[i], photoFine[i], photoFinest[i]);
            const float w = weight.empty() ? 1.0f : weight[i];
            pixels[i] = roundedByte((1 - (1 - tone) * w) * byteScale);
        };
        // The edge columns take themselves as their outer neighbour; the loop between needs no clamping.
        pixel(0, 0, std::min<std::int64_t>(1, width - 1));
        for (std::int64_t x = 1; x < width - 1; ++x)
            pixel(x, x - 1, x + 1);
        if (width > 1)
            pixel(width - 1, width - 2, width - 1);
    }
    return Raster{width, height, std::move(pixels)};
}

} // namespace laser
