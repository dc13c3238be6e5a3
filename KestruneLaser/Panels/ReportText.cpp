/*
 * Formats the lines of a controller report for display. The model line falls back to a prompt to
 * enter it by hand, and the optics line says whether the wattage came from the model's catalog or
 * from the firmware. The field, feed and USB lines return nothing when a needed setting or id is
 * missing, so the caller can drop the line. Numbers in those lines go through DisplayNumber. The
 * parameter dump formats each setting with settingValue, which uses std::to_chars and so needs no
 * locale.
 */
#include "KestruneLaser/Panels/ReportText.hpp"

#include "KestruneLaser/Toolkit/DisplayNumber.hpp"
#include "LaserCore/Link/GRBLSetting.hpp"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace kestrune {

namespace {

// Fixed notation reads best inside this range; outside it the exponent form is the shorter text.
constexpr double smallestFixed = 1e-4;
// Magnitudes from 1e16 up, and nonzero ones below 1e-4, are written in exponent form: 1e-5 gives
// "1e-05", 2e16 gives "2e+16".
constexpr double largestFixed = 1e16;

std::optional<double> setting(const laser::ControllerReport& report, int number)
{
    // The lookup goes by the GRBL setting number in the report's settings, and an empty result
    // means the setting is absent.
    return laser::GRBLSetting::value(report.settings, number);
}

QString hex4(int value)
{
    // At least four digits, zero-padded, base 16, upper case: 26 gives "001A".
    return QStringLiteral("%1").arg(static_cast<uint>(value), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString ReportText::model(const laser::ControllerReport& report)
{
    // Without a model hint the line asks for the model to be entered by hand.
    const QString hint = report.modelHint ? QString::fromStdString(*report.modelHint) : QStringLiteral("введите вручную");
    return QStringLiteral("Модель: ") + hint;
}

std::optional<QString> ReportText::field(const laser::ControllerReport& report)
{
    const auto width = setting(report, laser::GRBLSetting::maxTravelX);
    const auto height = setting(report, laser::GRBLSetting::maxTravelY);
    // Both travel settings are needed; with either one missing there is no line at all.
    if (!width || !height)
        return std::nullopt;
    return QStringLiteral("Рабочее поле по GRBL: ") + DisplayNumber::decimal(*width) + QStringLiteral(" × ")
        + DisplayNumber::decimal(*height) + QStringLiteral(" мм");
}

std::optional<QString> ReportText::feed(const laser::ControllerReport& report)
{
    const auto x = setting(report, laser::GRBLSetting::maxRateX);
    const auto y = setting(report, laser::GRBLSetting::maxRateY);
    if (!x || !y)
        return std::nullopt;
    // The lower axis rate is the limit shown: 5000 and 3000 give "3000 мм/мин" in the current
    // locale's digits.
    return QStringLiteral("Предел подачи по GRBL: ") + DisplayNumber::decimal(std::min(*x, *y))
        + QStringLiteral(" мм/мин");
}

QString ReportText::optics(const laser::ControllerReport& report)
{
    if (!report.opticalWatts)
        return QStringLiteral("Оптика: контроллер не сообщает");
    // The source label follows wattsFromCatalog: catalog passport when set, firmware answer
    // otherwise.
    return QStringLiteral("Оптика: ") + DisplayNumber::decimal(*report.opticalWatts) + QStringLiteral(" Вт · ")
        + (report.wattsFromCatalog ? QStringLiteral("паспорт модели") : QStringLiteral("ответ прошивки"));
}

std::optional<QString> ReportText::usb(const laser::ControllerReport& report)
{
    // No line unless the USB block and both of its ids are present.
    if (!report.usb || !report.usb->vendorID || !report.usb->productID)
        return std::nullopt;
    return QStringLiteral("USB VID:PID ") + hex4(*report.usb->vendorID) + QLatin1Char(':')
        + hex4(*report.usb->productID);
}

QString ReportText::parameters(const laser::ControllerReport& report)
{
    // The build information comes first, then the offsets, then the settings.
    QStringList lines;
    for (const std::string& line : report.buildInfo)
        lines << QString::fromStdString(line);
    for (const std::string& line : report.offsets)
        lines << QString::fromStdString(line);
    // std::map keeps the setting numbers in numeric order: $0, $10, $100.
    for (const auto& [number, value] : report.settings)
        lines << QLatin1Char('$') + QString::number(number) + QLatin1Char('=') + settingValue(value);
    return lines.join(QLatin1Char('\n'));
}

QString ReportText::settingValue(double value)
{
    // NaN and the infinities get fixed words before the magnitude test.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    std::array<char, 64> buffer{};
    const double magnitude = std::abs(value);
    // Zero counts as fixed, so 0 gives "0.0" and negative zero gives "-0.0".
    const bool fixed = magnitude == 0 || (magnitude >= smallestFixed && magnitude < largestFixed);
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
        fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    // to_chars writes ASCII only, so Latin-1 decoding keeps the text as written.
    QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // Only whole fixed numbers lack a point: 100 gives "100" and then "100.0"; exponent output is
    // left as written.
    if (fixed && !shown.contains(QLatin1Char('.')))
        shown += QStringLiteral(".0");
    return shown;
}

} // namespace kestrune
