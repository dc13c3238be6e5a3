#pragma once

#include <QString>

#include <cstdint>

namespace kestrune {

// Every number the window shows, in the user's current locale (QLocale()). Never for G-code,
// files or controller commands, which stay in the C locale. Main thread only.
namespace DisplayNumber {

enum class Grouping {
    locale, // the locale's thousands separator: amounts inside sentences (1 500 мм)
    none, // digits only: the text of an editable field, which must read back as typed
};

// At most three fraction digits, no trailing zeros, no "-0": 300 shows as 300, 12.5 as 12,5 in
// Russian, 1.23456 as 1.235 in English.
QString decimal(double value, Grouping grouping = Grouping::locale);

// A share 0…1 as a whole percentage the way the locale writes one: 0.374 reads "37 %" in Russian
// (a no-break space before the sign) and "37%" in English or Ukrainian.
QString percent(double share);

// A whole number without grouping, for settings that are identifiers rather than amounts (a TCP
// port, the PWM range): 8080 never shows as 8 080.
QString whole(std::int64_t value);

} // namespace DisplayNumber

} // namespace kestrune
