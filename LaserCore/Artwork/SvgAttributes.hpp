#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace laser {

// The attributes of one SVG element, looked up by name. Unprefixed attributes keep their
// name as written; the reader gives namespaced ones a name that no unprefixed name can equal.
// Holds views only: the texts must outlive it (the XML parser's buffers during one callback).
class SvgAttributes {
public:
    SvgAttributes() = default;
    SvgAttributes(std::initializer_list<std::pair<std::string_view, std::string_view>> entries)
        : entries_(entries)
    {
    }

    void add(std::string_view name, std::string_view value) { entries_.emplace_back(name, value); }

    std::optional<std::string_view> find(std::string_view name) const
    {
        for (const auto& [key, value] : entries_)
            if (key == name)
                return value;
        return std::nullopt;
    }

    bool contains(std::string_view name) const { return find(name).has_value(); }

private:
    std::vector<std::pair<std::string_view, std::string_view>> entries_;
};

} // namespace laser
