#pragma once

#include "LaserCore/Link/ControllerReport.hpp"

#include <QString>

#include <optional>

namespace kestrune {

// The lines of the controller report block of the machine panel. Numbers of the model, field,
// feed and optics lines follow the current locale; the GRBL parameters stay as the controller's
// own text. Main thread only (QLocale()).
struct ReportText {
    static QString model(const laser::ControllerReport& report);
    // Only with both $130 and $131.
    static std::optional<QString> field(const laser::ControllerReport& report);
    // The smaller of $110 and $111, only with both.
    static std::optional<QString> feed(const laser::ControllerReport& report);
    static QString optics(const laser::ControllerReport& report);
    // "USB VID:PID 001A:000A", only with both ids.
    static std::optional<QString> usb(const laser::ControllerReport& report);
    // The build information and offset lines as read, then one "$<n>=<value>" line per setting in
    // numeric order, joined by line feeds.
    static QString parameters(const laser::ControllerReport& report);
    // A setting's value as the shortest decimal that reads back the same, always with a decimal
    // point: 1 gives "1.0", 0.5 gives "0.5".
    static QString settingValue(double value);
};

} // namespace kestrune
