/*
 * Copies laser settings between a source layer, the trace options and a traced layer, and predicts
 * the shade of a burn; from() leaves the tracing fields and the operation at their defaults.
 */
#include "KestruneLaser/Sheets/TraceOptions.hpp"

#include "LaserCore/Plan/Plan.hpp"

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
    // Out-of-range power or maxPWM returns nothing before machine.pwm and the shade calculation
    // see them.
    if (!laser::Layer::powerRange.contains(power) || !laser::Machine::maxPWMRange.contains(machine.maxPWM))
        return std::nullopt;
    return laser::Plan::relativeEngravingShade(machine.pwm(power), machine.maxPWM, feed, passes);
}

} // namespace kestrune
