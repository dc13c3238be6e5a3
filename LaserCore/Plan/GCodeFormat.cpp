#include "LaserCore/Plan/GCodeFormat.hpp"

#include <array>
#include <charconv>

namespace laser {

void GCodeFormat::appendDecimal(std::string& text, double value)
{
    // Wide enough for the largest double written out in full with three decimals.
    std::array<char, 320> buffer;
    if (value == 0)
        value = 0; // drops the sign of -0.0
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
        std::chars_format::fixed, 3);
    text.append(buffer.data(), result.ptr);
}

std::string GCodeFormat::decimal(double value)
{
    std::string text;
    appendDecimal(text, value);
    return text;
}

void GCodeFormat::appendInteger(std::string& text, std::int64_t value)
{
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text.append(buffer.data(), result.ptr);
}

} // namespace laser
