/*
 * Turns numbers into display text in the current QLocale. A decimal is written to three places,
 * then trailing zeros, a bare point and a negative zero are removed. A percentage is rounded to a
 * whole number and gets a no-break space before the sign in the listed languages.
 */
#include "KestruneLaser/Toolkit/NumberText.hpp"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

constexpr int maximumFractionDigits = 3;

// Languages whose percentages put a non-breaking space before the sign.
bool spacedPercent(QLocale::Language language)
{
    switch (language) {
    case QLocale::Russian:
    case QLocale::Belarusian:
    case QLocale::Kazakh:
    case QLocale::German:
    case QLocale::French:
    case QLocale::Spanish:
    case QLocale::Czech:
    case QLocale::Polish:
    case QLocale::Swedish:
    case QLocale::Finnish:
    case QLocale::NorwegianBokmal:
    case QLocale::Danish:
        return true;
    default:
        return false;
    }
}

} // namespace

QString NumberText::decimal(double value)
{
    const QLocale locale;
    // 12.5 becomes "12.500", then "12.5". 2.0 becomes "2.000", then "2.", then "2".
    QString text = locale.toString(value, 'f', maximumFractionDigits);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // -0.0004 becomes "-0.000", then "-0", which is shown as "0".
    if (text == locale.negativeSign() + locale.zeroDigit())
        text = locale.zeroDigit();
    return text;
}

QString NumberText::percent(double fraction)
{
    const QLocale locale;
    // 0.5 becomes 50. NaN and infinities become 0, and the clamp keeps the value inside the range
    // of qlonglong before the cast.
    const double whole = std::isfinite(fraction) ? std::clamp(std::round(fraction * 100), -1e15, 1e15) : 0;
    const QString number = locale.toString(static_cast<qlonglong>(whole));
    return spacedPercent(locale.language()) ? number + QChar(0x00A0) + locale.percent()
                                            : number + locale.percent();
}

} // namespace kestrune
