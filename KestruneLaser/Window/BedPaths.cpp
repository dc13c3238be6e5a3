#include "KestruneLaser/Window/BedPaths.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace kestrune {

namespace {

constexpr double courseTolerance = 0.25; // device pixels a dropped vertex may lie off the course
constexpr double markLength = 2; // device pixels
// Device pixels a polyline's segments are long on average to be stroked at full width: past this
// the general stroker's cost per segment is below a one-pixel pen's cost per pixel.
constexpr double longSegment = 12;

bool withinPixel(QPointF a, QPointF b, double pixel)
{
    return std::abs(a.x() - b.x()) < pixel && std::abs(a.y() - b.y()) < pixel;
}

std::uint64_t nextIdentity()
{
    static std::uint64_t last = 0; // main thread only, like the paths
    return ++last;
}

// The chunks from element `elements` of chunk `first` on. The cut chunk's rest begins with a
// move to the element before the cut, which a polyline starting at the cut replaces.
std::vector<QPainterPath> chunksAfter(const std::vector<QPainterPath>& chunks, std::size_t first, int elements)
{
    std::vector<QPainterPath> rest;
    if (first > 0 && elements > 0) {
        const QPainterPath& cut = chunks[first - 1];
        if (elements < cut.elementCount()) {
            QPainterPath tail;
            tail.reserve(cut.elementCount() - elements + 1);
            const QPainterPath::Element start = cut.elementAt(elements - 1);
            tail.moveTo(start.x, start.y);
            for (int index = elements; index < cut.elementCount(); ++index) {
                const QPainterPath::Element element = cut.elementAt(index);
                if (element.isMoveTo())
                    tail.moveTo(element.x, element.y);
                else
                    tail.lineTo(element.x, element.y);
            }
            rest.push_back(std::move(tail));
        }
    }
    rest.insert(rest.end(), chunks.begin() + static_cast<std::ptrdiff_t>(first), chunks.end());
    return rest;
}

} // namespace

// Dots, marks, single segments and polylines already in one path, by a 64-bit fingerprint of
// their vertices on a half-pixel grid (a segment in either direction). Open addressing over a
// power-of-two table; a collision leaves out a line that differs somewhere by a few pixels, so
// 64 bits keep that out of reach of any plan.
class BedPaths::Seen {
public:
    static std::int64_t cell(double value, double step)
    {
        return static_cast<std::int64_t>(std::clamp(std::floor(value / step), -1e9, 1e9));
    }

    static std::uint64_t mix(std::uint64_t hash, std::int64_t part)
    {
        hash ^= static_cast<std::uint64_t>(part);
        hash *= 0xBF58476D1CE4E5B9ull;
        return hash ^ (hash >> 31);
    }

    static std::uint64_t segment(QPointF a, QPointF b, double step)
    {
        std::array<std::int64_t, 4> cells{cell(a.x(), step), cell(a.y(), step), cell(b.x(), step), cell(b.y(), step)};
        if (std::tie(cells[2], cells[3]) < std::tie(cells[0], cells[1])) {
            std::swap(cells[0], cells[2]);
            std::swap(cells[1], cells[3]);
        }
        std::uint64_t hash = seed;
        for (const std::int64_t part : cells)
            hash = mix(hash, part);
        return hash;
    }

    static std::uint64_t polyline(std::span<const QPointF> vertices, double step)
    {
        std::uint64_t hash = mix(seed, static_cast<std::int64_t>(vertices.size()));
        for (const QPointF& vertex : vertices)
            hash = mix(mix(hash, cell(vertex.x(), step)), cell(vertex.y(), step));
        return hash;
    }

    // True when the fingerprint was new.
    bool insert(std::uint64_t fingerprint)
    {
        fingerprint = std::max<std::uint64_t>(fingerprint, 1); // 0 marks an empty slot
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        return place(fingerprint);
    }

    bool contains(std::uint64_t fingerprint) const
    {
        fingerprint = std::max<std::uint64_t>(fingerprint, 1);
        return !slots_.empty() && slots_[slotOf(fingerprint)] == fingerprint;
    }

    // Empties the table and gives its memory back; it grows again as fingerprints come.
    void clear()
    {
        std::vector<std::uint64_t>().swap(slots_);
        count_ = 0;
    }

    std::size_t heldBytes() const { return slots_.capacity() * sizeof(std::uint64_t); }

private:
    static constexpr std::uint64_t seed = 0x9E3779B97F4A7C15ull;

