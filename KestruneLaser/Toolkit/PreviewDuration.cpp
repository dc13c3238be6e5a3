/*
 * Formats an estimated duration in seconds as short approximate text, rounded up to seconds,
 * minutes with seconds, or hours with minutes depending on its size, and supplies two fixed help
 * texts.
 */
#include "KestruneLaser/Toolkit/PreviewDuration.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrune {

QString PreviewDuration::text(double seconds)
{
    // The negated test also sends NaN here, since every comparison with NaN is false.
    if (!(seconds >= 1))
        return QStringLiteral("≈ < 1 с");
    // 2^63 is the first double outside the signed 64-bit range.
    constexpr double limit = 9223372036854775808.0;
    const double rounded = std::ceil(seconds);
    // Example: 3661.2 rounds up to 3662, which is at least 3600, so the result is 1 h and 3662 /
    // 60 % 60 = 1 min, and the 2 leftover seconds are dropped.
    const std::int64_t whole
        = rounded >= limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(rounded);
    if (whole < 60)
        return QStringLiteral("≈ %1 с").arg(whole);
    if (whole < 3600)
        return QStringLiteral("≈ %1 мин %2 с").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("≈ %1 ч %2 мин").arg(whole / 3600).arg(whole / 60 % 60);
}

QString PreviewDuration::exposure()
{
    return QStringLiteral("Оттенок показывает относительное воздействие по мощности, скорости и проходам. "
                          "Реальная глубина и цвет зависят от материала.");
}

QString PreviewDuration::detail()
{
    return QStringLiteral("По траекториям и заданной подаче, с переездами между ними. Разгон, базирование, "
                          "подвод каретки к началу и задержки контроллера увеличивают время.");
}

} // namespace kestrune
