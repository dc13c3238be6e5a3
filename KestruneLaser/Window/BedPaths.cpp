#include "KestruneLaser/Window/BedPaths.hpp"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

constexpr double courseTolerance = 0.25; // device pixels a dropped vertex may lie off the course
constexpr double markLength = 2; // device pixels

bool withinPixel(QPointF a, QPointF b, double pixel)
{
    return std::abs(a.x() - b.x()) < pixel && std::abs(a.y() - b.y()) < pixel;
}

} // namespace

// Dots, marks and single segments already in one path, by their ends on a half-pixel grid
// (either direction). Open addressing over a power-of-two table.
class BedPaths::Seen {
public:
    // True when the key was new.
    bool insert(QPointF a, QPointF b, double step)
    {
        Key key{cell(a.x(), step), cell(a.y(), step), cell(b.x(), step), cell(b.y(), step)};
        if (std::tie(key.x1, key.y1) < std::tie(key.x0, key.y0)) {
            std::swap(key.x0, key.x1);
            std::swap(key.y0, key.y1);
        }
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        return place(key);
    }

    void clear()
    {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        count_ = 0;
    }

private:
    struct Key {
        std::int32_t x0, y0, x1, y1;
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key{};
        bool used = false;
    };

    static std::int32_t cell(double value, double step)
    {
        const double scaled = std::floor(value / step);
        return static_cast<std::int32_t>(std::clamp(scaled, -1e9, 1e9));
    }

    static std::size_t hash(const Key& key)
    {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (const std::int32_t part : {key.x0, key.y0, key.x1, key.y1}) {
            h ^= static_cast<std::uint32_t>(part);
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        return static_cast<std::size_t>(h);
    }

    bool place(const Key& key)
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t index = hash(key) & mask;; index = (index + 1) & mask) {
            Slot& slot = slots_[index];
            if (!slot.used) {
                slot = {key, true};
                ++count_;
                return true;
            }
            if (slot.key == key)
                return false;
        }
    }

    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(old.size() * 2, 1024), Slot{});
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.used)
                place(slot.key);
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

BedPaths::BedPaths()
{
    for (auto& seen : seen_)
        seen = std::make_unique<Seen>();
}

BedPaths::~BedPaths() = default;

void BedPaths::reset(std::shared_ptr<const laser::Plan> plan, const Viewport& viewport, Rules rules, double pixel)
{
    plan_ = std::move(plan);
    viewport_ = viewport;
    rules_ = rules;
    pixel_ = pixel;
    built_ = 0;
    for (Polylines& polylines : paths_) {
        polylines.paths.clear();
        polylines.marks.clear();
        polylines.dots.clear();
        polylines.segments = 0;
    }
    for (auto& seen : seen_)
        seen->clear();
    chain_ = pathCount;
    vertices_.clear();
    hasCourse_ = false;
    hasLatest_ = false;
}

bool BedPaths::builtFor(
    const std::shared_ptr<const laser::Plan>& plan, const Viewport& viewport, Rules rules, double pixel) const
{
    return plan_ == plan && viewport_.area == viewport.area && viewport_.size == viewport.size
        && viewport_.scale == viewport.scale && rules_ == rules && pixel_ == pixel;
}

int BedPaths::band(std::int64_t pwm, std::int64_t maxPWM)
{
    return static_cast<int>(std::min<std::int64_t>((pwm - 1) * bandCount / std::max<std::int64_t>(maxPWM, 1), 5));
}

BedPaths::Path BedPaths::pathOf(const laser::Move& move, std::int64_t index, std::int64_t maxPWM, const Rules& rules)
{
    if (index < rules.finishedMoves && (!rules.powered || move.pwm > 0))
        return done;
    if (rules.toolpath && move.pwm > 0)
        return static_cast<Path>(band(move.pwm, maxPWM));
    if (rules.toolpath && !move.feed)
        return rapids;
    return pathCount;
}

