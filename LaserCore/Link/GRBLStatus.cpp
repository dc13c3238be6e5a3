/*
 * Turns one GRBL status line into a state and optional machine and work positions. parse first
 * checks the angle brackets with isReport. It then maps the text before the first "|", cut at any
 * ":", through stateNamed. Next it walks the remaining "|"-separated fields and keeps only the
 * first usable MPos and first usable WPos, whose numbers come from GRBLReply::threeNumbers and
 * lose their third value.
 */
#include "LaserCore/Link/GRBLStatus.hpp"

#include "LaserCore/Link/GRBLReply.hpp"

#include <array>
#include <utility>

namespace laser {

namespace {

// A linear, case-sensitive exact match over the nine names; anything else, including an empty
// name, gives unknown.
GRBLStatus::State stateNamed(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, GRBLStatus::State>, 9> states = {{
        {"Idle", GRBLStatus::State::idle},
        {"Run", GRBLStatus::State::run},
        {"Hold", GRBLStatus::State::hold},
        {"Jog", GRBLStatus::State::jog},
        {"Alarm", GRBLStatus::State::alarm},
        {"Door", GRBLStatus::State::door},
        {"Check", GRBLStatus::State::check},
        {"Home", GRBLStatus::State::home},
        {"Sleep", GRBLStatus::State::sleep},
    }};
    for (const auto& [text, state] : states) {
        if (name == text)
            return state;
    }
    return GRBLStatus::State::unknown;
}

} // namespace

bool GRBLStatus::isReport(std::string_view line)
{
    return line.starts_with('<') && line.ends_with('>');
}

GRBLStatus GRBLStatus::parse(std::string_view line)
{
    GRBLStatus status;
    if (!isReport(line))
        return status;
    // isReport guarantees at least two characters ("<>" leaves an empty rest), so size() - 2
    // cannot wrap.
    std::string_view rest = line.substr(1, line.size() - 2);
    const std::size_t bar = rest.find('|');
    const std::string_view state = rest.substr(0, bar);
    // For "<Hold:0|MPos:…>" the state text is "Hold:0", cut to "Hold", giving hold.
    status.state = stateNamed(state.substr(0, state.find(':')));
    // With no "|" at all, rest is emptied here, so the field loop never runs.
    rest.remove_prefix(bar == std::string_view::npos ? rest.size() : bar + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find('|');
        const std::string_view field = rest.substr(0, next);
        rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
        const std::size_t colon = field.find(':');
        // Skips fields with no name or no value, such as "MPos", "MPos:" or ":1,2,3".
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == field.size())
            continue;
        const std::string_view name = field.substr(0, colon);
        // Any name other than MPos binds work, but the next check skips such fields before
        // anything is written; an already filled position makes later duplicates be ignored.
        std::optional<Point>& position = name == "MPos" ? status.machine : status.work;
        if ((name != "MPos" && name != "WPos") || position)
            continue;
        // A rejected value leaves the position empty, so a later field of the same name may still
        // fill it.
        if (const auto numbers = GRBLReply::threeNumbers(field.substr(colon + 1)))
            position = Point{(*numbers)[0], (*numbers)[1]};
    }
    return status;
}

} // namespace laser
