#include "KestruneLaser/Toolkit/DisplayNumber.hpp"

#include <QLocale>

#include <cmath>

namespace kestrune::DisplayNumber {

namespace {

constexpr double fractionScale = 1000; // three fraction digits

// Languages whose percentages carry no space before the sign; the others put a no-break space.
bool percentWithoutSpace(QLocale::Language language)
{
    switch (language) {
    case QLocale::English:
    case QLocale::Chinese:
    case QLocale::Japanese:
    case QLocale::Korean:
    case QLocale::Italian:
    case QLocale::Portuguese:
    case QLocale::Dutch:
    case QLocale::Hebrew:
        return true;
    default:
        return false;
    }
}

} // namespace

QString decimal(double value)
{
    if (!std::isfinite(value))
        return QLocale().toString(value);
    double rounded = std::round(value * fractionScale) / fractionScale;
    if (!std::isfinite(rounded)) // beyond the range where three decimals mean anything
        rounded = value;
    if (rounded == 0)
        rounded = 0; // no "-0"
    return QLocale().toString(rounded, 'f', QLocale::FloatingPointShortest);
}

QString percent(double share)
{
    const QLocale locale;
    double whole = std::round(share * 100);
    if (whole == 0)
        whole = 0; // no "-0"
    const QString number = locale.toString(whole, 'f', 0);
    const QString separator = percentWithoutSpace(locale.language()) ? QString() : QStringLiteral("\u00A0");
    return number + separator + locale.percent();
}

QString whole(std::int64_t value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

} // namespace kestrune::DisplayNumber
