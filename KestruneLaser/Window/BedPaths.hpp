#pragma once

#include "KestruneLaser/Window/Viewport.hpp"

#include "LaserCore/Plan/Plan.hpp"

#include <QPainterPath>
#include <QPointF>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrune {

// The moves of a plan sorted into the canvas's paths: six power bands, the rapids and the done
// path, in canvas points. A plan holds up to 250,000 moves, so the paths are built for the
// device's pixels rather than move by move:
// - consecutive segments of one path join into one polyline, and a vertex closer than a device
//   pixel to the last one kept is dropped (the polyline's end always stays);
// - a polyline that stays within one device pixel becomes a dot.
// Segments are added in move order, so a later, larger visible count extends the paths already
// built (the simulation's steps) instead of walking the plan again.
//
// Main thread only. The paths hold the plan they were built from, so a new plan can never take
// its place at the same address and pass for it.
class BedPaths {
public:
    enum Path { band0, band1, band2, band3, band4, band5, rapids, done, pathCount };
    static constexpr int bandCount = 6;

    // What decides a segment's path.
    struct Rules {
        bool toolpath = false; // bands and rapids are drawn only in the toolpath mode
        std::int64_t finishedMoves = 0;
        bool powered = false;
        bool operator==(const Rules&) const = default;
    };

    struct Polylines {
        QPainterPath path; // one subpath per polyline
        std::vector<QPointF> dots; // polylines within one device pixel
        std::int64_t segments = 0; // moves sorted into this path, before any thinning
    };

    // Starts over for a plan in a viewport; `pixel` is the device pixel in points.
    void reset(std::shared_ptr<const laser::Plan> plan, const Viewport& viewport, Rules rules, double pixel);
    // Whether the paths were built for these inputs, so extend() may continue them.
    bool builtFor(const std::shared_ptr<const laser::Plan>& plan, const Viewport& viewport, Rules rules,
        double pixel) const;
    // Sorts the segments ending at moves built()…visible − 1 (segment i runs from move i − 1 to
    // move i). Call with a count below built() only after reset().
    void extend(std::int64_t visible);
    std::int64_t built() const { return built_; }

    const Polylines& polylines(Path path) const { return paths_[static_cast<std::size_t>(path)]; }
    // The band of a powered move: pwm 1 is band 0, maxPWM band 5.
    static int band(std::int64_t pwm, std::int64_t maxPWM);
    // The path a segment ending at move `index` goes to, or pathCount when it is not drawn.
    static Path pathOf(const laser::Move& move, std::int64_t index, std::int64_t maxPWM, const Rules& rules);

private:
    void add(Path path, QPointF from, QPointF to);
    void closeChain();

    std::shared_ptr<const laser::Plan> plan_;
    Viewport viewport_;
    Rules rules_;
    double pixel_ = 1;
    std::int64_t built_ = 0;
    QPointF previous_; // canvas point of move built_ − 1
    std::array<Polylines, pathCount> paths_;

    // The polyline being built: the path it belongs to, the vertices kept and the end not yet kept.
    Path chain_ = pathCount;
    QPointF chainStart_;
    QPointF lastKept_;
    QPointF pendingEnd_;
    bool hasPending_ = false;
    int keptVertices_ = 0;
};

} // namespace kestrune
