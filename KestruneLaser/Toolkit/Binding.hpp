#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace kestrune {

// A two-way binding: reads and writes a value held elsewhere (a store field, a field of one
// layer found by its id, a view's own state). Main thread only, like what it binds.
template <class Value> struct Binding {
    std::function<Value()> get;
    std::function<void(Value)> set;
};

// An optional text edited with a plain text control: absent reads as the empty text, and the
// empty text stores absent. Any other text is stored unchanged, spaces included.
template <class Text> Binding<Text> optionalText(Binding<std::optional<Text>> binding)
{
    return {
        [binding] { return binding.get().value_or(Text()); },
        [binding](Text text) {
            if (text.empty())
                binding.set(std::nullopt);
            else
                binding.set(std::optional<Text>(std::move(text)));
        },
    };
}

// An optional positive number edited with a number field: absent reads as 0; a value above 0 is
// stored, while 0, a negative value or not-a-number store absent.
inline Binding<double> optionalNumber(Binding<std::optional<double>> binding)
{
    return {
        [binding] { return binding.get().value_or(0.0); },
        [binding](double value) {
            if (value > 0)
                binding.set(value);
            else
                binding.set(std::nullopt);
        },
    };
}

} // namespace kestrune
