#pragma once

#include "KestruneLaser/Window/Viewport.hpp"

#include "LaserCore/Plan/Plan.hpp"

#include <QLineF>
#include <QPainterPath>
#include <QPointF>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kestrune {

// The moves of a plan sorted into the canvas's paths, in canvas points: either the six power
// bands and the rapids (the toolpath view), or the done path of a run, which is drawn over them. A plan holds up to 250,000 moves, far more than a canvas has pixels,
// so the paths are built for the device's pixels rather than move by move:
// - consecutive segments of one path join into one polyline, and a vertex that leaves the
//   polyline's course by less than a quarter pixel is dropped (a raster row of many power steps
//   in one band becomes one line);
// - a polyline that stays within one device pixel becomes a dot, a single segment shorter than
//   two pixels a thin mark, and a polyline of long segments (fill lines) is kept apart, as the
//   painter strokes it another way;
// - a dot, mark or single segment that lands on the same device pixels (within half a pixel)
//   as one already in the path is left out: dense fill lines collapse to one per pixel row, and a
//   polyline whose vertices all land on the same half pixels as one already in the path (the
//   next pass over the same contour) is left out as well.
// - a polyline of long segments is sorted segment by segment, as single segments: it is stroked
//   segment by segment anyway, and so dense fill lines collapse whatever polyline they are in.
// Segments are added in move order, so a later, larger visible count extends the paths already
// built (the simulation's steps, a run's progress) instead of walking the plan again. The
// polyline still being built when an extension stops is kept apart (openChain()) and continued
// by the next one, so paths extended in steps are exactly the paths built in one go. A polyline
// ends at a vertex that only its place decides (see chainSpacing) and the next goes on from it,
// and in the done path also around each long segment, so what is kept apart, and drawn apart on
// every progress post, stays small however far a run has come (a dry run's done path is one
// course from the first move to the last). Paths built to the plan's last move keep nothing
// apart: their last chunk of lines is complete.
//
// Main thread only. The paths hold the plan they were built from, so a new plan can never take
// its place at the same address and pass for it.
class BedPaths {
public:
    enum Path { band0, band1, band2, band3, band4, band5, rapids, done, pathCount };
    static constexpr int bandCount = 6;

    // Elements per painter path: the rasteriser slows down sharply on one very large path, so
    // the polylines are spread over paths of about this size.
    static constexpr int chunkElements = 4096;
    // Device pixels of line length per chunk of lines: the chunk still filling is drawn again on
    // every pass, at a wide stroke's cost. The bands are translucent, so their chunks are long
    // (where two chunks overlap, the overlap shows darker); the done path is opaque, and a run's
    // progress draws its chunk still filling on every post, so its chunks are short.
    static constexpr double chunkLength = 65536;
    static constexpr double doneChunkLength = 1024;
    // A polyline ends at a vertex whose place on the half-pixel grid hashes to a multiple of
    // chainSpacing, so the next pass over the same shapes ends its polylines at the same vertices
    // and they are left out as seen; and after chainVertices vertices at the latest. The done
    // path's polyline still being built is drawn again on every progress post: it ends sooner.
    static constexpr std::uint64_t chainSpacing = 32;
    static constexpr std::uint64_t doneChainSpacing = 8;
    static constexpr std::size_t chainVertices = 256;

    // What decides a segment's path. The done path holds the segments it is extended to, so the
    // caller extends it only as far as the run has finished.
    struct Rules {
        bool toolpath = false; // the bands and the rapids; else the done path
        bool powered = false; // a laser run: only powered moves are done
        bool operator==(const Rules&) const = default;
    };

    // How much of a path a picture has drawn. An extension only appends polylines (to the last
    // chunk while it has room), so what lies past a mark is what it added.
    struct Mark {
        std::size_t paths = 0; // chunks started
        int pathElements = 0; // elements of the last one
        std::size_t lines = 0; // chunks complete
        std::size_t marks = 0;
        std::size_t dots = 0;
        std::int64_t segments = 0;
        bool operator==(const Mark&) const = default;
    };

