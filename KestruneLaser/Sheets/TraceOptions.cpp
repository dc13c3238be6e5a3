#include "KestruneLaser/Sheets/TraceOptions.hpp"

#include "LaserCore/Plan/Plan.hpp"
#include "LaserCore/Plan/Planner.hpp"

#include <cmath>

namespace kestrune {

TraceOptions TraceOptions::from(const laser::Layer& source)
{
    TraceOptions options;
    options.feed = source.feed;
    options.power = source.power;
    options.passes = source.passes;
    options.interval = source.interval;
    return options;
}

laser::Layer TraceOptions::applied(laser::Layer traced) const
{
    traced.operation = operation;
    traced.feed = feed;
    traced.power = power;
    traced.passes = passes;
    traced.interval = interval;
    return traced;
}

std::optional<std::uint8_t> TraceOptions::engravingShade(const laser::Machine& machine) const
{
    if (!(power >= 0 && power <= 100) || machine.maxPWM < 1 || machine.maxPWM > laser::Planner::maxMachinePWM)
        return std::nullopt;
    // Halves away from zero, as the planner rounds its S values.
    const auto pwm = static_cast<std::int64_t>(std::round(power * static_cast<double>(machine.maxPWM) / 100));
    return laser::Plan::relativeEngravingShade(pwm, machine.maxPWM, feed, passes);
}

} // namespace kestrune
