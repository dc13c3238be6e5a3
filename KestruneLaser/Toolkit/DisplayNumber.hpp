#pragma once

#include <QString>

#include <cstdint>

namespace kestrune {

// Numbers inside the panels' sentences, in the user's current locale. Main thread only (QLocale()).
namespace DisplayNumber {

// The locale's ordinary decimal style: its grouping, at most three fraction digits, no trailing
// zeros (300 shows as 300, 12.5 as 12,5 in Russian).
QString decimal(double value);

// A share 0…1 as a whole percentage the way the locale writes one: 0.374 reads "37 %" in Russian
// (a no-break space before the sign) and "37%" in English.
QString percent(double share);

// A whole number without grouping, for settings that are identifiers rather than amounts (a TCP
// port, the PWM range): 8080 never shows as 8 080.
QString whole(std::int64_t value);

} // namespace DisplayNumber

} // namespace kestrune
