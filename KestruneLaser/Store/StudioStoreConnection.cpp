// The controller connection: the USB port list and its watch, the controller reading, copying the report into
// the machine profile and approving the device. Main thread; the reading runs on its own thread.
#include "KestruneLaser/Store/DetachedThread.hpp"
#include "KestruneLaser/Store/ErrorMessage.hpp"
#include "KestruneLaser/Store/PortWatch.hpp"
#include "KestruneLaser/Store/ResultPoster.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "LaserCore/Base/Text.hpp"
#include "LaserCore/Link/GRBLSetting.hpp"
#include "LaserCore/Model/Project.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

namespace kestrune {

namespace {

const QString initialHint = QStringLiteral("Подключите лазер по USB или укажите адрес Wi‑Fi.");
const QString readingMessage = QStringLiteral("Читаю сведения о контроллере…");

bool contains(const std::vector<laser::USBDevice>& devices, const laser::USBDevice& device)
{
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

// The setting when it lies in the profile's range.
template <class T>
std::optional<double> within(std::optional<double> value, laser::Range<T> range)
{
    if (!value || !(*value >= static_cast<double>(range.lowest) && *value <= static_cast<double>(range.highest)))
        return std::nullopt;
    return value;
}

} // namespace

void StudioStore::refreshPorts()
{
    ChangeBatch batch(*this);
    std::vector<laser::USBDevice> devices = link_->devices();
    const std::optional<std::vector<laser::USBDevice>> previous = std::exchange(previousPorts_, devices);
    assign(connection_.ports, devices);

    // Stable: listed, every field equal, by the previous poll as well.
    std::set<std::string> stablePaths;
    if (previous) {
        for (const laser::USBDevice& device : devices) {
            if (contains(*previous, device))
                stablePaths.insert(device.path);
        }
    }
    std::erase_if(autoProbed_, [&](const std::string& path) { return !stablePaths.contains(path); });

    const std::string chosen = connection_.port.toStdString();
    const bool chosenWasListed = previous
        && std::any_of(previous->begin(), previous->end(), [&](const laser::USBDevice& d) { return d.path == chosen; });
    if (!chosen.empty() && chosenWasListed && !stablePaths.contains(chosen)) {
        forgetController(laser::Endpoint::usb(chosen));
        assign(connection_.port, QString());
        if (!connection_.wireless)
            assign(connection_.inspectionMessage, QStringLiteral("USB отключён. Подключите станок снова."));
    }

    choosePort(previous);
}

void StudioStore::choosePort(const std::optional<std::vector<laser::USBDevice>>& previous)
{
    if (runState_.busy || connection_.wireless || connection_.inspecting)
        return;
    ChangeBatch batch(*this);
    const std::vector<laser::USBDevice>& devices = connection_.ports;
    if (const auto candidate = link_->automaticDevice(devices, previous)) {
        const std::string current = connection_.port.toStdString();
        // A port chosen earlier that is still plugged in keeps its place.
        const bool keepChosen = !current.empty() && current != candidate->path && autoProbed_.contains(current);
        if (!keepChosen && autoProbed_.insert(candidate->path).second) {
            assign(connection_.port, QString::fromStdString(candidate->path));
            inspect();
            return;
        }
    }
    if (connection_.port.isEmpty() && devices.size() == 1) {
        assign(connection_.port, QString::fromStdString(devices.front().path));
        assign(connection_.inspectionMessage, QStringLiteral("USB-порт найден. Нажмите «Прочитать контроллер»."));
    }
}

void StudioStore::choosePortAgain()
{
    // As a poll that finds the devices of the last one would: nothing newly plugged, nothing lost.
    if (previousPorts_)
        choosePort(previousPorts_);
}

void StudioStore::forgetController(const laser::Endpoint& lost)
{
    ChangeBatch batch(*this);
    if (connection_.inspection && connection_.inspection->endpoint == lost)
        assign(connection_.inspection, {});
    withdrawApproval(lost);
}

void StudioStore::withdrawApproval(const laser::Endpoint& endpoint)
{
    if (connection_.approvedEndpoint != endpoint)
        return;
    ChangeBatch batch(*this);
    assign(connection_.approvedEndpoint, {});
    assign(runState_.machinePosition, {});
}

void StudioStore::watchPorts()
{
    if (portWatch_ != nullptr)
        return;
    portWatch_ = new PortWatch(this);
    connect(portWatch_, &PortWatch::changed, this, &StudioStore::refreshPorts);
    portWatch_->start();
    refreshPorts();
}

void StudioStore::inspect()
{
    const std::optional<laser::Endpoint> target = endpoint();
    if (!target || runState_.busy || connection_.inspecting)
        return;
    ChangeBatch batch(*this);
    assign(connection_.inspection, {});
    assign(connection_.approvedEndpoint, {});
    assign(runState_.machinePosition, {});
    assign(connection_.inspecting, true);
    assign(connection_.inspectionMessage, readingMessage);

    std::optional<laser::USBDevice> usb;
    if (!connection_.wireless) {
        const std::string chosen = connection_.port.toStdString();
        const auto found = std::find_if(
            connection_.ports.begin(), connection_.ports.end(), [&](const laser::USBDevice& device) { return device.path == chosen; });
        if (found != connection_.ports.end()) {
            usb = *found;
            autoProbed_.insert(chosen);
        }
    }

    // A reading cannot be stopped and may block for about 20 s, also after the store is gone: it
    // owns what it uses, and its result goes through the poster, which the store disarms.
    const auto unstarted = startDetached([this, link = link_, poster = poster_, target = *target, usb] {
        std::optional<laser::ControllerReport> report;
        QString failure;
        try {
            report = link->inspect(target, usb);
        } catch (...) {
            failure = errorMessage(std::current_exception());
        }
        poster->post([this, target, usb, report = std::move(report), failure] {
            finishInspection(target, usb, report, failure);
        });
    });
    if (unstarted)
        finishInspection(*target, usb, std::nullopt, *unstarted);
}

void StudioStore::finishInspection(const laser::Endpoint& read, const std::optional<laser::USBDevice>& usb,
    const std::optional<laser::ControllerReport>& report, const QString& failure)
{
    ChangeBatch batch(*this);
    assign(connection_.inspecting, false);
    const bool stale = endpoint() != read || (usb && !contains(connection_.ports, *usb));
    if (stale) {
        // Nothing is being read any more; a message set meanwhile (a lost port) stays.
        if (connection_.inspectionMessage == readingMessage)
            assign(connection_.inspectionMessage, initialHint);
    } else if (!report) {
        assign(connection_.inspectionMessage, failure);
    } else {
        assign(connection_.inspection, report);
        assign(connection_.inspectionMessage, QStringLiteral("Контроллер найден. Сверьте профиль и подтвердите устройство."));
        // The controller answers again: a status saying a session lost it no longer holds.
        if (!lostControllerStatus_.isEmpty() && runState_.status == lostControllerStatus_)
            assign(runState_.status, QStringLiteral("Готов к подготовке"));
        lostControllerStatus_.clear();
    }
    // A laser plugged in, or the chosen port lost, while this reading ran.
    choosePortAgain();
}

void StudioStore::selectUSB(const QString& path)
{
    if (runState_.busy || connection_.inspecting || path == connection_.port)
        return;
    ChangeBatch batch(*this);
    assign(connection_.port, path);
    assign(connection_.inspection, {});
    assign(connection_.approvedEndpoint, {});
    assign(runState_.machinePosition, {});
    assign(connection_.inspectionMessage, QStringLiteral("Выберите USB-порт станка."));
    if (path.isEmpty()) {
        // As the poll would: the only port listed is preselected again, a laser not yet read is read.
        choosePortAgain();
        return;
    }
    autoProbed_.insert(path.toStdString());
    inspect();
}

void StudioStore::applyInspection()
{
    const auto current = endpoint();
    if (!connection_.inspection || !current || !(connection_.inspection->endpoint == *current))
        return;
    const laser::ControllerReport& report = *connection_.inspection;
    using laser::GRBLSetting;
    using laser::Machine;
    const auto setting = [&](int number) { return GRBLSetting::value(report.settings, number); };
    const auto width = within(setting(GRBLSetting::maxTravelX), Machine::sideRange);
    const auto height = within(setting(GRBLSetting::maxTravelY), Machine::sideRange);
    std::optional<double> feed;
    if (const auto x = setting(GRBLSetting::maxRateX), y = setting(GRBLSetting::maxRateY); x && y)
        feed = within(std::min(*x, *y), Machine::maxFeedRange);
    auto pwm = within(setting(GRBLSetting::maxSpindleSpeed), Machine::maxPWMRange);
    if (pwm && std::trunc(*pwm) != *pwm)
        pwm.reset();

    updateMachine([&](laser::Machine& machine) {
        if (width)
            machine.width = *width;
        if (height)
            machine.height = *height;
        if (feed)
            machine.maxFeed = *feed;
        if (pwm)
            machine.maxPWM = static_cast<std::int64_t>(*pwm);
        if (report.modelHint) {
            machine.laser = laser::LaserModel::custom;
            // A controller may name itself at any length: the profile keeps as much of the name
            // as a project holds, rather than refusing every setting read with it.
            machine.customModel = std::string(laser::utf16Prefix(*report.modelHint, laser::Project::maxTextLength));
            if (report.opticalWatts)
                machine.customWatts = report.opticalWatts;
        }
    });
}

void StudioStore::approveDevice()
{
    const auto current = endpoint();
    if (!connection_.inspection || !current || !(connection_.inspection->endpoint == *current))
        return;
    ChangeBatch batch(*this);
    assign(connection_.approvedEndpoint, current);
    assign(connection_.inspectionMessage, QStringLiteral("Устройство подтверждено. Перед прожигом укажите модель и оптическую мощность."));
}

} // namespace kestrune
