/*
 * Looks up settings by number in a "$$" map: a missing number gives no value, and is() is false
 * for it.
 */
#include "LaserCore/Link/GRBLSetting.hpp"

namespace laser {

std::optional<double> GRBLSetting::value(const Map& settings, int number)
{
    const auto found = settings.find(number);
    if (found == settings.end())
        return std::nullopt;
    return found->second;
}

bool GRBLSetting::is(const Map& settings, int number, double expected)
{
    const std::optional<double> found = value(settings, number);
    // The test is exact equality of doubles; "$30=1000.000" parses to 1000 and matches an expected
    // 1000.
    return found && *found == expected;
}

} // namespace laser
