#include "LaserCore/Link/USBDevice.hpp"

#include "LaserCore/Base/Text.hpp"

namespace laser {

bool USBDevice::isLikelyLaser() const
{
    std::string names;
    for (const auto& name : {product, manufacturer}) {
        if (!name)
            continue;
        if (!names.empty())
            names += ' ';
        names += *name;
    }
    // Lower case, not case folding: a folded "ſ" or "ﬆ" would turn into ASCII letters and make
    // words match that do not.
    const std::string lower = lowerCased(names);
    for (std::string_view keyword : laserKeywords) {
        if (lower.find(keyword) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace laser
