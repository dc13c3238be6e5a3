#pragma once

#include "LaserCore/LaserError.hpp"

#include <functional>
#include <string>

namespace laser::test {

// The message of the LaserError the call throws, or "(no error)": lets a table of cases hold
// failures and successes side by side.
inline std::string failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const LaserError& error) {
        return error.errorDescription();
    }
    return "(no error)";
}

} // namespace laser::test
