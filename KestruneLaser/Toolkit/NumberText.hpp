#pragma once

#include <QString>

namespace kestrune {

// Numbers shown in the window, in the user's current locale (QLocale()). Never for G-code,
// files or controller commands, which stay in the C locale.
class NumberText {
public:
    // The locale's default decimal format: grouped digits, at most three decimals, no trailing
    // zeros (12.5 mm, 1 234,5 in Russian).
    static QString decimal(double value);
    // A fraction 0…1 as a whole-number percentage the way the locale writes it (50%, 50 %).
    static QString percent(double fraction);
};

} // namespace kestrune
