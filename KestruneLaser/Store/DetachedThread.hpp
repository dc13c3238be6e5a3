#pragma once

#include "KestruneLaser/Store/ErrorMessage.hpp"

#include <QString>

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrune {

// Runs `work` on a thread of its own that nobody joins: controller work, which may block long
// after the store is gone. The text to show when the system cannot start a thread, else none.
template <typename Work>
std::optional<QString> startDetached(Work&& work)
{
    try {
        std::thread(std::forward<Work>(work)).detach();
    } catch (const std::system_error&) {
        return errorMessage(std::current_exception());
    }
    return std::nullopt;
}

} // namespace kestrune
