#include "LaserCore/USBDevice.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace laser {

namespace {

// Unicode lower case, independent of the user's locale. Lower case, not case folding: a
// folded "ſ" or "ﬆ" would turn into ASCII letters and make words match that do not.
std::string lowercased(const std::string& text)
{
    std::string lower;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return lower;
}

} // namespace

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
    const std::string lower = lowercased(names);
    for (std::string_view keyword : laserKeywords) {
        if (lower.find(keyword) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace laser
