#include "LaserCore/Model/Machine.hpp"

#include "LaserCore/Base/Text.hpp"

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

} // namespace laser