void BedPaths::extend(std::int64_t visible)
{
    if (!plan_)
        return;
    const auto& moves = plan_->moves;
    const std::int64_t end = std::min<std::int64_t>(visible, static_cast<std::int64_t>(moves.size()));
    if (end <= built_)
        return;
    const std::int64_t maxPWM = plan_->machine.maxPWM;
    std::int64_t index = built_;
    if (index == 0) {
        previous_ = viewport_.map(moves.front().point);
        index = 1;
    }
    for (; index < end; ++index) {
        const laser::Move& move = moves[static_cast<std::size_t>(index)];
        const QPointF point = viewport_.map(move.point);
        const Path path = pathOf(move, index, maxPWM, rules_);
        if (path != pathCount)
            add(path, previous_, point);
        else
            closeChain();
        previous_ = point;
    }
    built_ = end;
    // Leave the paths drawable; the next extension starts a new polyline at the same point.
    closeChain();
}

void BedPaths::add(Path path, QPointF from, QPointF to)
{
    ++paths_[path].segments;
    if (chain_ != path) {
        closeChain();
        chain_ = path;
        vertices_.push_back(from);
    }
    follow(to);
}

// Reumann–Witkam thinning: the points that stay in a narrow strip along the course from the
// last vertex, moving forward, are dropped, except the latest.
void BedPaths::follow(QPointF point)
{
    const QPointF vertex = vertices_.back();
    if (!hasCourse_) {
        if (withinPixel(vertex, point, pixel_)) {
            latest_ = point;
            hasLatest_ = true;
            return;
        }
        const QPointF delta = point - vertex;
        const double length = std::hypot(delta.x(), delta.y());
        course_ = delta / length;
        reach_ = length;
        hasCourse_ = true;
        latest_ = point;
        hasLatest_ = true;
        return;
    }
    const QPointF delta = point - vertex;
    const double along = delta.x() * course_.x() + delta.y() * course_.y();
    const double across = std::abs(delta.x() * course_.y() - delta.y() * course_.x());
    if (across <= courseTolerance * pixel_ && along >= reach_) {
        reach_ = along;
        latest_ = point;
        return;
    }
    // The course turns: the latest point becomes a vertex and the new point starts a course.
    vertices_.push_back(latest_);
    hasCourse_ = false;
    hasLatest_ = false;
    follow(point);
}

void BedPaths::closeChain()
{
    if (chain_ == pathCount)
        return;
    Polylines& polylines = paths_[chain_];
    Seen& seen = *seen_[chain_];
    if (hasLatest_)
        vertices_.push_back(latest_);
    const double half = pixel_ / 2;
    if (vertices_.size() == 1 || (vertices_.size() == 2 && !hasCourse_)) {
        // The whole polyline stayed within a pixel of its start: one dot per pixel.
        const QPointF dot = (vertices_.front() + vertices_.back()) / 2;
        if (seen.insert(dot, dot, pixel_))
            polylines.dots.push_back(dot);
    } else if (vertices_.size() == 2) {
        const QLineF line(vertices_[0], vertices_[1]);
        if (seen.insert(line.p1(), line.p2(), half)) {
            if (line.length() < markLength * pixel_) {
                polylines.marks.push_back(line);
            } else {
                if (polylines.paths.empty() || polylines.paths.back().elementCount() >= chunkElements)
                    polylines.paths.emplace_back();
                polylines.paths.back().moveTo(line.p1());
                polylines.paths.back().lineTo(line.p2());
            }
        }
    } else {
        for (std::size_t index = 0; index < vertices_.size(); ++index) {
            if (polylines.paths.empty() || polylines.paths.back().elementCount() >= chunkElements) {
                polylines.paths.emplace_back();
                // A polyline cut by a new chunk goes on from its last vertex.
                polylines.paths.back().moveTo(vertices_[index == 0 ? 0 : index - 1]);
                if (index == 0)
                    continue;
            } else if (index == 0) {
                polylines.paths.back().moveTo(vertices_[0]);
                continue;
            }
            polylines.paths.back().lineTo(vertices_[index]);
        }
    }
    chain_ = pathCount;
    vertices_.clear();
    hasCourse_ = false;
    hasLatest_ = false;
}

} // namespace kestrune
