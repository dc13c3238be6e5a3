#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace laser {

// Base64 with the standard alphabet, "=" padding and no line breaks, as the project file stores
// pixel data.
struct Base64 {
    static std::string encode(std::span<const std::uint8_t> bytes);
    static std::size_t encodedLength(std::size_t byteCount) { return (byteCount + 2) / 3 * 4; }

    // Strict: only the standard alphabet, a length that is a multiple of four and at most two
    // "=" at the very end; white space is refused. Absent for anything else.
    static std::optional<std::vector<std::uint8_t>> decode(std::string_view text);
};

} // namespace laser
