#pragma once

#include <QString>

namespace kestrune {

// The short text of an estimated duration ("≈ 1 мин 1 с") and the two help texts that explain
// what the estimates and the preview shades mean.
class PreviewDuration {
public:
    // Seconds rounded up; below one second "≈ < 1 с"; minutes with seconds below an hour, hours
    // with minutes from an hour on. Not-a-number reads as below one second and values beyond the
    // 64-bit range saturate, so no estimate can stop the program.
    static QString text(double seconds);

    static QString exposure();
    static QString detail();
};

} // namespace kestrune