    struct Polylines {
        std::vector<QPainterPath> paths; // one subpath per polyline, in chunks
        std::vector<QPainterPath> lines; // polylines of long segments, likewise
        std::vector<QLineF> marks; // segments under two device pixels, drawn with a thin pen
        std::vector<QPointF> dots; // polylines within one device pixel
        std::int64_t segments = 0; // moves sorted into this path, before any thinning
        double linesLength = 0; // device pixels, of the last chunk of lines
        double linesLimit = chunkLength; // device pixels per chunk of lines
        bool complete = false; // built to the plan's last move: no chunk fills any more

        Mark mark() const;
        // Nothing to draw.
        bool empty() const { return paths.empty() && lines.empty() && marks.empty() && dots.empty(); }
        // The polylines added since `mark` was taken, but for a chunk of lines that is not
        // complete: a wide stroke covers each chunk as one shape, whose overlaps do not add up,
        // so it is drawn whole or not at all.
        Polylines after(const Mark& mark) const;
        // The chunk of lines still filling, drawn apart from after()'s; null for none, and for
        // paths built to the plan's end.
        const QPainterPath* openLines() const;
    };

    BedPaths();
    ~BedPaths();
    BedPaths(const BedPaths&) = delete;
    BedPaths& operator=(const BedPaths&) = delete;

    // Starts over for a plan in a viewport; `pixel` is the device pixel in points. What the paths
    // held goes back to the allocator: with no plan, they hold nothing.
    void reset(std::shared_ptr<const laser::Plan> plan, const Viewport& viewport, Rules rules, double pixel);
    // Whether the paths were built for these inputs, so extend() may continue them.
    bool builtFor(const std::shared_ptr<const laser::Plan>& plan, const Viewport& viewport, Rules rules,
        double pixel) const;
    // Sorts the segments ending at moves built()…visible − 1 (segment i runs from move i − 1 to
    // move i). Call with a count below built() only after reset().
    void extend(std::int64_t visible);
    std::int64_t built() const { return built_; }
    const std::shared_ptr<const laser::Plan>& plan() const { return plan_; }
    // Bytes the paths hold besides the plan: their polylines, fingerprints and the polyline
    // being built. None after a reset() without a plan.
    std::size_t heldBytes() const;
    // Changes with every reset(), and differs between any two BedPaths, so that whoever drew
    // these paths can tell a continuation from a new start.
    std::uint64_t identity() const { return identity_; }

    const Polylines& polylines(Path path) const { return paths_[static_cast<std::size_t>(path)]; }
    // The polyline of this path that the next extension may still continue, sorted as it would be
    // if it ended here (left out when one like it is already in the path); empty when the path has
    // none. It is in neither polylines() nor the fingerprints until it ends, at the latest with
    // the plan's last move.
    Polylines openChain(Path path) const;
    // The band of a powered move: pwm 1 is band 0, maxPWM band 5.
    static int band(std::int64_t pwm, std::int64_t maxPWM);
    // The path a segment ending at this move goes to, or pathCount when it is not drawn.
    static Path pathOf(const laser::Move& move, std::int64_t maxPWM, const Rules& rules);

private:
    class Seen;

    void add(Path path, QPointF from, QPointF to);
    static void append(std::vector<QPainterPath>& chunks, std::span<const QPointF> vertices);
    void follow(QPointF point);
    void closeChain();
    // Sorts a polyline into `polylines` as a dot, a mark or a polyline, unless one like it is in
    // `seen`; `remember` adds its fingerprint to `seen`.
    void sortChain(std::span<const QPointF> vertices, bool hasCourse, Seen& seen, bool remember,
        Polylines& polylines) const;

    std::shared_ptr<const laser::Plan> plan_;
    Viewport viewport_;
    Rules rules_;
    double pixel_ = 1;
    std::int64_t built_ = 0;
    std::uint64_t identity_ = 0;
    QPointF previous_; // canvas point of move built_ − 1
    std::array<Polylines, pathCount> paths_;
    std::array<std::unique_ptr<Seen>, pathCount> seen_;

    // The polyline being built: its path, the vertices kept, and the course from the last
    // vertex (a direction once the polyline has left the vertex's pixel) with its latest point.
    Path chain_ = pathCount;
    std::vector<QPointF> vertices_;
    bool hasCourse_ = false;
    QPointF course_; // unit direction
    double reach_ = 0; // how far along the course the latest point lies
    QPointF latest_;
    bool hasLatest_ = false;
};

} // namespace kestrune
