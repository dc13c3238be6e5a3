#include "LaserCore/USBDevice.hpp"

#include "LaserCore/Text.hpp"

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
    const std::string folded = caseFolded(names);
    for (std::string_view keyword : laserKeywords) {
        if (folded.find(keyword) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace laser
