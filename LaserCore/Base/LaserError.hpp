#pragma once

#include <exception>
#include <stop_token>
#include <string>

namespace laser {

// The one error of the core. Its message is complete Russian text, ready to show.
class LaserError : public std::exception {
public:
    enum class Kind { invalid, limit };

    static LaserError invalid(std::string message);
    static LaserError limit();

    Kind kind() const noexcept { return kind_; }
    const std::string& errorDescription() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const LaserError& other) const noexcept
    {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    LaserError(Kind kind, std::string message);

    Kind kind_;
    std::string message_;
};

// Raised by long work when its stop token has been triggered.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Cooperative cancellation point of the core's long functions.
inline void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw Cancelled();
}

} // namespace laser
