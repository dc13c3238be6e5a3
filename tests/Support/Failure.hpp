#pragma once

#include "LaserCore/Base/LaserError.hpp"

#include <string>

namespace laser::test {

// The message of the LaserError that work throws, or "" when it returns normally.
// Other exceptions pass through and fail the test.
template <typename Work>
std::string failureOf(Work&& work)
{
    try {
        work();
    } catch (const LaserError& error) {
        return error.errorDescription();
    }
    return {};
}

inline const std::string limitMessage = LaserError::limit().errorDescription();

} // namespace laser::test
