#pragma once

namespace laser {

// A closed interval of accepted values, named once beside the record field it bounds.
template <class T>
struct Range {
    T lowest;
    T highest;

    // False for NaN.
    constexpr bool contains(T value) const { return lowest <= value && value <= highest; }
};

} // namespace laser