    // The slot holding the fingerprint, or the empty one where it would go.
    std::size_t slotOf(std::uint64_t fingerprint) const
    {
        const std::size_t mask = slots_.size() - 1;
        auto index = static_cast<std::size_t>(fingerprint) & mask;
        while (slots_[index] != 0 && slots_[index] != fingerprint)
            index = (index + 1) & mask;
        return index;
    }

    bool place(std::uint64_t fingerprint)
    {
        std::uint64_t& slot = slots_[slotOf(fingerprint)];
        if (slot == fingerprint)
            return false;
        slot = fingerprint;
        ++count_;
        return true;
    }

    void grow()
    {
        std::vector<std::uint64_t> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(old.size() * 2, 1024), 0);
        count_ = 0;
        for (const std::uint64_t fingerprint : old) {
            if (fingerprint != 0)
                place(fingerprint);
        }
    }

    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

BedPaths::Mark BedPaths::Polylines::mark() const
{
    return {paths.size(), paths.empty() ? 0 : paths.back().elementCount(), lines.size() - (openLines() ? 1 : 0),
        marks.size(), dots.size(), segments};
}

BedPaths::Polylines BedPaths::Polylines::after(const Mark& mark) const
{
    Polylines added;
    added.paths = chunksAfter(paths, mark.paths, mark.pathElements);
    const auto complete = static_cast<std::ptrdiff_t>(lines.size() - (openLines() ? 1 : 0));
    added.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(mark.lines), lines.begin() + complete);
    added.marks.assign(marks.begin() + static_cast<std::ptrdiff_t>(mark.marks), marks.end());
    added.dots.assign(dots.begin() + static_cast<std::ptrdiff_t>(mark.dots), dots.end());
    added.segments = segments - mark.segments;
    return added;
}

const QPainterPath* BedPaths::Polylines::openLines() const
{
    return !complete && !lines.empty() && lines.back().elementCount() < chunkElements && linesLength < linesLimit
        ? &lines.back()
        : nullptr;
}

BedPaths::BedPaths() : identity_(nextIdentity())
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
    identity_ = nextIdentity();
    for (Polylines& polylines : paths_)
        polylines = {};
    paths_[done].linesLimit = doneChunkLength;
    for (auto& seen : seen_)
        seen->clear();
    chain_ = pathCount;
    std::vector<QPointF>().swap(vertices_);
    hasCourse_ = false;
    hasLatest_ = false;
}

std::size_t BedPaths::heldBytes() const
{
    std::size_t bytes = vertices_.capacity() * sizeof(QPointF);
    for (const auto& seen : seen_)
        bytes += seen->heldBytes();
    for (const Polylines& polylines : paths_) {
        bytes += (polylines.paths.capacity() + polylines.lines.capacity()) * sizeof(QPainterPath)
            + polylines.marks.capacity() * sizeof(QLineF) + polylines.dots.capacity() * sizeof(QPointF);
        for (const auto* chunks : {&polylines.paths, &polylines.lines}) {
            for (const QPainterPath& chunk : *chunks)
                bytes += static_cast<std::size_t>(chunk.capacity()) * sizeof(QPainterPath::Element);
        }
    }
    return bytes;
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

BedPaths::Path BedPaths::pathOf(const laser::Move& move, std::int64_t maxPWM, const Rules& rules)
{
    if (!rules.toolpath)
        return !rules.powered || move.pwm > 0 ? done : pathCount;
    if (move.pwm > 0)
        return static_cast<Path>(band(move.pwm, maxPWM));
    if (!move.feed)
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
        const Path path = pathOf(move, maxPWM, rules_);
        if (path != pathCount)
            add(path, previous_, point);
        else
            closeChain();
        previous_ = point;
    }
    built_ = end;
    // The polyline being built stays open, so that the next extension continues it exactly as
    // one extension over both would have: a polyline cut at a simulation step would fingerprint
    // apart from the same polyline of an earlier pass and be drawn twice. The plan's end ends it.
    if (end == static_cast<std::int64_t>(moves.size())) {
        closeChain();
        for (Polylines& polylines : paths_)
            polylines.complete = true;
    }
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
    const double half = pixel_ / 2;
    const std::uint64_t place = Seen::mix(Seen::mix(0, Seen::cell(latest_.x(), half)), Seen::cell(latest_.y(), half));
    const std::size_t count = vertices_.size();
    if (chain_ == done && QLineF(vertices_[count - 2], latest_).length() >= longSegment * pixel_) {
        // A long segment of the done path goes alone, as the line it is drawn as, and the polyline
        // before it ends where it starts: so the polyline still open, drawn again on every post,
        // never holds finished long lines (a dry run over fill lines that all land on a few
        // half-pixel places would keep up to chainVertices of them open).
        if (count > 2)
            sortChain(std::span(vertices_).first(count - 1), true, *seen_[chain_], true, paths_[chain_]);
        sortChain(std::span(vertices_).last(2), true, *seen_[chain_], true, paths_[chain_]);
        vertices_.erase(vertices_.begin(), vertices_.end() - 1);
    } else if (place % (chain_ == done ? doneChainSpacing : chainSpacing) == 0 || count >= chainVertices) {
        // The polyline ends here and the next goes on from the same vertex: where the moves
        // decide, never where an extension stopped.
        sortChain(vertices_, true, *seen_[chain_], true, paths_[chain_]);
        vertices_.erase(vertices_.begin(), vertices_.end() - 1);
    }
    hasCourse_ = false;
    hasLatest_ = false;
    follow(point);
}

