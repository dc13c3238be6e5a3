/*
 * Derives a profile's model name, rated power and PWM value.
 */
#include "LaserCore/Model/Machine.hpp"

#include "LaserCore/Base/Text.hpp"

#include <cmath>

namespace laser {

std::string Machine::modelName() const
{
    if (!laser)
        return {};
    if (*laser == LaserModel::custom)
        return customModel ? trimmed(*customModel) : std::string();
    return laser->title();
}

std::optional<double> Machine::ratedWatts() const
{
    if (customWatts)
        return customWatts;
    return laser ? laser->watts() : std::nullopt;
}

std::int64_t Machine::pwm(double percent) const
{
    // Example: maxPWM 1000 and 12.34 % give 123.4, which becomes 123.
    return static_cast<std::int64_t>(std::round(percent / 100 * static_cast<double>(maxPWM)));
}

} // namespace laser
