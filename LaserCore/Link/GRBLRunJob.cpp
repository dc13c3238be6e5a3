/*
 * Runs a whole job in one session. The port is opened and the controller checked, then the "$$"
 * settings are matched against the machine profile and the job's corners, shifted by G54, are
 * checked against the travel. Homing, when asked, and the streaming of each command block line by
 * line run inside guardMotion with abortMotion. After each block the code waits for the machine to
 * rest and reports progress.
 */
#include "LaserCore/Link/GRBLRun.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/GRBLStatus.hpp"

#include <algorithm>

namespace laser {

void GRBLRun::run(const Plan& plan, const Endpoint& endpoint, bool home, const ControllerReport& expected,
    const Progress& progress)
{
    // An empty plan is refused before the port is opened.
    if (plan.moves.empty())
        throw LaserError::invalid("Нет траекторий для обработки");
    Settings settings;
    const std::unique_ptr<SerialDevice> device = openController(endpoint, expected, settings);
    // Declared after the device, so it is destroyed first and reads the device's last status while
    // the device still exists, on return or on throw.
    const KeepLastStatus keep{*device, lastStatus_};

    const std::optional<double> maxRateX = GRBLSetting::value(settings, GRBLSetting::maxRateX);
    const std::optional<double> maxRateY = GRBLSetting::value(settings, GRBLSetting::maxRateY);
    const std::optional<double> travelX = GRBLSetting::value(settings, GRBLSetting::maxTravelX);
    const std::optional<double> travelY = GRBLSetting::value(settings, GRBLSetting::maxTravelY);
    const Machine& machine = plan.machine;
    const auto is = [&](int number, double value) { return GRBLSetting::is(settings, number, value); };
    // The `!(a <= b)` form also refuses a NaN. For example, a profile maxFeed of 6000 with
    // $110=5000 is refused.
    if (settings.empty() || !is(GRBLSetting::softLimits, 1) || !is(GRBLSetting::homingCycle, 1)
        || !is(GRBLSetting::reportInches, 0) || !maxRateX || !maxRateY || !travelX || !travelY
        || !(machine.maxFeed <= std::min(*maxRateX, *maxRateY)) || !(machine.width <= *travelX)
        || !(machine.height <= *travelY))
        throw LaserError::invalid("Проверьте $20 (мягкие пределы), $22 (базирование), $13 (мм), скорости и размеры поля");
    // Only a powered plan needs laser mode, $31=0 and $30 equal to the profile's maxPWM.
    if (plan.isPowered()
        && !(is(GRBLSetting::laserMode, 1) && is(GRBLSetting::maxSpindleSpeed, static_cast<double>(machine.maxPWM))
            && is(GRBLSetting::minSpindleSpeed, 0)))
        throw LaserError::invalid("Для лазера требуются $32=1, $31=0 и совпадение $30 с профилем");

    const Point origin = workOffset(*device);
    const Plan::Bounds bounds = *plan.bounds();
    // Both plan corners are shifted into machine coordinates: with origin (−200, −150) and bounds
    // (0, 0)–(100, 80), the points (−200, −150) and (−100, −70) must both lie within the travel.
    if (!withinTravel(settings, {bounds.min.x + origin.x, bounds.min.y + origin.y})
        || !withinTravel(settings, {bounds.max.x + origin.x, bounds.max.y + origin.y}))
        throw LaserError::invalid("Траектория выходит за пределы станка. Проверьте рабочий ноль G54 и опору задания.");

    // From homing or the first job line on, the machine may be moving: every failure then
    // brings it to rest (feed hold, soft reset) before the error is reported.
    bool motion = home;
    guardMotion(*device, Halt::abortMotion, motion, [&] {
        if (home)
            device->command("$H", homingSeconds);
        // Idle is required whether or not homing ran.
        if (GRBLStatus::parse(device->status()).state != GRBLStatus::State::idle)
            throw LaserError::invalid("Контроллер должен быть в состоянии Idle после базирования");

        const std::vector<std::vector<std::string>> blocks = plan.commandBlocks();
        std::int64_t total = 0;
        for (const auto& block : blocks)
            total += static_cast<std::int64_t>(block.size());
        const auto moveCount = static_cast<std::int64_t>(plan.moves.size());
        std::int64_t sent = 0;
        std::int64_t movesDone = 0;
        const auto report = [&] {
            if (progress)
                progress(sent, total, movesDone);
        };
        for (std::size_t index = 0; index < blocks.size(); ++index) {
            // Where this block started in `sent`, so that its first line can be recognised.
            const std::int64_t blockStart = sent;
            for (const std::string& line : blocks[index]) {
                // A stop is checked before each line, so no new line goes out after stop() is
                // seen.
                throwIfStopped(stop_.get_token());
                // Set before the send, so a failure during the first line still halts the machine.
                motion = true;
                device->commandWhileRunning(line, options_.lineBudget, options_.statusPoll);
                ++sent;
                // The first line of a block tells that its pass is now being sent; a short block
                // would otherwise report only when it has ended.
                if (sent == blockStart + 1 || sent % progressLines == 0)
                    report();
            }
            // Each block must come to rest before the next is sent and before its moves are
            // counted as done.
            waitForIdle(*device, false);
            // With passes, the count is the pass's range end, held within 0 … moveCount; without
            // passes every move counts as done after each block.
            movesDone = plan.passes.empty() ? moveCount
                                            : std::clamp<std::int64_t>(plan.passes[index].range.end, 0, moveCount);
            report();
        }
    });
}

} // namespace laser
