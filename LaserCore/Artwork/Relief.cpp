#include "LaserCore/Artwork/Relief.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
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

// Horizontal running sums of `count` consecutive rows at once, so their independent additions
// overlap in the pipeline instead of each pixel waiting for the one before. Stores the raw sums.
template <std::int64_t count>
void sumRows(const float* in, float* const* out, std::int64_t width, std::int64_t radius)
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
            out[k][x] = sum[k];
            sum[k] += in[k * width + entering] - in[k * width + leaving];
        }
    }
}

// Separable box blur with running sums, window 2 × radius + 1, edge samples repeated; a radius
// below 1 leaves the values as they are. Hands out the result a row at a time, top row first, and
// keeps only what the window spans: the horizontal pass of the rows around the current one and a
// running vertical sum per column. Every value equals that of a whole-image horizontal pass
// followed by a column-by-column vertical pass: each sum meets the same samples in the same order.
class RowBlur {
public:
    RowBlur(const Buffer& values, std::int64_t width, std::int64_t height, std::int64_t radius)
        : values_(values.data())
        , width_(width)
        , height_(height)
        , radius_(radius)
        , window_(static_cast<float>(2 * radius + 1))
        , ringRows_(radius < 1 ? 0 : 2 * radius + 1 + rowsAtOnce)
        , ring_(static_cast<std::size_t>(ringRows_ * width))
        , sums_(radius < 1 ? 0 : static_cast<std::size_t>(width))
        , row_(static_cast<std::size_t>(width))
    {
    }

    // The next row of the blurred values; valid until the next call.
    const float* next()
    {
        const std::int64_t y = nextRow_++;
        if (radius_ < 1) {
            std::copy_n(values_ + y * width_, width_, row_.data());
            return row_.data();
        }
        float* sum = sums_.data();
        if (y == 0)
            for (std::int64_t i = -radius_; i <= radius_; ++i) {
                const float* across = horizontal(std::clamp<std::int64_t>(i, 0, height_ - 1));
                for (std::int64_t x = 0; x < width_; ++x)
                    sum[x] += across[x];
            }
        const float* entering = horizontal(std::min(y + radius_ + 1, height_ - 1));
        const float* leaving = horizontal(std::max<std::int64_t>(y - radius_, 0));
        float* out = row_.data();
        for (std::int64_t x = 0; x < width_; ++x) {
            out[x] = sum[x] / window_;
            sum[x] += entering[x] - leaving[x];
        }
        return out;
    }

private:
    static constexpr std::int64_t rowsAtOnce = 4;

    float* slot(std::int64_t row) { return ring_.data() + row % ringRows_ * width_; }

    // The horizontal pass of a row, computed on first use together with the rows after it. The
    // ring has room for the 2 × radius + 2 rows an output row reads and the 3 more a batch of
    // rows may run ahead, so a new row only replaces one that has left the window.
    const float* horizontal(std::int64_t row)
    {
        while (computed_ <= row) {
            const std::int64_t count = std::min(rowsAtOnce, height_ - computed_);
            float* out[rowsAtOnce];
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = slot(computed_ + k);
            const float* in = values_ + computed_ * width_;
            if (count == rowsAtOnce)
                sumRows<rowsAtOnce>(in, out, width_, radius_);
            else
                for (std::int64_t k = 0; k < count; ++k)
                    sumRows<1>(in + k * width_, out + k, width_, radius_);
            for (std::int64_t k = 0; k < count; ++k)
                for (std::int64_t x = 0; x < width_; ++x)
                    out[k][x] /= window_;
            computed_ += count;
        }
        return slot(row);
    }

    const float* values_;
    std::int64_t width_;
    std::int64_t height_;
    std::int64_t radius_;
    float window_;
    std::int64_t ringRows_;
    Buffer ring_;
    Buffer sums_;
    Buffer row_;
    std::int64_t computed_ = 0;
    std::int64_t nextRow_ = 0;
};

// Scales a radius given at the reference side to the working size.
struct RadiusScale {
    double factor;

