/*
 * Holds the parts of a controller session shared by job runs and manual actions: inspection over a
 * separate connection, the one opening of the session's port with its checks against the approved
 * report, the wait for the controller to come to rest, the G54 offset read and the travel check.
 * openController opens the port, reads the configuration through readConfiguration and compares it
 * with `expected` before it hands out the device; used_ makes any later opening throw. guardMotion
 * wraps motion so the stopping bytes are written before an exception leaves it. pause and
 * waitForIdle watch stop_'s token, so stop() interrupts them.
 */
#include "LaserCore/Link/GRBLRun.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/GRBLReply.hpp"
#include "LaserCore/Link/GRBLStatus.hpp"
#include "LaserCore/Link/LinkFailure.hpp"
#include "LaserCore/Model/LaserModel.hpp"
#include "LaserCore/Model/Machine.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace laser {

namespace {

using Clock = SerialDevice::Clock;

bool anyStartsWith(const std::vector<std::string>& lines, std::string_view prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
}

} // namespace

GRBLRun::GRBLRun()
    : GRBLRun(Options())
{
}

GRBLRun::GRBLRun(Options options)
    : options_(std::move(options))
{
}

void GRBLRun::stop()
{
    // request_stop may be called many times; calls after the first have no further effect.
    stop_.request_stop();
}

void GRBLRun::pause(std::chrono::milliseconds duration)
{
    // The pause sleeps in slices no longer than pollTick and checks the stop token before each
    // slice; the last slice is cut short to end at `until`, and a zero duration returns without a
    // check.
    const auto until = Clock::now() + duration;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        throwIfStopped(stop_.get_token());
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, SerialDevice::pollTick));
    }
}

void GRBLRun::guardMotion(SerialDevice& device, Halt halt, const std::function<void()>& work)
{
    // A constant true means any failure of `work` sends the halt bytes.
    constexpr bool moving = true;
    guardMotion(device, halt, moving, work);
}

// `moving` is taken by reference and read only in the catch, so `work` can switch it on partway;
// the job sets it once the first line goes out.
void GRBLRun::guardMotion(SerialDevice& device, Halt halt, const bool& moving, const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        // While false, nothing is written; the bare throw rethrows the original exception
        // unchanged, Cancelled included.
        if (moving && halt == Halt::abortMotion)
            device.abortMotion();
        else if (moving)
            device.cancelJog();
        throw;
    }
}

ControllerReport GRBLRun::inspect(const Endpoint& endpoint, const std::optional<USBDevice>& usb, std::stop_token stop)
{
    return inspect(endpoint, usb, SerialDevice::Options(), std::move(stop));
}

ControllerReport GRBLRun::inspect(const Endpoint& endpoint, const std::optional<USBDevice>& usb,
    const SerialDevice::Options& options, std::stop_token stop)
{
    // The device watches the caller's `stop`, not the session's stop_, because inspect is static
    // and has no session.
    SerialDevice device(endpoint, std::move(stop), options);
    Configuration configuration = readConfiguration(device);
    ControllerReport report;
    report.endpoint = endpoint;
    // The "$#" reply lines are kept raw; workOffset parses the same reply later, in a session.
    report.offsets = device.command("$#", querySeconds);
    report.state = device.status();
    report.buildInfo = std::move(configuration.buildInfo);
    report.settings = std::move(configuration.settings);
    report.usb = usb;

    // readConfiguration has already required a line starting "[VER:1.1", so this search finds that
    // whole line.
    const auto version = std::find_if(report.buildInfo.begin(), report.buildInfo.end(),
        [](const std::string& line) { return line.starts_with("[VER:"); });
    report.version = version != report.buildInfo.end() ? *version : "GRBL 1.1";

    report.modelHint = GRBLReply::field("MODEL", report.buildInfo);
    // The USB product name is used only when the build info gives no MODEL field and the USB
    // device looks like a laser.
    if (!report.modelHint && usb && usb->isLikelyLaser())
        report.modelHint = usb->product;

    const std::optional<std::string> wattsText = GRBLReply::field("OPTICAL_WATTS", report.buildInfo);
    const std::optional<double> watts = wattsText ? GRBLReply::number(*wattsText) : std::nullopt;
    // A reported wattage outside Machine::wattsRange is ignored and falls back to the catalog;
    // wattsFromCatalog is set only when the catalog model gave a value.
    if (watts && Machine::wattsRange.contains(*watts)) {
        report.opticalWatts = watts;
    } else if (report.modelHint) {
        if (const std::optional<LaserModel> model = LaserModel::exactCatalogMatch(*report.modelHint)) {
            report.opticalWatts = model->watts();
            report.wattsFromCatalog = report.opticalWatts.has_value();
        }
    }
    return report;
}

