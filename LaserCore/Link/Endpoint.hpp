#pragma once

#include <string>
#include <utility>
#include <variant>

namespace laser {

// How the controller is reached: a USB serial device file, or a TCP port of a controller on
// the local network. Two endpoints are equal when they are the same case with the same payload.
struct Endpoint {
    struct USB {
        std::string path; // "/dev/ttyUSB0", "/dev/ttyACM0", …

        bool operator==(const USB&) const = default;
    };
    struct TCP {
        std::string host; // IPv4 address text
        int port = 0;

        bool operator==(const TCP&) const = default;
    };

    std::variant<USB, TCP> value;

    static Endpoint usb(std::string path) { return {USB{std::move(path)}}; }
    static Endpoint tcp(std::string host, int port) { return {TCP{std::move(host), port}}; }

    bool operator==(const Endpoint&) const = default;
};

} // namespace laser
