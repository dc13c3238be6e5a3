#pragma once

#include "LaserCore/LaserError.hpp"

#include <string>

namespace laser::test {

// The message of the LaserError that `action` throws, or "" when it returns. Other exceptions
// pass through.
template<class Action>
std::string thrownMessage(Action&& action)
{
    try {
        action();
    } catch (const LaserError& error) {
        return error.errorDescription();
    }
    return "";
}

} // namespace laser::test
