#pragma once

#include <string>

namespace laser {

// Text settings kept on a lettering layer so the lettering can be edited again.
struct Lettering {
    std::string body;
    std::string font; // PostScript name
    bool dropCap = false;
    bool centered = false;

    bool operator==(const Lettering&) const = default;
};

} // namespace laser