    std::int64_t operator()(double radius) const
    {
        return std::max<std::int64_t>(1, std::llround(radius * factor));
    }
};

// Z from the levelled depth: each row is written over its levels once the three blurs have taken
// that row in (they read ahead of the row they hand out, never behind it).
void heightField(Buffer& levelled, std::int64_t width, std::int64_t height, const ReliefOptions& options,
    RadiusScale scaled)
{
    RowBlur coarse(levelled, width, height, scaled(options.primaryRadius));
    RowBlur middle(levelled, width, height, scaled(options.secondaryRadius));
    RowBlur fine(levelled, width, height, scaled(options.detailRadius));
    const float gate = static_cast<float>(options.noiseGate);
    const float secondary = static_cast<float>(options.secondary);
    const float detail = static_cast<float>(options.detail);
    const float micro = static_cast<float>(options.micro);
    const float primary = static_cast<float>(options.primary);
    const float strength = static_cast<float>(options.strength);
    const float compression = static_cast<float>(options.compression);
    for (std::int64_t y = 0; y < height; ++y) {
        const float* p = coarse.next();
        const float* q = middle.next();
        const float* t = fine.next();
        float* z = levelled.data() + y * width;
        // Two loops: in one, the compiler leaves the clamp as branches and the loop unvectorised.
        for (std::int64_t x = 0; x < width; ++x) {
            const float e = z[x] - t[x];
            // Soft dead zone; a zero residual gives a signed zero, which no later sum can tell apart.
            const float g = std::copysign(std::max(std::abs(e) - gate, 0.0f), e);
            const float bands = secondary * (q[x] - p[x]) + detail * (t[x] - q[x]);
            z[x] = unitClamped(
                ((bands + micro * g) + (midGrey + primary * (p[x] - midGrey)) - midGrey) * strength + midGrey);
        }
        for (std::int64_t x = 0; x < width; ++x)
            z[x] = z[x] / ((1 - z[x]) * compression + 1);
    }
}

