#include "LaserCore/Plan/Plan.hpp"

#include "LaserCore/Plan/GCodeFormat.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace laser {

namespace {

constexpr const char* laserOff = "M5";
// Millimetres, absolute, feed per minute, XY plane, G54, no cutter or length compensation, no canned cycle.
constexpr const char* modes = "G21 G90 G94 G17 G54 G40 G49 G80";
// Dynamic laser mode, armed at power 0: GRBL scales the power with the actual speed.
constexpr const char* laserArmed = "M4 S0";

// Feed at which one full-power pass is taken as the reference burn, mm/min.
constexpr double referenceFeed = 800;
constexpr double shadeFalloff = 2.5;

// The text of the last number written in one place of a move line. Scan rows share their y, a
// layer its feed and vertical strokes their x, so most numbers repeat the one before.
class RepeatedDecimal {
public:
    void append(std::string& text, double value)
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        if (digits_.empty() || bits != bits_) {
            digits_.clear();
            GCodeFormat::appendDecimal(digits_, value);
            bits_ = bits;
        }
        text += digits_;
    }

private:
    std::uint64_t bits_ = 0;
    std::string digits_;
};

struct MoveLineWriter {
    RepeatedDecimal x;
    RepeatedDecimal y;
    RepeatedDecimal feed;

    void append(std::string& text, const Move& move)
    {
        text += move.feed ? "G1 X" : "G0 X";
        x.append(text, move.point.x);
        text += " Y";
        y.append(text, move.point.y);
        if (move.feed) {
            text += " F";
            feed.append(text, *move.feed);
            text += " S";
            GCodeFormat::appendInteger(text, move.pwm);
        } else {
            text += " S0";
        }
    }
};

// One block per pass in pass order, or one over every move when there are no passes.
std::vector<Plan::Range> blockRanges(const Plan& plan)
{
    const auto moveCount = static_cast<std::int64_t>(plan.moves.size());
    std::vector<Plan::Range> ranges;
    if (plan.passes.empty())
        ranges.push_back({0, moveCount});
    for (const Plan::Pass& pass : plan.passes) {
        // A hand-made plan may point outside its moves; such a range is cut down to what exists.
        const std::int64_t begin = std::clamp<std::int64_t>(pass.range.begin, 0, moveCount);
        ranges.push_back({begin, std::clamp<std::int64_t>(pass.range.end, begin, moveCount)});
    }
    return ranges;
}

// Appends the lines of one block to text, each ended by a line feed.
void appendBlock(std::string& text, const std::vector<Move>& moves, Plan::Range range)
{
    const auto first = moves.begin() + range.begin;
    const auto last = moves.begin() + range.end;
    text += laserOff;
    text += '\n';
    text += modes;
    text += '\n';
    if (std::any_of(first, last, [](const Move& move) { return move.pwm > 0; })) {
        text += laserArmed;
        text += '\n';
    }
    MoveLineWriter writer;
    for (auto move = first; move != last; ++move) {
        writer.append(text, *move);
        text += '\n';
    }
    text += laserOff;
    text += '\n';
}

// Room for a typical move line and its line feed, so the text of a large plan grows only once.
constexpr std::size_t typicalLineBytes = 40;

} // namespace

std::optional<Plan::Bounds> Plan::bounds() const
{
    if (moves.empty())
        return std::nullopt;
    Bounds box{moves.front().point, moves.front().point};
    for (const Move& move : moves) {
        box.min.x = std::min(box.min.x, move.point.x);
        box.min.y = std::min(box.min.y, move.point.y);
        box.max.x = std::max(box.max.x, move.point.x);
        box.max.y = std::max(box.max.y, move.point.y);
    }
    return box;
}

Plan Plan::positioned(std::optional<JobAnchor> anchor) const
{
    const std::optional<Bounds> box = bounds();
    if (!anchor || !box)
        return *this;
    const Point zero = anchor->point(box->min, box->max);
    Plan shifted = *this;
    for (Move& move : shifted.moves)
        move.point = {move.point.x - zero.x, move.point.y - zero.y};
    shifted.engravingRaster.reset();
    shifted.estimatedSeconds = estimate(shifted.moves, machine);
    return shifted;
}

Plan Plan::frame() const
{
    const std::optional<Bounds> box = bounds();
    if (!box)
        return *this;
    Plan trace;
    trace.machine = machine;
    for (Point corner : {box->min, Point{box->max.x, box->min.y}, box->max, Point{box->min.x, box->max.y}, box->min})
        trace.moves.emplace_back(corner, std::nullopt, 0);
    trace.estimatedSeconds = estimate(trace.moves, machine);
    return trace;
}

Plan Plan::dryRun() const
{
    Plan dry = *this;
    for (Move& move : dry.moves)
        move.pwm = 0;
    dry.engravingRaster.reset();
    dry.estimatedSeconds = estimate(dry.moves, machine);
    return dry;
}

bool Plan::isPowered() const
{
    return std::any_of(moves.begin(), moves.end(), [](const Move& move) { return move.pwm > 0; });
}

std::vector<std::vector<std::string>> Plan::commandBlocks() const
{
    std::vector<std::vector<std::string>> blocks;
    std::string text;
    for (const Range& range : blockRanges(*this)) {
        text.clear();
        appendBlock(text, moves, range);
        std::vector<std::string> block;
        block.reserve(static_cast<std::size_t>(range.end - range.begin) + 4);
        for (std::size_t begin = 0; begin < text.size();) {
            const std::size_t end = text.find('\n', begin);
            block.emplace_back(text, begin, end - begin);
            begin = end + 1;
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<std::string> Plan::lines() const
{
    std::vector<std::string> all;
    all.reserve(moves.size() + 4 * std::max<std::size_t>(passes.size(), 1));
    for (std::vector<std::string>& block : commandBlocks())
        all.insert(all.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    return all;
}

std::string Plan::gcode() const
{
    std::string text;
    text.reserve((moves.size() + 4 * std::max<std::size_t>(passes.size(), 1)) * typicalLineBytes);
    for (const Range& range : blockRanges(*this))
        appendBlock(text, moves, range);
    return text;
}

double Plan::estimate(const std::vector<Move>& moves, const Machine& machine)
{
    double seconds = 0;
    for (std::size_t i = 1; i < moves.size(); ++i)
        seconds += moves[i - 1].point.distance(moves[i].point) * 60 / moves[i].feed.value_or(machine.maxFeed);
    return seconds;
}

std::uint8_t Plan::relativeEngravingShade(std::int64_t pwm, std::int64_t maxPWM, double feed, std::int64_t passes)
{
    if (maxPWM <= 0 || passes <= 0 || !(std::isfinite(feed) && feed > 0))
        return 255;
    const double darkness = static_cast<double>(passes)
        * (static_cast<double>(std::max<std::int64_t>(pwm, 0)) / static_cast<double>(maxPWM)) * referenceFeed / feed;
    return static_cast<std::uint8_t>(std::round(255 * std::exp(-shadeFalloff * darkness)));
}

} // namespace laser
