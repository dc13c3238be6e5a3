#include "LaserCore/Link/GRBLRun.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <algorithm>

namespace laser {

void GRBLRun::run(const Plan& plan, const Endpoint& endpoint, bool home, const ControllerReport& expected,
    const Progress& progress)
{
    if (plan.moves.empty())
        throw LaserError::invalid("Нет траекторий для обработки");
    Settings settings;
    const std::unique_ptr<SerialDevice> device = openController(endpoint, expected, settings);

    const std::optional<double> maxRateX = setting(settings, 110);
    const std::optional<double> maxRateY = setting(settings, 111);
    const std::optional<double> travelX = setting(settings, 130);
    const std::optional<double> travelY = setting(settings, 131);
    const Machine& machine = plan.machine;
    if (settings.empty() || !settingIs(settings, 20, 1) || !settingIs(settings, 22, 1) || !settingIs(settings, 13, 0)
        || !maxRateX || !maxRateY || !travelX || !travelY || !(machine.maxFeed <= std::min(*maxRateX, *maxRateY))
        || !(machine.width <= *travelX) || !(machine.height <= *travelY))
        throw LaserError::invalid("Проверьте $20 (мягкие пределы), $22 (базирование), $13 (мм), скорости и размеры поля");
    if (plan.isPowered()
        && !(settingIs(settings, 32, 1) && settingIs(settings, 30, static_cast<double>(machine.maxPWM))
            && settingIs(settings, 31, 0)))
        throw LaserError::invalid("Для лазера требуются $32=1, $31=0 и совпадение $30 с профилем");

    const Point origin = workOffset(*device);
    const Plan::Bounds bounds = *plan.bounds();
    if (!withinTravel(settings, {bounds.min.x + origin.x, bounds.min.y + origin.y})
        || !withinTravel(settings, {bounds.max.x + origin.x, bounds.max.y + origin.y}))
        throw LaserError::invalid("Траектория выходит за пределы станка. Проверьте рабочий ноль G54 и опору задания.");

    // From homing or the first job line on, the machine may be moving: every failure then
    // brings it to rest (feed hold, soft reset) before the error is reported.
    bool motion = home;
    try {
        if (home)
            device->command("$H", homingSeconds);
        if (!device->status().starts_with("<Idle|"))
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
            for (const std::string& line : blocks[index]) {
                if (stopped())
                    throw Cancelled();
                motion = true;
                device->commandWhileRunning(line, options_.lineBudget, options_.statusPoll);
                ++sent;
                if (sent % progressLines == 0)
                    report();
            }
            waitForIdle(*device, false);
            movesDone = plan.passes.empty() ? moveCount
                                            : std::clamp<std::int64_t>(plan.passes[index].range.end, 0, moveCount);
            report();
        }
    } catch (...) {
        if (motion)
            device->abortMotion();
        throw;
    }
}

} // namespace laser
