/*
 * Carries out one manual action: homing, a rapid to the work zero, setting the work zero at the
 * carriage, or a relative jog. move opens the controller and reads its state, then homes directly,
 * which is also allowed from Alarm. Other actions first need Idle, mm reports, soft limits and
 * homing switched on; the laser is turned off with M5, the G54 offset is read and G21 G54 selected
 * before dispatching. Motion runs inside guardMotion, and the position afterwards is read relative
 * to G54. Once the motion has succeeded, that position is optional.
 */
#include "LaserCore/Link/GRBLRun.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/GRBLStatus.hpp"
#include "LaserCore/Plan/GCodeFormat.hpp"

#include <algorithm>
#include <cmath>

namespace laser {

namespace {

// Halves away from zero, to 0.001 mm: the precision of the jog command.
double roundedToMicrons(double millimetres)
{
    // Example: 1.2345 becomes 1234.5, rounds to 1235 and gives 1.235; −0.0005 gives −0.001.
    return std::round(millimetres * 1000) / 1000;
}

} // namespace

std::optional<MachinePosition> GRBLRun::move(const MachineAction& action, const Endpoint& endpoint,
    const ControllerReport& expected)
{
    Settings settings;
    const std::unique_ptr<SerialDevice> device = openController(endpoint, expected, settings);
    const KeepLastStatus keep{*device, lastStatus_};
    // Read once, before the dispatch; home uses it to allow Alarm.
    const GRBLStatus::State state = GRBLStatus::parse(device->status()).state;
    if (std::holds_alternative<MachineAction::Home>(action.value))
        return home(*device, settings, state);

    const auto positive = [&](int number) {
        const std::optional<double> value = GRBLSetting::value(settings, number);
        return value && *value > 0;
    };
    const auto is = [&](int number, double value) { return GRBLSetting::is(settings, number, value); };
    // These checks apply to every action except homing, which has its own checks.
    if (state != GRBLStatus::State::idle || settings.empty() || !is(GRBLSetting::reportInches, 0)
        || !is(GRBLSetting::softLimits, 1) || !is(GRBLSetting::homingCycle, 1) || !positive(GRBLSetting::maxTravelX)
        || !positive(GRBLSetting::maxTravelY))
        throw LaserError::invalid(
            "Станок должен быть базирован, в Idle, с включёнными мягкими пределами и отчётом в мм.");
    // M5 turns the beam off before anything else is sent.
    device->command("M5", querySeconds);
    const Point origin = workOffset(*device);
    // Selects millimetres and the G54 frame, which goToOrigin's X0 Y0 and the jog rely on.
    device->command("G21 G54", querySeconds);

    if (std::holds_alternative<MachineAction::GoToOrigin>(action.value))
        return goToOrigin(*device, settings, origin);
    if (std::holds_alternative<MachineAction::SetOrigin>(action.value))
        return setOrigin(*device, settings, origin);
    return jog(*device, settings, origin, std::get<MachineAction::Jog>(action.value));
}

std::optional<MachinePosition> GRBLRun::home(SerialDevice& device, const Settings& settings, GRBLStatus::State state)
{
    if (settings.empty() || !GRBLSetting::is(settings, GRBLSetting::homingCycle, 1))
        throw LaserError::invalid("Базирование по концевикам выключено в GRBL ($22).");
    const bool idle = state == GRBLStatus::State::idle;
    // Only Idle or Alarm may home; any other state, such as a running motion, is refused.
    if (!idle && state != GRBLStatus::State::alarm)
        throw LaserError::invalid("Перед базированием станок должен остановиться.");
    // M5 is sent only in Idle; in Alarm, homing is sent directly.
    if (idle)
        device.command("M5", querySeconds);
    guardMotion(device, Halt::abortMotion, [&] {
        // A stop requested before homing starts sends nothing, yet guardMotion still writes the
        // abort bytes.
        throwIfStopped(stop_.get_token());
        device.command("$H", homingSeconds);
        waitForIdle(device, false);
    });
    // With inch reports, positions could not be taken as millimetres, so none is returned.
    if (!GRBLSetting::is(settings, GRBLSetting::reportInches, 0))
        return std::nullopt;
    // Homing has already succeeded, so a failed position read gives no position instead of an
    // error; passing nullopt makes readPosition read G54 again.
    try {
        device.command("G21 G54", querySeconds);
        return readPosition(device, std::nullopt);
    } catch (const LaserError&) {
        return std::nullopt;
    }
}

std::optional<MachinePosition> GRBLRun::goToOrigin(SerialDevice& device, const Settings& settings, Point origin)
{
    // The target is the G54 zero itself, so the same travel test guards the rapid.
    if (!withinTravel(settings, origin))
        throw LaserError::invalid("Рабочий ноль G54 вне машинных пределов.");
    guardMotion(device, Halt::abortMotion, [&] {
        device.command("G21 G90 G54 G0 X0 Y0 S0", motionSeconds);
        waitForIdle(device, false);
    });
    return positionIfReadable(device, origin);
}

MachinePosition GRBLRun::setOrigin(SerialDevice& device, const Settings& settings, Point origin)
{
    // Nothing moves here, so no guardMotion: the offset is written and then read back.
    const MachinePosition here = readPosition(device, origin);
    if (!withinTravel(settings, here.machine))
        throw LaserError::invalid("Текущая позиция вне машинных пределов.");
    // L20 P1 with X0 Y0 makes the current carriage position the G54 zero; the offset read back
    // must match the carriage within originTolerance, and a NaN distance also fails.
    device.command("G10 L20 P1 X0 Y0", querySeconds);
    const Point written = workOffset(device);
    if (!(written.distance(here.machine) <= originTolerance))
        throw LaserError::invalid("GRBL не подтвердил запись рабочего нуля. Прочитайте положение перед повтором.");
    return MachinePosition{here.machine, {0, 0}};
}

std::optional<MachinePosition> GRBLRun::jog(SerialDevice& device, const Settings& settings, Point origin,
    const MachineAction::Jog& jog)
{
    const std::optional<double> maxRateX = GRBLSetting::value(settings, GRBLSetting::maxRateX);
    const std::optional<double> maxRateY = GRBLSetting::value(settings, GRBLSetting::maxRateY);
    // Example: with $110=3000 and $111=2500, a feed of 2600 is refused, and a step of 0.05 or 150
    // mm is refused whatever the feed.
    if (!(minJogStep <= jog.step && jog.step <= maxJogStep) || settings.empty() || !maxRateX || !maxRateY
        || !(std::min(*maxRateX, *maxRateY) >= 1)
        || !(1 <= jog.feed && jog.feed <= std::min({*maxRateX, *maxRateY, maxJogFeed})))
        throw LaserError::invalid("Шаг должен быть 0,1–100 мм, а подача в пределах скорости станка.");

    const Point step = jog.direction.offset(jog.step);
    // Rounding before the travel test makes the checked target the same as the distance the
    // command sends.
    const Point offset{roundedToMicrons(step.x), roundedToMicrons(step.y)};
    const MachinePosition here = readPosition(device, origin);
    // The target is tested against the travel before any byte is written.
    if (!withinTravel(settings, {here.machine.x + offset.x, here.machine.y + offset.y}))
        throw LaserError::invalid("Шаг выведет каретку за пределы станка.");

    // Builds a relative, millimetre jog of the form "$J=G91 G21 X… Y… F…".
    std::string command = "$J=G91 G21 X";
    GCodeFormat::appendDecimal(command, offset.x);
    command += " Y";
    GCodeFormat::appendDecimal(command, offset.y);
    command += " F";
    GCodeFormat::appendDecimal(command, jog.feed);
    // Jog cancel ends the jog without resetting the controller, so its position stays known.
    guardMotion(device, Halt::cancelJog, [&] {
        device.command(command, motionSeconds);
        // allowJog lets the wait accept Jog while the jog is still running.
        waitForIdle(device, true);
    });
    return positionIfReadable(device, origin);
}

MachinePosition GRBLRun::readPosition(SerialDevice& device, std::optional<Point> origin)
{
    // Takes the G54 offset from the caller when it was already read, or reads it here.
    const Point zero = origin ? *origin : workOffset(device);
    // GRBL reports one of the two, as its $10 asks; G92 and TLO are known to be zero, so G54
    // alone relates them.
    const GRBLStatus status = GRBLStatus::parse(device.status());
    // Example: with zero (−200, −150), a machine position of (−180, −140) gives the work position
    // (20, 10), and a work report of (20, 10) gives back the same machine position.
    if (const auto machine = status.machine)
        return {*machine, {machine->x - zero.x, machine->y - zero.y}};
    if (const auto work = status.work)
        return {{work->x + zero.x, work->y + zero.y}, *work};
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
