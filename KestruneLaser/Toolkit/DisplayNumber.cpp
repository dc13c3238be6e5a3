#include "KestruneLaser/Toolkit/DisplayNumber.hpp"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrune::DisplayNumber {

namespace {

constexpr int maximumFractionDigits = 3;
constexpr double largestPercent = 1e15; // beyond it a percentage means nothing; keeps the cast defined

// Languages whose percentages put a no-break space before the sign; the others write none.
bool spacedPercent(QLocale::Language language)
{
    switch (language) {
    case QLocale::Russian:
    case QLocale::Belarusian:
    case QLocale::German:
    case QLocale::French:
    case QLocale::Spanish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Swedish:
    case QLocale::Finnish:
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk:
    case QLocale::Danish:
        return true;
    default:
        return false;
    }
}

} // namespace

QString decimal(double value, Grouping grouping)
{
    QLocale locale;
    if (grouping == Grouping::none)
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', maximumFractionDigits);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // A tiny negative value rounds to zero; it shows without a sign.
    if (text == locale.negativeSign() + locale.zeroDigit())
        text = locale.zeroDigit();
    return text;
}

QString percent(double share)
{
    const QLocale locale;
    double whole = std::isfinite(share) ? std::clamp(std::round(share * 100), -largestPercent, largestPercent) : 0;
    if (whole == 0)
        whole = 0; // no "-0"
    const QString number = locale.toString(static_cast<qlonglong>(whole));
    return spacedPercent(locale.language()) ? number + QChar(0x00A0) + locale.percent() : number + locale.percent();
}

QString whole(std::int64_t value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

} // namespace kestrune::DisplayNumber
