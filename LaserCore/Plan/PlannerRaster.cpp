#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Plan/Planner.hpp"
#include "LaserCore/Model/RasterTone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace laser {

namespace {

constexpr const char* maskMessage = "Некорректная маска растра";
constexpr const char* operationMessage = "Неверная операция растра";

// A mask value below this lets nothing through (0…1 scale).
constexpr double maskCutoff = 16.0 / 255.0;
// Guard cells on each side of an error row catch what the widest kernel spreads past the edge.
constexpr std::int64_t errorGuard = 2;

constexpr std::array<std::array<int, 4>, 4> bayerIndex{{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};
// Grey levels between neighbouring Bayer thresholds, centred on the layer's threshold.
constexpr double bayerStep = 16;

// One entry of an error-diffusion kernel: columns ahead in the direction of travel, rows down.
struct Spread {
    int dx;
    int dy;
    double weight;
};

struct FloydSteinberg {
    static constexpr double divisor = 16;
    static constexpr std::array<Spread, 4> spreads{{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
};

// Passes on six eighths of the error.
struct Atkinson {
    static constexpr double divisor = 8;
    static constexpr std::array<Spread, 6> spreads{{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}};
};

struct Stucki {
    static constexpr double divisor = 42;
    static constexpr std::array<Spread, 12> spreads{{
        {1, 0, 8}, {2, 0, 4},
        {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
        {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1},
    }};
};

struct JarvisJudiceNinke {
    static constexpr double divisor = 48;
    static constexpr std::array<Spread, 12> spreads{{
        {1, 0, 7}, {2, 0, 5},
        {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
        {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1},
    }};
};

// The tone of every grey level under the layer's settings, worked out once per call.
using ToneTable = std::array<double, 256>;

ToneTable toneTable(const Layer& layer)
{
    ToneTable tones;
    for (std::size_t grey = 0; grey < tones.size(); ++grey)
        tones[grey] = RasterTone::of(static_cast<double>(grey), layer);
    return tones;
}

// Each rule gives the value (0 … pwm) of a cell that the mask lets through, at grid row i and
// column c, from the grey level of its source pixel. startRow and endRow bracket every row.

// grayscale and threshold: the value depends on the grey level alone.
class ValueByGrey {
public:
    explicit ValueByGrey(const std::array<std::int64_t, 256>& values)
        : values_(values)
    {
    }
    void startRow(std::int64_t) { }
    std::int64_t value(std::int64_t, std::int64_t, std::uint8_t grey) const { return values_[grey]; }
    void endRow() { }

private:
    std::array<std::int64_t, 256> values_;
};

class Bayer {
public:
    Bayer(const ToneTable& tones, double threshold, std::int64_t pwm)
        : tones_(tones)
        , pwm_(pwm)
    {
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t column = 0; column < 4; ++column)
                cutoffs_[row][column] = threshold + (bayerIndex[row][column] - 7.5) * bayerStep;
    }
    void startRow(std::int64_t i) { rowCutoffs_ = &cutoffs_[static_cast<std::size_t>(i % 4)]; }
    std::int64_t value(std::int64_t, std::int64_t c, std::uint8_t grey) const
    {
        const double cutoff = (*rowCutoffs_)[static_cast<std::size_t>(c % 4)];
        return cutoff >= 0 && tones_[grey] < std::min(cutoff, 255.0) ? pwm_ : 0;
    }
    void endRow() { }

private:
    ToneTable tones_;
    std::int64_t pwm_;
    std::array<std::array<double, 4>, 4> cutoffs_;
    const std::array<double, 4>* rowCutoffs_ = nullptr;
};

// Error diffusion with the error of the current row and the next two kept in single precision,
// in grey levels.
template <typename Kernel>
class Diffusion {
public:
    Diffusion(const ToneTable& tones, double threshold, std::int64_t pwm, std::int64_t columns)
        : tones_(tones)
        , threshold_(threshold)
        , pwm_(pwm)
    {
        for (std::vector<float>& row : errors_)
            row.assign(static_cast<std::size_t>(columns + 2 * errorGuard), 0);
    }
    // Odd rows run right to left, so the kernel is mirrored to keep spreading ahead of travel.
    void startRow(std::int64_t i) { direction_ = i % 2 == 0 ? 1 : -1; }
    std::int64_t value(std::int64_t, std::int64_t c, std::uint8_t grey)
    {
        const double carried = tones_[grey] + errors_[0][static_cast<std::size_t>(c + errorGuard)];
        const double level = carried >= 0 ? std::min(carried, 255.0) : 0.0;
        const bool burns = !(level >= threshold_);
        const double quantisation = (level - (burns ? 0.0 : 255.0)) / Kernel::divisor;
        for (const Spread& spread : Kernel::spreads) {
            const std::int64_t target = c + spread.dx * direction_ + errorGuard;
            errors_[static_cast<std::size_t>(spread.dy)][static_cast<std::size_t>(target)]
                += static_cast<float>(quantisation * spread.weight);
        }
        return burns ? pwm_ : 0;
    }
    void endRow()
    {
        std::rotate(errors_.begin(), errors_.begin() + 1, errors_.end());
        std::fill(errors_[2].begin(), errors_[2].end(), 0.0f);
    }

private:
    ToneTable tones_;
    double threshold_;
    std::int64_t pwm_;
    int direction_ = 1;
    std::array<std::vector<float>, 3> errors_;
};

// The predicted burn, darkest cell per pixel, with the shade of every value 0 … pwm worked out once.
struct Preview {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> shades;
    std::vector<std::int64_t> columnOf; // preview column of each grid column
};

// What every rule shares: the grid of W × R cells over the layer box and where each cell reads.
struct Grid {
    std::int64_t W = 0;
    std::int64_t R = 0;
    std::vector<std::int64_t> sourceColumn; // of each grid column
    std::vector<std::int64_t> maskColumn; // of each grid column, when a mask takes part
    std::array<bool, 256> maskOff{}; // mask levels that switch a cell off
};

template <typename Rule>
void scanRows(const Layer& layer, const Grid& grid, const Raster* mask, Rule& rule, Preview* preview,
    std::vector<Move>& moves, const std::stop_token& stop)
{
    const Raster& source = *layer.raster;
    const std::int64_t W = grid.W;
    const std::int64_t R = grid.R;
    const auto width = static_cast<double>(W);
    const auto height = static_cast<double>(R);

    for (std::int64_t i = 0; i < R; ++i) {
        if (i % Planner::cancellationStride == 0)
            throwIfStopped(stop);
        const auto sy = std::min(source.rows - 1,
            static_cast<std::int64_t>(std::floor((static_cast<double>(i) + 0.5) * static_cast<double>(source.rows) / height)));
        const std::uint8_t* sourceRow = source.pixels.data() + sy * source.columns;
        const std::uint8_t* maskRow
            = mask ? mask->pixels.data() + std::min(mask->rows - 1, (2 * i + 1) * mask->rows / (2 * R)) * mask->columns
                   : nullptr;
        std::uint8_t* previewRow = preview ? preview->pixels.data() + i * preview->rows / R * preview->columns : nullptr;
        // Grid row 0 lies at the top of the layer box.
        const double y = layer.position.y + (1 - (static_cast<double>(i) + 0.5) / height) * layer.height;
        const bool forward = i % 2 == 0;
        rule.startRow(i);

        std::int64_t running = 0;
        for (std::int64_t s = 0; s < W; ++s) {
            const std::int64_t c = forward ? s : W - 1 - s;
            const auto column = static_cast<std::size_t>(c);
            std::int64_t value = 0;
            if (!maskRow || !grid.maskOff[maskRow[grid.maskColumn[column]]])
                value = rule.value(i, c, sourceRow[grid.sourceColumn[column]]);

            if (previewRow) {
                std::uint8_t& pixel = previewRow[preview->columnOf[column]];
                pixel = std::min(pixel, preview->shades[static_cast<std::size_t>(value)]);
            }

            // A run ends at the edge where the next cell begins, with the power it was burnt at.
            if (s == 0) {
                const double x = layer.position.x + (forward ? 0.0 : 1.0) * layer.width;
                moves.emplace_back(Point{x, y}, std::nullopt, 0);
                running = value;
            } else if (value != running) {
                const auto step = static_cast<double>(s);
                const double x = layer.position.x + (forward ? step / width : (width - step) / width) * layer.width;
                moves.emplace_back(Point{x, y}, layer.feed, running);
                running = value;
            }
        }
        moves.emplace_back(Point{forward ? layer.position.x + layer.width : layer.position.x, y}, layer.feed, running);
        if (moves.size() > Plan::maxMoves)
            throw LaserError::limit();
        rule.endRow();
    }
}

} // namespace

std::optional<Raster> Planner::raster(const Layer& layer, std::int64_t pwm, std::int64_t maxPWM, bool includePreview,
    std::vector<Move>& moves, const std::stop_token& stop)
{
    if (!layer.raster || !layer.raster->valid())
        throw LaserError::invalid("Некорректный растр слоя «" + layer.name + "»");
    const double gridColumns = std::max(1.0, std::ceil(layer.width / layer.interval));
    const double gridRows = std::max(1.0, std::ceil(layer.height / layer.interval));
    if (gridColumns * gridRows > maxRasterCells)
        throw LaserError::limit();
    if (layer.mask && !layer.mask->valid())
        throw LaserError::invalid(maskMessage);
    if (!layer.operation.isRaster())
        throw LaserError::invalid(operationMessage);

    const Raster& source = *layer.raster;
    Grid grid;
    grid.W = static_cast<std::int64_t>(gridColumns);
    grid.R = static_cast<std::int64_t>(gridRows);
    const std::int64_t W = grid.W;
    grid.sourceColumn.resize(static_cast<std::size_t>(W));
    for (std::int64_t c = 0; c < W; ++c)
        grid.sourceColumn[static_cast<std::size_t>(c)] = std::min(source.columns - 1,
            static_cast<std::int64_t>(std::floor((static_cast<double>(c) + 0.5) * static_cast<double>(source.columns) / gridColumns)));

    // With a relief on a dark background the mask went into the rendering and plays no part here.
    const Raster* mask = layer.mask && (!layer.relief || layer.relief->whiteBackground) ? &*layer.mask : nullptr;
    if (mask) {
        grid.maskColumn.resize(static_cast<std::size_t>(W));
        for (std::int64_t c = 0; c < W; ++c)
            grid.maskColumn[static_cast<std::size_t>(c)] = std::min(mask->columns - 1, (2 * c + 1) * mask->columns / (2 * W));
        for (std::size_t level = 0; level < grid.maskOff.size(); ++level) {
            const double m = static_cast<double>(level) / 255.0;
            grid.maskOff[level] = m < maskCutoff || (layer.relief && m <= layer.relief->maskBlack);
        }
    }

    std::optional<Preview> preview;
    if (includePreview) {
        preview.emplace();
        preview->columns = std::min(W, maxPreviewSide);
        preview->rows = std::min(grid.R, maxPreviewSide);
        preview->pixels.assign(static_cast<std::size_t>(preview->columns * preview->rows), 255);
        preview->shades.resize(static_cast<std::size_t>(pwm + 1));
        for (std::int64_t v = 0; v <= pwm; ++v)
            preview->shades[static_cast<std::size_t>(v)] = Plan::relativeEngravingShade(v, maxPWM, layer.feed, layer.passes);
        preview->columnOf.resize(static_cast<std::size_t>(W));
        for (std::int64_t c = 0; c < W; ++c)
            preview->columnOf[static_cast<std::size_t>(c)] = c * preview->columns / W;
    }

    const ToneTable tones = toneTable(layer);
    const auto scan = [&](auto rule) { scanRows(layer, grid, mask, rule, preview ? &*preview : nullptr, moves, stop); };
    switch (layer.operation) {
    case Operation::grayscale:
    case Operation::threshold: {
        std::array<std::int64_t, 256> values;
        for (std::size_t grey = 0; grey < values.size(); ++grey)
            values[grey] = layer.operation == Operation::grayscale
                ? static_cast<std::int64_t>(std::round((1 - tones[grey] / 255) * static_cast<double>(pwm)))
                : (tones[grey] < layer.threshold ? pwm : 0);
        scan(ValueByGrey(values));
        break;
    }
    case Operation::bayer:
        scan(Bayer(tones, layer.threshold, pwm));
        break;
    case Operation::dither:
        scan(Diffusion<FloydSteinberg>(tones, layer.threshold, pwm, W));
        break;
    case Operation::atkinson:
        scan(Diffusion<Atkinson>(tones, layer.threshold, pwm, W));
        break;
    case Operation::stucki:
        scan(Diffusion<Stucki>(tones, layer.threshold, pwm, W));
        break;
    case Operation::jarvis:
        scan(Diffusion<JarvisJudiceNinke>(tones, layer.threshold, pwm, W));
        break;
    default:
        throw LaserError::invalid(operationMessage);
    }

    if (!preview)
        return std::nullopt;
    return Raster{preview->columns, preview->rows, std::move(preview->pixels)};
}

} // namespace laser