// Half away from zero for values in 0…255 (a rounding error may put them a hair outside),
// without a library call per pixel.
std::uint8_t roundedByte(float value)
{
    const std::int32_t whole = static_cast<std::int32_t>(value);
    return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// The light and the per-pixel constants of the tone, and the rows it works in.
class Toning {
public:
    Toning(const ReliefOptions& options, std::int64_t width)
        : width_(width)
        , microTexture_(static_cast<float>(options.microTexture))
        , fineDetail_(static_cast<float>(options.fineDetail))
        , imageDetail_(static_cast<float>(options.imageDetail))
        , localContrast_(static_cast<float>(options.localContrast))
        , lightStrength_(static_cast<float>(options.lightStrength))
        , slopes_(static_cast<std::size_t>(width))
        , facing_(static_cast<std::size_t>(width))
        , lengths_(static_cast<std::size_t>(width))
        , tones_(static_cast<std::size_t>(width))
    {
        const float elevation = static_cast<float>(options.elevation * std::numbers::pi / 180);
        const float azimuth = static_cast<float>(options.azimuth * std::numbers::pi / 180);
        sinElevation_ = std::sin(elevation);
        cosElevation_ = std::cos(elevation);
        sinAzimuth_ = std::sin(azimuth);
        cosAzimuth_ = std::cos(azimuth);
    }

    // One row of bytes. z, above and below: the row of heights and its clamped neighbour rows;
    // s, middle, fine, finest: the photo's row and its blurs; weight: the mask's share or none.
    void row(const float* z, const float* above, const float* below, const float* s, const float* middle,
        const float* fine, const float* finest, const float* weight, std::uint8_t* out)
    {
        float* dx = slopes_.data();
        float* facing = facing_.data();
        float* length = lengths_.data();
        // The edge columns take themselves as their outer neighbour; the loop between needs no clamping.
        dx[0] = (z[std::min<std::int64_t>(1, width_ - 1)] - z[0]) * slopeGain;
        for (std::int64_t x = 1; x < width_ - 1; ++x)
            dx[x] = (z[x + 1] - z[x - 1]) * slopeGain;
        if (width_ > 1)
            dx[width_ - 1] = (z[width_ - 1] - z[width_ - 2]) * slopeGain;
        for (std::int64_t x = 0; x < width_; ++x) {
            const float dy = (below[x] - above[x]) * slopeGain;
            facing[x] = sinElevation_ - dx[x] * cosElevation_ * cosAzimuth_ - dy * cosElevation_ * sinAzimuth_;
            length[x] = dx[x] * dx[x] + 1 + dy * dy;
        }
        // Each clamp and the square root sit in loops of their own: combined with the arithmetic
        // after them they leave branches that keep the compiler from vectorising the loop.
        for (std::int64_t x = 0; x < width_; ++x)
            length[x] = std::sqrt(length[x]);
        float* band = dx;
        for (std::int64_t x = 0; x < width_; ++x)
            band[x] = std::min(std::max(-imageBandLimit, microTexture_ * (s[x] - finest[x])
                + (fineDetail_ * (finest[x] - fine[x]) + imageDetail_ * (fine[x] - middle[x]))), imageBandLimit);
        float* tone = tones_.data();
        for (std::int64_t x = 0; x < width_; ++x) {
            const float shade = facing[x] / length[x];
            tone[x] = unitClamped((reliefShare * z[x] + photoShare * s[x] + band[x] - midGrey) * localContrast_
                + midGrey + (shade - sinElevation_) * lightStrength_);
        }
        for (std::int64_t x = 0; x < width_; ++x) {
            const float w = weight ? weight[x] : 1.0f;
            out[x] = roundedByte((1 - (1 - tone[x]) * w) * byteScale);
        }
    }

private:
    std::int64_t width_;
    float sinElevation_;
    float cosElevation_;
    float sinAzimuth_;
    float cosAzimuth_;
    float microTexture_;
    float fineDetail_;
    float imageDetail_;
    float localContrast_;
    float lightStrength_;
    Buffer slopes_;
    Buffer facing_;
    Buffer lengths_;
    Buffer tones_;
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

    // Whole-image buffers: the photo, the depth (levelled, then overwritten by Z) and the mask
    // levels; the blurs hold only the rows their windows span.
    const Buffer photo = source.resampled(width, height);
    Buffer z = depth ? depth->resampled(width, height) : photo;
    applyLevels(z, options.invertDepth, options.depthBlack, options.depthWhite, options.gamma);
    heightField(z, width, height, options, scaled);

    // Without a white background the mask cannot change a pixel, so it is not even resampled.
    const bool masked = mask && options.whiteBackground;
    Buffer maskLevels;
    if (masked) {
        maskLevels = mask->resampled(width, height);
        applyLevels(maskLevels, false, options.maskBlack, options.maskWhite, options.maskGamma);
    }
    // The feather has no minimum radius: 0 keeps the levels as they are.
    std::optional<RowBlur> feathered;
    if (masked)
        feathered.emplace(maskLevels, width, height, std::llround(factor * options.maskFeather));
    RowBlur photoMiddle(photo, width, height, scaled(options.secondaryRadius));
    RowBlur photoFine(photo, width, height, scaled(options.detailRadius));
    RowBlur photoFinest(photo, width, height, scaled(options.fineRadius));

    Toning toning(options, width);
    Buffer weight(masked ? static_cast<std::size_t>(width) : 0);
    std::vector<std::uint8_t> pixels(count, 255);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t start = y * width;
        if (masked) {
            const float* levels = maskLevels.data() + start;
            const float* soft = feathered->next();
            for (std::int64_t x = 0; x < width; ++x)
                weight[static_cast<std::size_t>(x)] = std::min(soft[x], levels[x]);
        }
        toning.row(z.data() + start, z.data() + std::max<std::int64_t>(y - 1, 0) * width,
            z.data() + std::min(y + 1, height - 1) * width, photo.data() + start, photoMiddle.next(),
            photoFine.next(), photoFinest.next(), masked ? weight.data() : nullptr, pixels.data() + start);
    }
    return Raster{width, height, std::move(pixels)};
}

} // namespace laser
