/*
 * Builds test records from the machine profile and a layer, and finds the closest saved test.
 * `described` checks every field a match needs and gives none for an incomplete profile or layer.
 * `sample` turns that none into an error. `recommend` probes with neutral settings and scans the
 * project's saved tests through `matches`, keeping the least darkness difference.
 */
#include "LaserCore/Model/Advisor.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/RasterTone.hpp"
#include "LaserCore/Base/Text.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace laser {

namespace {

constexpr const char* incompleteMessage = "Укажите модель, оптическую мощность, материал, толщину и параметры удачной пробы";

bool within(double value, double lo, double hi) { return lo <= value && value <= hi; }

// Feed is bounded by the machine's current maxFeed, so a saved test stops matching once the
// profile's maxFeed drops below its feed.
bool settingsUsable(double feed, double power, std::int64_t passes, double maxFeed)
{
    return within(feed, Advisor::minFeed, maxFeed) && within(power, Advisor::minPower, Advisor::maxPower)
        && Layer::passesRange.contains(passes);
}

bool matches(const Calibration& saved, const Calibration& probe, double maxFeed)
{
    // Example: thickness 3.0 and 3.05 differ by about 0.05, not below 0.05 − 1e-9, so they do not
    // match. Darkness 0.5 and 0.65 differ by about 0.15, within 0.15 + 1e-9, so they do.
    return saved.model == probe.model && saved.watts == probe.watts
        && equalIgnoringCase(saved.material, probe.material)
        && std::abs(saved.thickness - probe.thickness) < Advisor::thicknessTolerance - Advisor::decimalSlack
        && saved.operation == probe.operation
        && std::abs(saved.interval - probe.interval) < Advisor::intervalTolerance - Advisor::decimalSlack
        && std::abs(saved.darkness - probe.darkness) <= Advisor::darknessTolerance + Advisor::decimalSlack
        && settingsUsable(saved.feed, saved.power, saved.passes, maxFeed);
}

// The test the profile and the layer describe, with the given settings in place of the
// layer's own (the recommendation probes with neutral ones without copying the raster).
std::optional<Calibration> described(const Project& project, const Layer& layer, double feed, double power,
    std::int64_t passes)
{
    const Machine& machine = project.machine;
    // A missing rating becomes 0, outside wattsRange, so the profile is refused.
    const double watts = machine.ratedWatts().value_or(0);
    if (!Machine::wattsRange.contains(watts) || !machine.material)
        return std::nullopt;
    std::string material = trimmed(*machine.material);
    std::string model = machine.modelName();
    if (material.empty() || model.empty() || !machine.thickness)
        return std::nullopt;
    const double thickness = *machine.thickness;
    // Written as !(maxFeed >= minFeed) so that a NaN maxFeed is refused too.
    if (!within(thickness, Advisor::minThickness, Advisor::maxThickness) || !(machine.maxFeed >= Advisor::minFeed)
        || !settingsUsable(feed, power, passes, machine.maxFeed)
        || !Layer::intervalRange.contains(layer.interval))
        return std::nullopt;
    const std::optional<double> darkness = Advisor::darkness(layer);
    if (!darkness)
        return std::nullopt;

    Calibration calibration;
    calibration.id = Uuid::random();
    calibration.model = std::move(model);
    calibration.watts = watts;
    calibration.material = std::move(material);
    calibration.thickness = thickness;
    calibration.operation = layer.operation;
    calibration.darkness = *darkness;
    calibration.interval = layer.interval;
    calibration.feed = feed;
    calibration.power = power;
    calibration.passes = passes;
    return calibration;
}

} // namespace

Calibration Advisor::sample(const Project& project, const Layer& layer)
{
    std::optional<Calibration> calibration = described(project, layer, layer.feed, layer.power, layer.passes);
    if (!calibration)
        throw LaserError::invalid(incompleteMessage);
    return std::move(*calibration);
}

std::optional<double> Advisor::darkness(const Layer& layer)
{
    if (!layer.operation.isRaster())
        return 1.0;
    if (!layer.raster || layer.raster->pixels.empty())
        return std::nullopt;
    const PixelBuffer& pixels = layer.raster->pixels;
    const std::size_t count = pixels.size();
    // Example: 10000 bytes give stride 10000 / 4096 = 2 and 5000 samples; 4096 bytes or fewer are
    // read byte by byte.
    const std::size_t stride = count <= darknessSamples ? 1 : count / darknessSamples;
    double coverage = 0;
    std::size_t samples = 0;
    for (std::size_t i = 0; i < count; i += stride, ++samples) {
        const double tone = RasterTone::of(pixels[i], layer);
        // Threshold counts a sample as burnt when its tone is below the layer's threshold. Other
        // raster operations add 1 − tone/255, so tone 0 adds 1 and tone 255 adds 0.
        if (layer.operation == Operation::threshold)
            coverage += tone < layer.threshold ? 1 : 0;
        else
            coverage += 1 - tone / 255;
    }
    const double mean = coverage / static_cast<double>(samples);
    // Pixels are non-empty here, so samples is at least 1, and only a non-finite tone can make the
    // mean non-finite.
    if (!std::isfinite(mean))
        return std::nullopt;
    return mean;
}

std::optional<Calibration> Advisor::recommend(const Project& project, const Layer& layer)
{
    if (!project.calibration)
        return std::nullopt;
    // Feed 1, power 1 and passes 1 pass settingsUsable whenever maxFeed ≥ 1. A failed probe
    // therefore comes from the profile or the layer's interval or raster, never from the layer's
    // own settings.
    const std::optional<Calibration> probe = described(project, layer, 1, 1, 1);
    if (!probe)
        return std::nullopt;

    const Calibration* best = nullptr;
    double bestDifference = 0;
    for (const Calibration& saved : *project.calibration) {
        if (!matches(saved, *probe, project.machine.maxFeed))
            continue;
        // Differences equal as decimals (0.45 and 0.55 around 0.5) are a tie, which the earlier test wins.
        const double difference = std::abs(saved.darkness - probe->darkness);
        // The first matching test always sets best; a later one replaces it only when closer by
        // more than decimalSlack.
        if (!best || difference < bestDifference - decimalSlack) {
            best = &saved;
            bestDifference = difference;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace laser
