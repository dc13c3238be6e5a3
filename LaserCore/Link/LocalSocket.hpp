#pragma once

#include "LaserCore/Base/FileDescriptor.hpp"

#include <chrono>
#include <string_view>

namespace laser {

// TCP connection to a controller on the local network.
struct LocalSocket {
    // Longest wait for a connect in progress.
    static constexpr std::chrono::milliseconds connectWait{3500};

    // The host rule: IPv4 text (white space around it allowed) whose first octets make it
    // private, loopback or link-local (10; 127; 172.16–31; 192.168; 169.254), and a port
    // 1 … 65535. No network access.
    static bool isAllowedAddress(std::string_view host, int port);

    // A connected, non-blocking, close-on-exec TCP socket with Nagle's delay off. Throws
    // LaserError. Blocks for at most `wait`.
    static FileDescriptor connect(std::string_view host, int port, std::chrono::milliseconds wait = connectWait);
};

} // namespace laser
