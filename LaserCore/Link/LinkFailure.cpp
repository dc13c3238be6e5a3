/*
 * Builds link failures as invalid LaserErrors carrying fixed texts, and recognizes them later by
 * comparing an error's description with those texts.
 */
#include "LaserCore/Link/LinkFailure.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace laser {

LaserError LinkFailure::error(std::string_view text, std::string_view detail)
{
    std::string message(text);
    message += detail;
    return LaserError::invalid(std::move(message));
}

bool LinkFailure::lostController(const LaserError& error)
{
    // Errors of any other kind are never link failures, even with a matching text.
    if (error.kind() != LaserError::Kind::invalid)
        return false;
    // Every text but usbOpenFailed must match whole; that one is followed by the system's reason,
    // so only its prefix is compared.
    static constexpr std::array whole{usbUnavailable, usbBusy, noTermios, usbSettings, usbUnplugged, transmission,
        disconnected, lost, timedOut, noStatus, address, tcpSilent, tcpRefused, tcpSocket, tcpOptions, tcpUnreachable,
        notGRBL, changed};
    const std::string_view message = error.errorDescription();
    return std::find(whole.begin(), whole.end(), message) != whole.end() || message.starts_with(usbOpenFailed);
}

} // namespace laser
