/*
 * Scans one raster layer into moves. The layer box is divided into cells one interval wide and
 * tall. Each cell samples the nearest source pixel by its centre and, when a mask takes part, the
 * nearest mask pixel, which can switch the cell off. The pixel's tone becomes a power by one of
 * four rules: proportional grayscale, a fixed threshold, an ordered Bayer pattern, or error
 * diffusion with the kernel diffusionKernel picks, whose error rows carry from row to row. Rows
 * alternate direction and each run of equal power becomes one move; an optional preview records
 * the darkest predicted shade per pixel.
 */
#include "LaserCore/LaserError.hpp"
#include "LaserCore/Planner.hpp"
#include "LaserCore/RasterTone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

namespace laser {

namespace {

constexpr const char* maskMessage = "Некорректная маска растра";
constexpr const char* operationMessage = "Неверная операция растра";

// A mask value below this lets nothing through (0…1 scale).
constexpr double maskCutoff = 16.0 / 255.0;
// Guard cells on each side of an error row catch what the widest kernel spreads past the edge.
constexpr std::int64_t errorGuard = 2;

// With bayerStep 16, these indices 0…15 set cutoffs from threshold − 120 to threshold + 120.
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
    // Negated on odd rows, which run right to left.
    int dx;
    int dy;
    double weight;
};

// spreads views one of the namespace-scope arrays below and owns nothing; each weight is divided
// by divisor.
struct Kernel {
    double divisor;
    std::span<const Spread> spreads;
};

// The weights sum to 16, the divisor, so all the error passes on; Stucki's sum to 42 and
// Jarvis–Judice–Ninke's to 48 in the same way.
constexpr std::array<Spread, 4> floydSteinberg{{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
// Passes on six eighths of the error.
constexpr std::array<Spread, 6> atkinson{{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}};
constexpr std::array<Spread, 12> stucki{{
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
    {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1},
}};
constexpr std::array<Spread, 12> jarvisJudiceNinke{{
    {1, 0, 7}, {2, 0, 5},
    {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
    {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1},
}};

// Returns nullopt for every non-diffusion operation, which sends the cell loop to its grayscale,
// threshold or Bayer branch.
std::optional<Kernel> diffusionKernel(Operation operation)
{
    switch (operation) {
    case Operation::dither:
        return Kernel{16, floydSteinberg};
    case Operation::atkinson:
        return Kernel{8, atkinson};
    case Operation::stucki:
        return Kernel{42, stucki};
    case Operation::jarvis:
        return Kernel{48, jarvisJudiceNinke};
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<Raster> Planner::raster(const Layer& layer, std::int64_t pwm, std::int64_t maxPWM, bool includePreview,
    std::vector<Move>& moves, const std::stop_token& stop)
{
    // All checks run before any move is appended, so a rejected layer leaves moves unchanged.
    if (!layer.raster || !layer.raster->valid())
        throw LaserError::invalid("Некорректный растр слоя «" + layer.name + "»");
    // A 50 mm × 20 mm layer at 0.1 mm gives 500 × 200 = 100,000 cells, within maxRasterCells; W
    // and R are at least 1, so later divisions by them are defined.
    const double gridColumns = std::max(1.0, std::ceil(layer.width / layer.interval));
    const double gridRows = std::max(1.0, std::ceil(layer.height / layer.interval));
    if (gridColumns * gridRows > maxRasterCells)
        throw LaserError::limit();
    if (layer.mask && !layer.mask->valid())
        throw LaserError::invalid(maskMessage);
    if (!layer.operation.isRaster())
        throw LaserError::invalid(operationMessage);

    const Raster& source = *layer.raster;
    const auto W = static_cast<std::int64_t>(gridColumns);
    const auto R = static_cast<std::int64_t>(gridRows);
    const double width = static_cast<double>(W);
    const double height = static_cast<double>(R);

    // With a relief on a dark background the mask went into the rendering and plays no part here.
    const Raster* mask = layer.mask && (!layer.relief || layer.relief->whiteBackground) ? &*layer.mask : nullptr;
    // Chosen once; whether it is present switches on both the error storage and the per-row
    // rotation.
    const std::optional<Kernel> kernel = diffusionKernel(layer.operation);

    // Capped at maxPreviewSide: 4,096 grid columns map two to each of 2,048 preview columns.
    const std::int64_t previewColumns = std::min(W, maxPreviewSide);
    const std::int64_t previewRows = std::min(R, maxPreviewSide);
    std::vector<std::uint8_t> preview;
    std::vector<std::uint8_t> shade;
    if (includePreview) {
        preview.assign(static_cast<std::size_t>(previewColumns * previewRows), 255);
        // Indexed by cell value, 0…pwm, so each shade is computed once per power level rather than
        // once per cell.
        shade.resize(static_cast<std::size_t>(pwm + 1));
        for (std::int64_t v = 0; v <= pwm; ++v)
            shade[static_cast<std::size_t>(v)] = Plan::relativeEngravingShade(v, maxPWM, layer.feed, layer.passes);
    }

    // Error of the current row and the next two, in grey levels.
    std::array<std::vector<float>, 3> errors;
    // Each row is W plus two guard cells per side: indices c + dx·direction + 2 span 0…W + 3 for
    // dx of ±2.
    if (kernel)
        for (std::vector<float>& row : errors)
            row.assign(static_cast<std::size_t>(W + 2 * errorGuard), 0);

    for (std::int64_t i = 0; i < R; ++i) {
        // Stop is tested on the first row and every cancellationStride rows after.
        if (i % cancellationStride == 0)
            throwIfStopped(stop);
        // Nearest source row by cell centre: with R = 200 and 100 source rows, row 3 reads
        // floor(3.5 × 0.5) = 1; the min guards rounding at the last row.
        const auto sy = std::min(source.rows - 1,
            static_cast<std::int64_t>(std::floor((static_cast<double>(i) + 0.5) * static_cast<double>(source.rows) / height)));
        // Grid row 0 lies at the top of the layer box.
        const double y = layer.position.y + (1 - (static_cast<double>(i) + 0.5) / height) * layer.height;
        const bool forward = i % 2 == 0;
        const int direction = forward ? 1 : -1;
        // The integer form of the same centre sampling: (2i + 1)/(2R) of the mask height.
        const std::int64_t maskRow = mask ? std::min(mask->rows - 1, (2 * i + 1) * mask->rows / (2 * R)) : 0;
        // Several grid rows share a preview row when R exceeds previewRows.
        const std::size_t previewRow = static_cast<std::size_t>(i * previewRows / R);

        std::int64_t running = 0;
        for (std::int64_t s = 0; s < W; ++s) {
            // s counts cells from where the head starts the row; c is the grid column read.
            const std::int64_t c = forward ? s : W - 1 - s;
            std::int64_t value = 0;
            bool off = false;
            if (mask) {
                const std::int64_t maskColumn = std::min(mask->columns - 1, (2 * c + 1) * mask->columns / (2 * W));
                const double m = mask->pixels[static_cast<std::size_t>(maskRow * mask->columns + maskColumn)] / 255.0;
                // An off cell keeps value 0 and still joins runs and the preview, but it neither
                // takes nor spreads diffusion error.
                off = m < maskCutoff || (layer.relief && m <= layer.relief->maskBlack);
            }
            if (!off) {
                const auto sx = std::min(source.columns - 1,
                    static_cast<std::int64_t>(std::floor((static_cast<double>(c) + 0.5) * static_cast<double>(source.columns) / width)));
                const double tone = RasterTone::of(source.pixels[static_cast<std::size_t>(sy * source.columns + sx)], layer);
                if (kernel) {
                    // errors[0] holds what earlier cells spread into this row; the sum is clamped
                    // to 0…255.
                    const double carried = tone + errors[0][static_cast<std::size_t>(c + errorGuard)];
                    const double level = carried >= 0 ? std::min(carried, 255.0) : 0.0;
                    // With Floyd–Steinberg, level 100 under threshold 128 burns, and quantisation
                    // 100 / 16 = 6.25 sends 7 × 6.25 = 43.75 to the next cell ahead.
                    const bool burns = !(level >= layer.threshold);
                    value = burns ? pwm : 0;
                    const double quantisation = (level - (burns ? 0.0 : 255.0)) / kernel->divisor;
                    for (const Spread& spread : kernel->spreads) {
                        // dx is mirrored by direction so error always spreads ahead of the head.
                        const std::int64_t target = c + spread.dx * direction + errorGuard;
                        errors[static_cast<std::size_t>(spread.dy)][static_cast<std::size_t>(target)]
                            += static_cast<float>(quantisation * spread.weight);
                    }
                } else if (layer.operation == Operation::grayscale) {
                    // Darker tone means more power: with pwm 1,000, tone 51 gives round(0.8 ×
                    // 1,000) = 800 and tone 255 gives 0.
                    value = static_cast<std::int64_t>(std::round((1 - tone / 255) * static_cast<double>(pwm)));
                } else if (layer.operation == Operation::threshold) {
                    // Strictly below: a tone equal to the threshold does not burn.
                    value = tone < layer.threshold ? pwm : 0;
                } else {
                    // Every raster operation not handled above takes this branch. With threshold
                    // 128, index 0 gives cutoff 8, so only tones below 8 burn there; a negative
                    // cutoff never burns.
                    const double cutoff = layer.threshold
                        + (bayerIndex[static_cast<std::size_t>(i % 4)][static_cast<std::size_t>(c % 4)] - 7.5) * bayerStep;
                    value = cutoff >= 0 && tone < std::min(cutoff, 255.0) ? pwm : 0;
                }
            }

            if (includePreview) {
                std::uint8_t& pixel = preview[previewRow * static_cast<std::size_t>(previewColumns)
                    + static_cast<std::size_t>(c * previewColumns / W)];
                // The preview starts white (255), and min keeps the darkest shade among cells
                // sharing a pixel.
                pixel = std::min(pixel, shade[static_cast<std::size_t>(value)]);
            }

            // A run ends at the edge where the next cell begins, with the power it was burnt at.
            if (s == 0) {
                // Each row opens with a rapid to its starting edge: the left edge on forward rows,
                // the right edge on reverse rows.
                const double x = layer.position.x + (forward ? 0.0 : 1.0) * layer.width;
                moves.emplace_back(Point{x, y}, std::nullopt, 0);
                running = value;
            } else if (value != running) {
                const double step = static_cast<double>(s);
                // The run boundary sits at the edge between cells s − 1 and s: with W = 4 and a 10
                // mm width, forward s = 2 gives position.x + 5 and reverse s = 1 gives position.x
                // + 7.5.
                const double x = layer.position.x + (forward ? step / width : (width - step) / width) * layer.width;
                // This move ends the previous run and carries that run's power, not the new
                // cell's.
                moves.emplace_back(Point{x, y}, layer.feed, running);
                running = value;
            }
        }
        // The last run ends at the far edge, so each row is one rapid plus one cut per power
        // change plus one more.
        moves.emplace_back(Point{forward ? layer.position.x + layer.width : layer.position.x, y}, layer.feed, running);
        // Counts only this layer's moves, once per row; compile checks the total with repeats.
        if (moves.size() > Plan::maxMoves)
            throw LaserError::limit();

        if (kernel) {
            // The next row's error becomes current, and a zeroed row enters two rows down.
            std::rotate(errors.begin(), errors.begin() + 1, errors.end());
            std::fill(errors[2].begin(), errors[2].end(), 0.0f);
        }
    }

    if (!includePreview)
        return std::nullopt;
    // The preview has the capped size, not the grid's.
    return Raster{previewColumns, previewRows, std::move(preview)};
}

} // namespace laser
