#pragma once

#include <cstdint>
#include <string>

namespace laser {

// Numbers for G-code and controller commands: the same text whatever locale the program runs in.
struct GCodeFormat {
    // "%.3f" in the POSIX locale: optional minus, no grouping, a full stop, three decimals, exact
    // ties to even ("0.062" for 0.0625). Zero of either sign prints "0.000"; a small negative value
    // keeps its sign ("-0.000").
    static void appendDecimal(std::string& text, double value);
    static std::string decimal(double value);
    // Plain decimal digits with an optional minus.
    static void appendInteger(std::string& text, std::int64_t value);
};

} // namespace laser
