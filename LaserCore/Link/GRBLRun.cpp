#include "LaserCore/Link/GRBLRun.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/LaserModel.hpp"
#include "LaserCore/Base/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>
#include <utility>

namespace laser {

namespace {

using Clock = SerialDevice::Clock;

constexpr double minOpticalWatts = 0.1;
constexpr double maxOpticalWatts = 1000;

// One leading "+" is allowed, as in the controller's own number syntax; from_chars takes "-".
std::string_view withoutPlus(std::string_view text)
{
    if (text.starts_with('+') && !text.substr(1).starts_with('-') && !text.substr(1).starts_with('+'))
        text.remove_prefix(1);
    return text;
}

// The whole text as one number, or none.
template <typename Number>
std::optional<Number> parsed(std::string_view text)
{
    text = withoutPlus(text);
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool anyStartsWith(const std::vector<std::string>& lines, std::string_view prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
}

// The text between `prefix` and a closing last character.
std::optional<std::string_view> enclosed(std::string_view line, std::string_view prefix, char last)
{
    if (line.size() <= prefix.size() || !line.starts_with(prefix) || line.back() != last)
        return std::nullopt;
    return line.substr(prefix.size(), line.size() - prefix.size() - 1);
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
    std::lock_guard guard(lock_);
    stopped_ = true;
}

bool GRBLRun::stopped()
{
    std::lock_guard guard(lock_);
    return stopped_;
}

void GRBLRun::pause(std::chrono::milliseconds duration)
{
    const auto until = Clock::now() + duration;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        if (stopped())
            throw Cancelled();
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, SerialDevice::pollTick));
    }
}

ControllerReport GRBLRun::inspect(const Endpoint& endpoint, const std::optional<USBDevice>& usb)
{
    return inspect(endpoint, usb, SerialDevice::Options());
}

ControllerReport GRBLRun::inspect(const Endpoint& endpoint, const std::optional<USBDevice>& usb,
    const SerialDevice::Options& options)
{
    SerialDevice device(endpoint, nullptr, options);
    Configuration configuration = readConfiguration(device);
    ControllerReport report;
    report.endpoint = endpoint;
    report.offsets = device.command("$#", querySeconds);
    report.state = device.status();
    report.buildInfo = std::move(configuration.buildInfo);
    report.settings = std::move(configuration.settings);
    report.usb = usb;

    const auto version = std::find_if(report.buildInfo.begin(), report.buildInfo.end(),
        [](const std::string& line) { return line.starts_with("[VER:"); });
    report.version = version != report.buildInfo.end() ? *version : "GRBL 1.1";

    report.modelHint = field("MODEL", report.buildInfo);
    if (!report.modelHint && usb && usb->isLikelyLaser())
        report.modelHint = usb->product;

    const std::optional<std::string> wattsText = field("OPTICAL_WATTS", report.buildInfo);
    const std::optional<double> watts = wattsText ? number(*wattsText) : std::nullopt;
    if (watts && minOpticalWatts <= *watts && *watts <= maxOpticalWatts) {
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
    {
        std::lock_guard guard(lock_);
        if (std::exchange(used_, true))
            throw LaserError::invalid("Сеанс контроллера уже использован.");
    }
    auto device = std::make_unique<SerialDevice>(endpoint, [this] { return stopped(); }, options_.device);
    Configuration configuration = readConfiguration(*device);
    if (endpoint != expected.endpoint || configuration.buildInfo != expected.buildInfo
        || configuration.settings != expected.settings)
        throw LaserError::invalid("Данные контроллера изменились. Прочитайте и подтвердите его заново.");

    const std::vector<std::string> blocks = device->command("$N", querySeconds);
    const auto has = [&](std::string_view line) { return std::find(blocks.begin(), blocks.end(), line) != blocks.end(); };
    const bool onlyEmpty = std::all_of(blocks.begin(), blocks.end(), [](const std::string& line) {
        return !line.starts_with("$N") || line == "$N0=" || line == "$N1=";
    });
    if (!has("$N0=") || !has("$N1=") || !onlyEmpty)
        throw LaserError::invalid("Перед управлением станком очистите пользовательские стартовые блоки GRBL.");
    settings = std::move(configuration.settings);
    return device;
}

GRBLRun::Configuration GRBLRun::readConfiguration(SerialDevice& device)
{
    device.drainStartup();
    Configuration configuration;
    configuration.buildInfo = device.command("$I", buildInfoSeconds);
    if (!anyStartsWith(configuration.buildInfo, "[VER:1.1"))
        throw LaserError::invalid("Контроллер должен подтвердить стандартный GRBL 1.1 через $I");
    for (const std::string& line : device.command("$$", querySeconds)) {
        if (!line.starts_with('$'))
            continue;
        const std::string_view text = std::string_view(line).substr(1);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::optional<int> key = parsed<int>(text.substr(0, equals));
        const std::optional<double> value = number(text.substr(equals + 1));
        if (key && value && std::isfinite(*value))
            configuration.settings[*key] = *value;
    }
    return configuration;
}

Point GRBLRun::workOffset(SerialDevice& device)
{
    const std::vector<std::string> lines = device.command("$#", querySeconds);
    const auto g54 = vector("[G54:", lines);
    const auto g92 = vector("[G92:", lines);
    const bool noToolLength = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        constexpr std::string_view prefix = "[TLO:";
        if (line.size() <= prefix.size() || !line.starts_with(prefix))
            return false;
        const auto value = number(std::string_view(line).substr(prefix.size(), line.size() - prefix.size() - 1));
        return value && *value == 0;
    });
    const bool noG92 = g92 && std::all_of(g92->begin(), g92->end(), [](double value) { return value == 0; });
    if (!g54 || !noG92 || !noToolLength)
        throw LaserError::invalid("Проверьте G54. Смещения G92 и TLO должны быть нулевыми.");
    return {(*g54)[0], (*g54)[1]};
}