void BedPaths::append(std::vector<QPainterPath>& chunks, std::span<const QPointF> vertices)
{
    for (std::size_t index = 0; index < vertices.size(); ++index) {
        if (chunks.empty() || chunks.back().elementCount() >= chunkElements) {
            chunks.emplace_back();
            // A polyline cut by a new chunk goes on from its last vertex.
            chunks.back().moveTo(vertices[index == 0 ? 0 : index - 1]);
            if (index == 0)
                continue;
        } else if (index == 0) {
            chunks.back().moveTo(vertices[0]);
            continue;
        }
        chunks.back().lineTo(vertices[index]);
    }
}

void BedPaths::closeChain()
{
    if (chain_ == pathCount)
        return;
    if (hasLatest_)
        vertices_.push_back(latest_);
    sortChain(vertices_, hasCourse_, *seen_[chain_], true, paths_[chain_]);
    chain_ = pathCount;
    vertices_.clear();
    hasCourse_ = false;
    hasLatest_ = false;
}

BedPaths::Polylines BedPaths::openChain(Path path) const
{
    Polylines open;
    if (path != chain_ || chain_ == pathCount)
        return open;
    std::vector<QPointF> vertices = vertices_;
    if (hasLatest_)
        vertices.push_back(latest_);
    sortChain(vertices, hasCourse_, *seen_[chain_], false, open);
    return open;
}

void BedPaths::sortChain(
    std::span<const QPointF> vertices, bool hasCourse, Seen& seen, bool remember, Polylines& polylines) const
{
    const auto fresh = [&](std::uint64_t fingerprint) {
        return remember ? seen.insert(fingerprint) : !seen.contains(fingerprint);
    };
    const double half = pixel_ / 2;
    if (vertices.size() == 1 || (vertices.size() == 2 && !hasCourse)) {
        // The whole polyline stayed within a pixel of its start: one dot per pixel.
        const QPointF dot = (vertices.front() + vertices.back()) / 2;
        if (fresh(Seen::segment(dot, dot, pixel_)))
            polylines.dots.push_back(dot);
    } else if (vertices.size() == 2 && QLineF(vertices[0], vertices[1]).length() < markLength * pixel_) {
        const QLineF line(vertices[0], vertices[1]);
        if (fresh(Seen::segment(line.p1(), line.p2(), half)))
            polylines.marks.push_back(line);
    } else {
        double length = 0;
        for (std::size_t index = 1; index < vertices.size(); ++index)
            length += QLineF(vertices[index - 1], vertices[index]).length();
        // A lone solid line (a raster run, a fill line) costs the general stroker two
        // triangles; dashes and turns cost it far more.
        const bool lone = vertices.size() == 2 && chain_ != rapids;
        const bool wide = lone || length >= longSegment * pixel_ * static_cast<double>(vertices.size() - 1);
        if (wide && vertices.size() > 2 && chain_ != rapids) {
            for (std::size_t index = 1; index < vertices.size(); ++index)
                sortChain(vertices.subspan(index - 1, 2), true, seen, remember, polylines);
            return;
        }
        const bool isNew = vertices.size() == 2 ? fresh(Seen::segment(vertices[0], vertices[1], half))
                                                : fresh(Seen::polyline(vertices, half));
        if (!isNew)
            return;
        if (!wide) {
            append(polylines.paths, vertices);
            return;
        }
        const std::size_t chunks = polylines.lines.size();
        if (chunks > 0 && polylines.openLines() == nullptr)
            polylines.lines.emplace_back(); // the last is long enough
        append(polylines.lines, vertices);
        if (polylines.lines.size() != chunks)
            polylines.linesLength = 0;
        polylines.linesLength += length / pixel_;
    }
}

} // namespace kestrune