std::unique_ptr<SerialDevice> GRBLRun::openController(const Endpoint& endpoint, const ControllerReport& expected,
    Settings& settings)
{
    // exchange returns the previous value, so only the first call goes on; the session stays used
    // even when this opening then fails.
    if (used_.exchange(true))
        throw LaserError::invalid("Сеанс контроллера уже использован.");
    // The device watches the session's token, so stop() ends a blocked read on this port.
    auto device = std::make_unique<SerialDevice>(endpoint, stop_.get_token(), options_.device);
    Configuration configuration = readConfiguration(*device);
    // Any difference in the endpoint, the "$I" lines or the settings map since the report was
    // approved refuses the session.
    if (endpoint != expected.endpoint || configuration.buildInfo != expected.buildInfo
        || configuration.settings != expected.settings)
        throw LinkFailure::error(LinkFailure::changed);

    const std::vector<std::string> blocks = device->command("$N", querySeconds);
    // "$N0=" and "$N1=" must both appear empty, and no other "$N" line may appear; for example
    // "$N0=G20" fails onlyEmpty, so no startup block runs when the controller resets.
    const auto has = [&](std::string_view line) { return std::find(blocks.begin(), blocks.end(), line) != blocks.end(); };
    const bool onlyEmpty = std::all_of(blocks.begin(), blocks.end(), [](const std::string& line) {
        return !line.starts_with("$N") || line == "$N0=" || line == "$N1=";
    });
    if (!has("$N0=") || !has("$N1=") || !onlyEmpty)
        throw LaserError::invalid("Перед управлением станком очистите пользовательские стартовые блоки GRBL.");
    // The settings reach the caller only after every check has passed.
    settings = std::move(configuration.settings);
    return device;
}

GRBLRun::Configuration GRBLRun::readConfiguration(SerialDevice& device)
{
    // Startup output is drained first so that it is not read as part of the "$I" reply.
    device.drainStartup();
    Configuration configuration;
    configuration.buildInfo = device.command("$I", buildInfoSeconds);
    // Any build info line that starts with "[VER:1.1" passes; none gives notGRBL before "$$" is
    // sent.
    if (!anyStartsWith(configuration.buildInfo, "[VER:1.1"))
        throw LinkFailure::error(LinkFailure::notGRBL);
    configuration.settings = GRBLReply::settings(device.command("$$", querySeconds));
    return configuration;
}

Point GRBLRun::workOffset(SerialDevice& device)
{
    const std::vector<std::string> lines = device.command("$#", querySeconds);
    const auto g54 = GRBLReply::vector("[G54:", lines);
    const auto g92 = GRBLReply::vector("[G92:", lines);
    // A TLO line reading exactly 0 must be present; a reply without one is refused.
    const bool noToolLength = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        const auto text = GRBLReply::enclosed(line, "[TLO:", ']');
        const auto value = text ? GRBLReply::number(*text) : std::nullopt;
        return value && *value == 0;
    });
    // G92 must be present and zero on every axis, so the G54 offset alone relates machine and work
    // positions.
    const bool noG92 = g92 && std::all_of(g92->begin(), g92->end(), [](double value) { return value == 0; });
    if (!g54 || !noG92 || !noToolLength)
        throw LaserError::invalid("Проверьте G54. Смещения G92 и TLO должны быть нулевыми.");
    // Only x and y are returned; the z of G54 is not used.
    return {(*g54)[0], (*g54)[1]};
}

void GRBLRun::waitForIdle(SerialDevice& device, bool allowJog)
{
    const auto deadline = Clock::now() + options_.idleBudget;
    while (true) {
        const std::string report = device.status();
        const GRBLStatus::State state = GRBLStatus::parse(report).state;
        // Idle ends the wait; Run keeps it going, Jog only when allowJog, and any other state
        // throws with the raw report.
        if (state == GRBLStatus::State::idle)
            return;
        if (state != GRBLStatus::State::run && !(allowJog && state == GRBLStatus::State::jog))
            throw LaserError::invalid("Контроллер прервал выполнение: " + report);
        // The pause comes before the deadline test, so once a pause runs past the deadline the
        // call throws without reading the status again.
        pause(options_.idlePoll);
        if (Clock::now() >= deadline)
            throw LaserError::invalid("Контроллер не подтвердил завершение. Проверьте станок");
    }
}

bool GRBLRun::withinTravel(const Settings& settings, Point point)
{
    const std::optional<double> width = GRBLSetting::value(settings, GRBLSetting::maxTravelX);
    const std::optional<double> height = GRBLSetting::value(settings, GRBLSetting::maxTravelY);
    // After homing, machine coordinates are negative: with $130=400, x from −400 to 0 passes and
    // −400.1 or 0.1 fails. A missing setting or a NaN coordinate also gives false.
    return width && height && -*width <= point.x && point.x <= 0 && -*height <= point.y && point.y <= 0;
}

} // namespace laser