void GRBLRun::waitForIdle(SerialDevice& device, bool allowJog)
{
    const auto deadline = Clock::now() + options_.idleBudget;
    while (true) {
        const std::string report = device.status();
        if (report.starts_with("<Idle|"))
            return;
        if (!report.starts_with("<Run|") && !(allowJog && report.starts_with("<Jog|")))
            throw LaserError::invalid("Контроллер прервал выполнение: " + report);
        pause(options_.idlePoll);
        if (Clock::now() >= deadline)
            throw LaserError::invalid("Контроллер не подтвердил завершение. Проверьте станок");
    }
}

std::optional<std::array<double, 3>> GRBLRun::vector(std::string_view prefix, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (const auto text = enclosed(line, prefix, ']'))
            return threeNumbers(*text);
    }
    return std::nullopt;
}

std::optional<std::string> GRBLRun::field(std::string_view name, const std::vector<std::string>& lines)
{
    std::string prefix(1, '[');
    prefix.append(name).push_back(':');
    for (const std::string& line : lines) {
        if (const auto text = enclosed(line, prefix, ']')) {
            std::string value = trimmed(*text);
            if (value.empty())
                return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::array<double, 3>> GRBLRun::threeNumbers(std::string_view text)
{
    std::vector<double> numbers;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        if (const auto value = number(piece))
            numbers.push_back(*value);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    if (numbers.size() != 3 || !std::all_of(numbers.begin(), numbers.end(), [](double n) { return std::isfinite(n); }))
        return std::nullopt;
    return std::array<double, 3>{numbers[0], numbers[1], numbers[2]};
}

std::optional<double> GRBLRun::number(std::string_view text)
{
    return parsed<double>(text);
}

std::optional<double> GRBLRun::setting(const Settings& settings, int number)
{
    const auto found = settings.find(number);
    if (found == settings.end())
        return std::nullopt;
    return found->second;
}

bool GRBLRun::settingIs(const Settings& settings, int number, double value)
{
    const std::optional<double> found = setting(settings, number);
    return found && *found == value;
}

bool GRBLRun::withinTravel(const Settings& settings, Point point)
{
    const std::optional<double> width = setting(settings, 130);
    const std::optional<double> height = setting(settings, 131);
    return width && height && -*width <= point.x && point.x <= 0 && -*height <= point.y && point.y <= 0;
}

} // namespace laser
