#include "LaserCore/Link/GRBLRun.hpp"

#include "LaserCore/Plan/GCodeFormat.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <algorithm>
#include <cmath>

namespace laser {

namespace {

// Halves away from zero, to 0.001 mm: the precision of the jog command.
double roundedToMicrons(double millimetres)
{
    return std::round(millimetres * 1000) / 1000;
}

} // namespace

std::optional<MachinePosition> GRBLRun::move(const MachineAction& action, const Endpoint& endpoint,
    const ControllerReport& expected)
{
    Settings settings;
    const std::unique_ptr<SerialDevice> device = openController(endpoint, expected, settings);
    const std::string report = device->status();
    if (std::holds_alternative<MachineAction::Home>(action.value))
        return home(*device, settings, report);

    const auto positive = [&](int number) {
        const std::optional<double> value = setting(settings, number);
        return value && *value > 0;
    };
    if (!report.starts_with("<Idle|") || settings.empty() || !settingIs(settings, 13, 0)
        || !settingIs(settings, 20, 1) || !settingIs(settings, 22, 1) || !positive(130) || !positive(131))
        throw LaserError::invalid(
            "Станок должен быть базирован, в Idle, с включёнными мягкими пределами и отчётом в мм.");
    device->command("M5", querySeconds);
    const Point origin = workOffset(*device);
    device->command("G21 G54", querySeconds);

    if (std::holds_alternative<MachineAction::GoToOrigin>(action.value))
        return goToOrigin(*device, settings, origin);
    if (std::holds_alternative<MachineAction::SetOrigin>(action.value))
        return setOrigin(*device, settings, origin);
    return jog(*device, settings, origin, std::get<MachineAction::Jog>(action.value));
}

std::optional<MachinePosition> GRBLRun::home(SerialDevice& device, const Settings& settings, const std::string& report)
{
    if (settings.empty() || !settingIs(settings, 22, 1))
        throw LaserError::invalid("Базирование по концевикам выключено в GRBL ($22).");
    const bool idle = report.starts_with("<Idle|");
    if (!idle && !report.starts_with("<Alarm|"))
        throw LaserError::invalid("Перед базированием станок должен остановиться.");
    if (idle)
        device.command("M5", querySeconds);
    try {
        if (stopped())
            throw Cancelled();
        device.command("$H", homingSeconds);
        waitForIdle(device, false);
    } catch (...) {
        device.abortMotion();
        throw;
    }
    if (!settingIs(settings, 13, 0))
        return std::nullopt;
    try {
        device.command("G21 G54", querySeconds);
        return readPosition(device, std::nullopt);
    } catch (const LaserError&) {
        return std::nullopt;
    }
}

std::optional<MachinePosition> GRBLRun::goToOrigin(SerialDevice& device, const Settings& settings, Point origin)
{
    if (!withinTravel(settings, origin))
        throw LaserError::invalid("Рабочий ноль G54 вне машинных пределов.");
    try {
        device.command("G21 G90 G54 G0 X0 Y0 S0", motionSeconds);
        waitForIdle(device, false);
    } catch (...) {
        device.abortMotion();
        throw;
    }
    return positionIfReadable(device, origin);
}

MachinePosition GRBLRun::setOrigin(SerialDevice& device, const Settings& settings, Point origin)
{
    const MachinePosition here = readPosition(device, origin);
    if (!withinTravel(settings, here.machine))
        throw LaserError::invalid("Текущая позиция вне машинных пределов.");
    device.command("G10 L20 P1 X0 Y0", querySeconds);
    const Point written = workOffset(device);
    if (!(written.distance(here.machine) <= originTolerance))
        throw LaserError::invalid("GRBL не подтвердил запись рабочего нуля. Прочитайте положение перед повтором.");
    return MachinePosition{here.machine, {0, 0}};
}

std::optional<MachinePosition> GRBLRun::jog(SerialDevice& device, const Settings& settings, Point origin,
    const MachineAction::Jog& jog)
{
    const std::optional<double> maxRateX = setting(settings, 110);
    const std::optional<double> maxRateY = setting(settings, 111);
    if (!(minJogStep <= jog.step && jog.step <= maxJogStep) || settings.empty() || !maxRateX || !maxRateY
        || !(std::min(*maxRateX, *maxRateY) >= 1)
        || !(1 <= jog.feed && jog.feed <= std::min({*maxRateX, *maxRateY, maxJogFeed})))
        throw LaserError::invalid("Шаг должен быть 0,1–100 мм, а подача в пределах скорости станка.");

    const Point step = jog.direction.offset(jog.step);
    const Point offset{roundedToMicrons(step.x), roundedToMicrons(step.y)};
    const MachinePosition here = readPosition(device, origin);
    if (!withinTravel(settings, {here.machine.x + offset.x, here.machine.y + offset.y}))
        throw LaserError::invalid("Шаг выведет каретку за пределы станка.");

    std::string command = "$J=G91 G21 X";
    GCodeFormat::appendDecimal(command, offset.x);
    command += " Y";
    GCodeFormat::appendDecimal(command, offset.y);
    command += " F";
    GCodeFormat::appendDecimal(command, jog.feed);
    try {
        device.command(command, motionSeconds);
        waitForIdle(device, true);
    } catch (...) {
        // Ends the jog without resetting the controller, so its position stays known.
        device.cancelJog();
        throw;
    }
    return positionIfReadable(device, origin);
}

MachinePosition GRBLRun::readPosition(SerialDevice& device, std::optional<Point> origin)
{
    const Point zero = origin ? *origin : workOffset(device);
    const std::string report = device.status();
    std::string_view fields = std::string_view(report).substr(0, report.size() - 1); // without ">"
    while (!fields.empty()) {
        const std::size_t bar = fields.find('|');
        const std::string_view field = fields.substr(0, bar);
        fields.remove_prefix(bar == std::string_view::npos ? fields.size() : bar + 1);
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == field.size())
            continue;
        const std::string_view name = field.substr(0, colon);
        if (name != "MPos" && name != "WPos")
            continue;
        const auto numbers = threeNumbers(field.substr(colon + 1));
        if (!numbers)
            continue;
        const Point read{(*numbers)[0], (*numbers)[1]};
        if (name == "MPos")
            return {read, {read.x - zero.x, read.y - zero.y}};
        return {{read.x + zero.x, read.y + zero.y}, read};
    }
    throw LaserError::invalid("GRBL не сообщил координаты каретки.");
}

std::optional<MachinePosition> GRBLRun::positionIfReadable(SerialDevice& device, Point origin)
{
    try {
        return readPosition(device, origin);
    } catch (const LaserError&) {
        return std::nullopt;
    }
}

} // namespace laser
