#include "KestruneLaser/Window/BedPaths.hpp"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

bool withinPixel(QPointF a, QPointF b, double pixel)
{
    return std::abs(a.x() - b.x()) < pixel && std::abs(a.y() - b.y()) < pixel;
}

} // namespace

void BedPaths::reset(std::shared_ptr<const laser::Plan> plan, const Viewport& viewport, Rules rules, double pixel)
{
    plan_ = std::move(plan);
    viewport_ = viewport;
    rules_ = rules;
    pixel_ = pixel;
    built_ = 0;
    for (Polylines& polylines : paths_) {
        polylines.path.clear();
        polylines.path.setFillRule(Qt::WindingFill);
        polylines.dots.clear();
        polylines.segments = 0;
    }
    chain_ = pathCount;
    hasPending_ = false;
    keptVertices_ = 0;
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
    if (plan_ == nullptr)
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
    Polylines& polylines = paths_[path];
    ++polylines.segments;
    if (chain_ != path) {
        closeChain();
        chain_ = path;
        chainStart_ = from;
        lastKept_ = from;
        keptVertices_ = 0; // the start is placed when the polyline is known to leave its pixel
        hasPending_ = false;
    }
    if (keptVertices_ == 0) {
        if (withinPixel(chainStart_, to, pixel_)) {
            pendingEnd_ = to;
            hasPending_ = true;
            return;
        }
        polylines.path.moveTo(chainStart_);
        keptVertices_ = 1;
    }
    if (withinPixel(lastKept_, to, pixel_)) {
        pendingEnd_ = to;
        hasPending_ = true;
        return;
    }
    polylines.path.lineTo(to);
    lastKept_ = to;
    hasPending_ = false;
    ++keptVertices_;
}

void BedPaths::closeChain()
{
    if (chain_ == pathCount)
        return;
    Polylines& polylines = paths_[chain_];
    if (keptVertices_ == 0) {
        // The whole polyline stayed within a pixel of its start: one dot, unless the last dot of
        // this path already covers that pixel.
        const QPointF dot = hasPending_ ? (chainStart_ + pendingEnd_) / 2 : chainStart_;
        if (polylines.dots.empty() || !withinPixel(polylines.dots.back(), dot, pixel_ / 2))
            polylines.dots.push_back(dot);
    } else if (hasPending_) {
        polylines.path.lineTo(pendingEnd_);
    }
    chain_ = pathCount;
    hasPending_ = false;
    keptVertices_ = 0;
}

} // namespace kestrune
