#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace laser {

// A 16-byte identifier, compared as a value and written as upper-case text.
class Uuid {
public:
    Uuid() = default; // all zero
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) { }

    static Uuid random();
    // Accepts the canonical 36-character form in either letter case.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string string() const; // upper case
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace laser
