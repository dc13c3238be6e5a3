#include "KestruneLaser/Window/BedScene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

laser::Move rapid(double x, double y) { return {{x, y}, std::nullopt, 0}; }
laser::Move burn(double x, double y, std::int64_t pwm) { return {{x, y}, 600.0, pwm}; }

std::shared_ptr<const laser::Plan> planOf(std::vector<laser::Move> moves, std::int64_t maxPWM = 1000)
{
    auto plan = std::make_shared<laser::Plan>();
    plan->moves = std::move(moves);
    plan->machine.maxPWM = maxPWM;
    return plan;
}

laser::Layer square(double x, double y, double side, laser::Operation operation = laser::Operation::line)
{
    laser::Layer layer(
        "Квадрат", side, side, {laser::Contour{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true}});
    layer.position = {x, y};
    layer.operation = operation;
    return layer;
}

QRectF bounds(const BedPaths::Polylines& polylines)
{
    QRectF result;
    for (const auto* chunks : {&polylines.paths, &polylines.lines}) {
        for (const QPainterPath& path : *chunks)
            result |= path.boundingRect();
    }
    return result;
}

// The segments drawn: the elements that are not moves.
int lineElements(const QPainterPath& path)
{
    int count = 0;
    for (int index = 0; index < path.elementCount(); ++index)
        count += path.elementAt(index).isLineTo() ? 1 : 0;
    return count;
}

// Length of the chunk of lines still filling, which a picture draws again on every pass.
double filling(const BedPaths::Polylines& polylines)
{
    double length = 0;
    if (const QPainterPath* open = polylines.openLines()) {
        for (int index = 1; index < open->elementCount(); ++index) {
            if (open->elementAt(index).isLineTo())
                length += QLineF(QPointF(open->elementAt(index - 1)), QPointF(open->elementAt(index))).length();
        }
    }
    return length;
}

// A scene input over a project owned by the fixture.
class BedSceneTest : public testing::Test {
protected:
    BedScene::Input input(PreviewMode mode)
    {
        BedScene::Input result;
        result.mode = mode;
        result.size = QSizeF(456, 256);
        result.project = &project;
        return result;
    }

    laser::Project project;
    BedScene::Cache cache;
};

TEST(BedGeometryTest, BedSizeReplacesEachUnusableSideAlone)
{
    struct Case {
        double width, height;
        QSizeF bed;
    };
    const Case cases[] = {
        {0, 6000, {100, 100}},
        {300, 6000, {300, 100}},
        {1, 5000, {1, 5000}},
        {0.5, 200, {100, 200}},
        {nan, 200, {100, 200}},
        {std::numeric_limits<double>::infinity(), -3, {100, 100}},
    };
    for (const Case& c : cases) {
        laser::Machine machine;
        machine.width = c.width;
        machine.height = c.height;
        EXPECT_EQ(BedScene::bedSize(machine), c.bed) << c.width << " × " << c.height;
    }
}

TEST(BedGeometryTest, GridStepsAndLines)
{
    struct Case {
        QSizeF bed;
        double step;
        int vertical, horizontal;
    };
    const Case cases[] = {
        {{300, 200}, 10, 31, 21},
        {{500, 500}, 10, 51, 51},
        {{501, 100}, 20, 26, 6},
        {{1200, 400}, 30, 41, 14},
        {{100, 100}, 10, 11, 11},
        {{5, 5}, 10, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BedScene::gridStep(c.bed), c.step);
        const Viewport viewport(QRectF(QPointF(0, 0), c.bed), QSizeF(1000, 1000));
        const QPainterPath grid = BedScene::grid(c.bed, viewport);
        EXPECT_EQ(grid.elementCount(), 2 * (c.vertical + c.horizontal)) << c.bed.width();
        // The last vertical line lies on the bed's right edge when the step divides it.
        if (std::fmod(c.bed.width(), c.step) == 0) {
            EXPECT_EQ(grid.elementAt(2 * (c.vertical - 1)).x, viewport.map(c.bed.width(), 0).x());
        }
    }
}

TEST(BedGeometryTest, ViewportScaleAndMapping)
{
    EXPECT_EQ(Viewport(QRectF(0, 0, 400, 200), QSizeF(456, 256)).scale, 1);
    EXPECT_EQ(Viewport(QRectF(0, 0, 400, 200), QSizeF(40, 40)).scale, 0.01);
    EXPECT_EQ(Viewport(QRectF(0, 0, 0.2, 0.5), QSizeF(156, 156)).scale, 100); // fitted as 1 mm
    const Viewport viewport(QRectF(0, 0, 400, 200), QSizeF(456, 256));
    EXPECT_EQ(viewport.map(0, 0), QPointF(28, 228));
    EXPECT_EQ(viewport.map(400, 200), QPointF(428, 28));
    EXPECT_EQ(viewport.map(QRectF(10, 20, 30, 40)), QRectF(38, 168, 30, 40));
}

TEST(BedGeometryTest, BandsAndPathRules)
{
    EXPECT_EQ(BedPaths::band(1, 1000), 0);
    EXPECT_EQ(BedPaths::band(1000, 1000), 5);
    EXPECT_EQ(BedPaths::band(167, 1000), 0);
    EXPECT_EQ(BedPaths::band(168, 1000), 1);
    EXPECT_EQ(BedPaths::band(5000, 1000), 5);
    EXPECT_EQ(BedPaths::band(1, 1), 0);

    struct Case {
        laser::Move move;
        BedPaths::Rules rules;
        BedPaths::Path path;
    };
    const BedPaths::Rules toolpath{true, false};
    const BedPaths::Rules dryRun{false, false};
    const BedPaths::Rules laserRun{false, true};
    const Case cases[] = {
        {burn(1, 1, 1000), toolpath, BedPaths::band5},
        {burn(1, 1, 1), toolpath, BedPaths::band0},
        {rapid(1, 1), toolpath, BedPaths::rapids},
        {burn(1, 1, 0), toolpath, BedPaths::pathCount}, // unpowered feed move: not drawn
        {rapid(1, 1), dryRun, BedPaths::done}, // a dry run turns everything finished
        {burn(1, 1, 0), dryRun, BedPaths::done},
        {burn(1, 1, 500), laserRun, BedPaths::done},
        {rapid(1, 1), laserRun, BedPaths::pathCount}, // unpowered finished: the rapid under it stays
        {burn(1, 1, 0), laserRun, BedPaths::pathCount},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BedPaths::pathOf(c.move, 1000, c.rules), c.path) << static_cast<int>(c.path);
}

TEST_F(BedSceneTest, OverlayInEveryMode)
{
    struct Case {
        PreviewMode mode;
        bool layers, selected, plan;
        BedScene::Overlay overlay;
    };
    const Case cases[] = {
        {PreviewMode::artwork, false, false, false, BedScene::Overlay::importPrompt},
        {PreviewMode::workspace, false, false, true, BedScene::Overlay::importPrompt},
        {PreviewMode::toolpath, false, false, true, BedScene::Overlay::importPrompt},
        {PreviewMode::toolpath, true, true, false, BedScene::Overlay::planMessage},
        {PreviewMode::toolpath, true, false, true, BedScene::Overlay::none},
        {PreviewMode::artwork, true, false, true, BedScene::Overlay::chooseLayer},
        {PreviewMode::artwork, true, true, false, BedScene::Overlay::none},
        {PreviewMode::workspace, true, false, false, BedScene::Overlay::none},
    };
    const laser::Layer layer = square(10, 10, 20);
    for (const Case& c : cases) {
        project.layers.clear();
        if (c.layers)
            project.layers.push_back(layer);
        BedScene::Input in = input(c.mode);
        if (c.selected)
            in.selected = layer.id;
        if (c.plan)
            in.plan = planOf({rapid(0, 0), burn(1, 1, 10)});
        EXPECT_EQ(BedScene::overlay(in), c.overlay) << static_cast<int>(c.mode);
    }
    // A plan without moves counts as none.
    project.layers = {layer};
    BedScene::Input in = input(PreviewMode::toolpath);
    in.plan = planOf({});
    EXPECT_EQ(BedScene::overlay(in), BedScene::Overlay::planMessage);
}

TEST_F(BedSceneTest, SimulationShowsTheFirstMovesAndItsHead)
{
    std::vector<laser::Move> moves{rapid(0, 0)};
    for (int index = 1; index < 10; ++index)
        moves.push_back(burn(index * 10, (index % 2) * 10, 1000));
    project.layers = {square(0, 0, 10)};
    project.jobAnchor = laser::JobAnchor::bottomLeft;
    BedScene::Input in = input(PreviewMode::toolpath);
    in.positionedPlan = planOf(moves);
    in.plan = in.positionedPlan;

    in.fraction = 0;
    BedScene::Scene scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.paths->polylines(BedPaths::band5).segments, 0);
    EXPECT_FALSE(scene.head);
    ASSERT_TRUE(scene.origin);
    EXPECT_EQ(*scene.origin, scene.viewport.map(0, 0));
    EXPECT_EQ(scene.background, QRectF(0, 0, 456, 256));

    in.fraction = 0.5; // five moves: four segments, the head on move 4
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.paths->polylines(BedPaths::band5).segments, 4);
    EXPECT_EQ(scene.head, scene.viewport.map(40, 0));

    in.fraction = 0.99; // floor(9.9) = 9
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.paths->polylines(BedPaths::band5).segments, 8);
    EXPECT_EQ(scene.head, scene.viewport.map(80, 0));

    in.busy = true; // a running job shows everything
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.paths->polylines(BedPaths::band5).segments, 9);
    EXPECT_FALSE(scene.head);

    // Going back rebuilds, and the result is the same as a fresh build.
    in.busy = false;
    in.fraction = 0.3;
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.paths->polylines(BedPaths::band5).segments, 2);
    BedScene::Cache fresh;
    const BedScene::Scene again = BedScene::build(in, fresh);
    EXPECT_EQ(again.paths->polylines(BedPaths::band5).paths, scene.paths->polylines(BedPaths::band5).paths);
    EXPECT_EQ(again.paths->polylines(BedPaths::band5).lines, scene.paths->polylines(BedPaths::band5).lines);
}

TEST_F(BedSceneTest, SimulationStepsExtendThePathsLikeAFreshBuild)
{
    std::vector<laser::Move> moves{rapid(0, 0)};
    for (int index = 1; index < 400; ++index) {
        const double x = index % 40 * 2.5;
        const double y = index / 40 * 3.0;
        moves.push_back(index % 7 == 0 ? rapid(x, y) : burn(x, y, index % 1000 + 1));
    }
    project.layers = {square(0, 0, 10)};
    BedScene::Input in = input(PreviewMode::toolpath);
    in.positionedPlan = planOf(moves);
    in.plan = in.positionedPlan;
    for (double fraction = 0.02; fraction <= 1; fraction += 0.02) {
        in.fraction = fraction;
        BedScene::build(in, cache);
    }
    BedScene::Cache fresh;
    BedScene::build(in, fresh);
    for (int path = 0; path < BedPaths::pathCount; ++path) {
        const auto& stepped = cache.paths.polylines(static_cast<BedPaths::Path>(path));
        const auto& whole = fresh.paths.polylines(static_cast<BedPaths::Path>(path));
        EXPECT_EQ(stepped.segments, whole.segments) << path;
        EXPECT_EQ(bounds(stepped), bounds(whole)) << path;
    }
}

// A dry run's done path is one polyline from the first move to the last (every move is done).
// Its progress posts extend it as one build would, and what a post keeps apart to draw again (the
// polyline still being built) stays within a bounded number of vertices however far the run is.
TEST_F(BedSceneTest, DryRunProgressKeepsLittleApartAndExtendsLikeOneBuild)
{
    // A zigzag: every move turns, so every one is a vertex; rapids and burns alike.
    std::vector<laser::Move> moves{rapid(10, 0)};
    for (int index = 1; index < 6000; ++index) {
        const double x = index % 2 == 0 ? 10 : 90;
        moves.push_back(index % 5 == 0 ? rapid(x, index * 0.04) : burn(x, index * 0.04, 1 + index % 1000));
    }
    BedScene::Input in = input(PreviewMode::toolpath);
    in.plan = in.positionedPlan = planOf(moves);
    in.busy = true;
    const auto total = static_cast<std::int64_t>(moves.size());
    const auto segments = [](const BedPaths::Polylines& polylines) {
        int count = 0;
        for (const auto* chunks : {&polylines.paths, &polylines.lines}) {
            for (const QPainterPath& chunk : *chunks)
                count += lineElements(chunk);
        }
        return count;
    };
    const auto sameDonePaths = [&](const BedPaths& stepped, const BedPaths& whole) {
        const BedPaths::Polylines& a = stepped.polylines(BedPaths::done);
        const BedPaths::Polylines& b = whole.polylines(BedPaths::done);
        const BedPaths::Polylines openA = stepped.openChain(BedPaths::done);
        const BedPaths::Polylines openB = whole.openChain(BedPaths::done);
        return a.segments == b.segments && a.paths == b.paths && a.lines == b.lines && openA.paths == openB.paths
            && openA.lines == openB.lines;
    };
    int largestOpen = 0;
    double largestFilling = 0;
    for (std::int64_t finished = 32; finished <= total; finished += 32) {
        in.finishedMoves = finished;
        const BedScene::Scene scene = BedScene::build(in, cache);
        ASSERT_NE(scene.done, nullptr);
        largestOpen = std::max(largestOpen, segments(scene.done->openChain(BedPaths::done)));
        largestFilling = std::max(largestFilling, filling(scene.done->polylines(BedPaths::done)));
        if (finished == 32 * 94) { // half way
            BedScene::Cache fresh;
            EXPECT_TRUE(sameDonePaths(*scene.done, *BedScene::build(in, fresh).done)) << "half way";
        }
    }
    EXPECT_LT(largestOpen, static_cast<int>(BedPaths::chainVertices));
    EXPECT_LT(largestFilling, BedPaths::doneChunkLength + 100); // a segment is at most 67 pixels long
    in.finishedMoves = total;
    const BedScene::Scene last = BedScene::build(in, cache);
    EXPECT_EQ(last.done->polylines(BedPaths::done).segments, total - 1);
    // 15 moves to a half-pixel row: the long lines collapse to a few per row.
    EXPECT_LT(segments(last.done->polylines(BedPaths::done)), total / 3);
    BedScene::Cache fresh;
    EXPECT_TRUE(sameDonePaths(*last.done, *BedScene::build(in, fresh).done)) << "at the end";
}

// A laser run's fill lines, each on a pixel row of its own: the chunk of lines still filling,
// which every progress post draws again, ends at a bounded length however many lines come.
TEST_F(BedSceneTest, TheLinesStillFillingStayShort)
{
    std::vector<laser::Move> moves;
    for (int line = 0; line < 2000; ++line) {
        moves.push_back(rapid(0, line * 0.1));
        moves.push_back(burn(300, line * 0.1, 1000));
    }
    BedPaths paths;
    paths.reset(planOf(moves), Viewport(QRectF(0, 0, 300, 200), QSizeF(656, 456)), {false, true}, 1);
    double largest = 0;
    for (std::int64_t visible = 32; visible <= static_cast<std::int64_t>(moves.size()); visible += 32) {
        paths.extend(visible);
        largest = std::max(largest, filling(paths.polylines(BedPaths::done)));
    }
    EXPECT_GT(paths.polylines(BedPaths::done).lines.size(), 1u);
    EXPECT_LT(largest, BedPaths::doneChunkLength + 600); // a line is 600 pixels long
}

// A dry run over fill lines packed onto a few pixel rows (a fine hatch: hundreds of lines to a
// row), one polyline from the first move to the last whose vertices keep landing on the same few
// places: a finished long line never stays in the polyline still open, so a post draws again
// only the line being burnt, and the paths still extend as one build would.
TEST_F(BedSceneTest, ADryRunKeepsNoFinishedLineOpen)
{
    std::vector<laser::Move> moves;
    for (int line = 0; line < 3000; ++line) {
        const double y = 10 + line * 0.002;
        const bool forward = line % 2 == 0;
        moves.push_back(rapid(forward ? 10 : 90, y));
        moves.push_back(burn(forward ? 90 : 10, y, 500));
    }
    BedScene::Input in = input(PreviewMode::toolpath);
    in.plan = in.positionedPlan = planOf(moves);
    in.busy = true;
    std::size_t largestOpen = 0;
    for (std::int64_t finished = 32; finished <= static_cast<std::int64_t>(moves.size()); finished += 32) {
        in.finishedMoves = finished;
        const BedScene::Scene scene = BedScene::build(in, cache);
        ASSERT_NE(scene.done, nullptr);
        const BedPaths::Polylines open = scene.done->openChain(BedPaths::done);
        std::size_t vertices = open.dots.size() + 2 * open.marks.size();
        for (const auto* chunks : {&open.paths, &open.lines}) {
            for (const QPainterPath& chunk : *chunks)
                vertices += static_cast<std::size_t>(chunk.elementCount());
        }
        largestOpen = std::max(largestOpen, vertices);
        if (finished == 32 * 94) {
            BedScene::Cache fresh;
            const BedPaths& whole = *BedScene::build(in, fresh).done;
            EXPECT_EQ(scene.done->polylines(BedPaths::done).lines, whole.polylines(BedPaths::done).lines);
            EXPECT_EQ(open.lines, whole.openChain(BedPaths::done).lines);
        }
    }
    EXPECT_LE(largestOpen, 2u) << "finished lines were kept open";
}

// A dry run over small turns, every move a vertex of its own place: the done path's polyline
// still open, drawn again on every post, holds about half of doneChainSpacing vertices.
TEST_F(BedSceneTest, ADryRunKeepsFewVerticesOpen)
{
    std::vector<laser::Move> moves;
    for (int index = 0; index < 6000; ++index) {
        const double x = 10 + index % 200 * 0.4;
        const double y = 10 + index / 200 * 1.0 + index % 2 * 0.4;
        moves.push_back(index % 7 == 0 ? rapid(x, y) : burn(x, y, 500));
    }
    BedScene::Input in = input(PreviewMode::toolpath);
    in.plan = in.positionedPlan = planOf(moves);
    in.busy = true;
    double open = 0;
    int posts = 0;
    for (std::int64_t finished = 32; finished <= static_cast<std::int64_t>(moves.size()); finished += 32, ++posts) {
        in.finishedMoves = finished;
        for (const QPainterPath& chunk : BedScene::build(in, cache).done->openChain(BedPaths::done).paths)
            open += lineElements(chunk);
    }
    EXPECT_LE(open / posts, static_cast<double>(BedPaths::doneChainSpacing));
}

// Paths built to the plan's last move fill no chunk of lines any more: a picture lays their last
// chunk onto its image once instead of stroking it again on every pass (every progress post of a
// run over the whole toolpath). Before the end the chunk still filling is open.
TEST_F(BedSceneTest, PathsBuiltToTheEndKeepNoChunkOpen)
{
    std::vector<laser::Move> moves;
    for (int line = 0; line < 40; ++line) {
        moves.push_back(rapid(0, line * 2.0));
        moves.push_back(burn(100, line * 2.0, 1 + line * 25));
    }
    BedScene::Input in = input(PreviewMode::toolpath);
    in.plan = in.positionedPlan = planOf(moves);
    const auto openChunks = [](const BedPaths& paths) {
        int count = 0;
        for (int path = 0; path < BedPaths::pathCount; ++path)
            count += paths.polylines(static_cast<BedPaths::Path>(path)).openLines() != nullptr ? 1 : 0;
        return count;
    };
    in.fraction = 0.5;
    EXPECT_GT(openChunks(*BedScene::build(in, cache).paths), 0);
    in.fraction = 1;
    const BedPaths& all = *BedScene::build(in, cache).paths;
    EXPECT_EQ(openChunks(all), 0);
    EXPECT_FALSE(all.polylines(BedPaths::rapids).lines.empty());
    in.busy = true;
    in.finishedMoves = static_cast<std::int64_t>(moves.size());
    EXPECT_EQ(openChunks(*BedScene::build(in, cache).done), 0);
}

// A dry run over the same small shapes in several passes is one polyline from the first move to
// the last; its later passes still add nothing to draw, as a laser run's do.
TEST_F(BedSceneTest, ADryRunDrawsRepeatedPassesOnce)
{
    std::vector<laser::Move> moves{rapid(0, 0)};
    for (int pass = 0; pass < 3; ++pass) {
        for (int square = 0; square < 400; ++square) {
            const double x = square % 20 * 5.0;
            const double y = square / 20 * 5.0;
            moves.push_back(rapid(x, y));
            for (const auto& [dx, dy] : {std::pair{3.0, 0.0}, {3.0, 3.0}, {0.0, 3.0}, {0.0, 0.0}})
                moves.push_back(burn(x + dx, y + dy, 500));
        }
    }
    BedScene::Input in = input(PreviewMode::toolpath);
    in.plan = in.positionedPlan = planOf(moves);
    in.busy = true;
    const auto drawn = [](const BedPaths::Polylines& polylines) {
        std::size_t count = polylines.marks.size() + polylines.dots.size();
        for (const auto* chunks : {&polylines.paths, &polylines.lines}) {
            for (const QPainterPath& chunk : *chunks)
                count += static_cast<std::size_t>(lineElements(chunk));
        }
        return count;
    };
    in.finishedMoves = 1 + 2000; // the first pass
    const std::size_t firstPass = drawn(BedScene::build(in, cache).done->polylines(BedPaths::done));
    in.finishedMoves = static_cast<std::int64_t>(moves.size());
    const std::size_t all = drawn(BedScene::build(in, cache).done->polylines(BedPaths::done));
    EXPECT_LT(all, firstPass + firstPass / 10) << "the later passes were drawn again";
}

// The cache lets go of the paths (and with them the plan) once the store no longer holds their
// plan: an edit replaced it, the project was replaced, or there is none while a new one is made.
TEST_F(BedSceneTest, PathsOfAReplacedPlanAreLetGo)
{
    std::vector<laser::Move> moves{rapid(0, 0)};
    for (int index = 1; index < 200; ++index)
        moves.push_back(burn(index % 20 * 3.0, index / 20 * 2.0, index * 5));
    project.layers = {square(0, 0, 10)};
    BedScene::Input in = input(PreviewMode::toolpath);
    in.plan = in.positionedPlan = planOf(moves);
    in.busy = true;
    in.finishedMoves = 100;
    BedScene::build(in, cache);
    ASSERT_EQ(cache.paths.plan(), in.plan);
    ASSERT_EQ(cache.done.plan(), in.plan);
    const std::weak_ptr<const laser::Plan> first = in.plan;

    struct Case {
        const char* step;
        PreviewMode mode;
        bool newPlan;
    };
    const Case cases[] = {
        {"no plan while planning, in the workspace", PreviewMode::workspace, false},
        {"a new plan, seen in the workspace", PreviewMode::workspace, true},
        {"no plan, in the artwork view", PreviewMode::artwork, false},
    };
    for (const Case& c : cases) {
        BedScene::Input next = input(c.mode);
        if (c.newPlan)
            next.plan = next.positionedPlan = planOf(moves);
        BedScene::build(next, cache);
        EXPECT_EQ(cache.paths.plan(), nullptr) << c.step;
        EXPECT_EQ(cache.paths.built(), 0) << c.step;
        EXPECT_EQ(cache.done.plan(), nullptr) << c.step;
        EXPECT_EQ(cache.paths.heldBytes(), 0u) << c.step << ": memory kept for the next plan";
        EXPECT_EQ(cache.done.heldBytes(), 0u) << c.step << ": memory kept for the next plan";
        for (int path = 0; path < BedPaths::pathCount; ++path)
            EXPECT_EQ(cache.paths.polylines(static_cast<BedPaths::Path>(path)).segments, 0) << c.step;
    }
    in.plan = in.positionedPlan = nullptr;
    EXPECT_TRUE(first.expired()) << "the canvas still holds the first plan";

    // The store's plan in another view is kept for when the paths are shown again.
    in.plan = in.positionedPlan = planOf(moves);
    in.busy = false;
    BedScene::build(in, cache);
    BedScene::Input workspace = input(PreviewMode::workspace);
    workspace.plan = workspace.positionedPlan = in.plan;
    BedScene::build(workspace, cache);
    EXPECT_EQ(cache.paths.plan(), in.plan);
}

TEST_F(BedSceneTest, MovesWithinAPixelAreThinned)
{
    // 900 moves of 0.001 mm along a line at scale 1: less than a pixel of travel in all.
    std::vector<laser::Move> moves{rapid(10, 10)};
    for (int index = 1; index <= 900; ++index)
        moves.push_back(burn(10 + index * 0.001, 10, 1000));
    // Then isolated short burns between unpowered moves, all on one spot: one dot.
    for (int index = 0; index < 50; ++index) {
        moves.push_back(burn(100, 50, 0));
        moves.push_back(burn(100.1, 50, 1000));
    }
    // And a long polyline of 100 steps of 1 mm: every vertex stays.
    moves.push_back(rapid(0, 100));
    for (int index = 1; index <= 100; ++index)
        moves.push_back(burn(index, 100 + index % 2, 1));
    // And fill lines of 300 mm, twice over the same row: one line, kept apart as a long one.
    for (int index = 0; index < 2; ++index) {
        moves.push_back(rapid(50, 150));
        moves.push_back(burn(350, 150, 500));
    }
    BedPaths paths;
    paths.reset(planOf(moves), Viewport(QRectF(0, 0, 400, 200), QSizeF(456, 256)), {true, false}, 1);
    paths.extend(static_cast<std::int64_t>(moves.size()));
    const auto& band5 = paths.polylines(BedPaths::band5);
    EXPECT_EQ(band5.segments, 950);
    EXPECT_EQ(band5.dots.size(), 2u); // the first line of a pixel, and the spot
    EXPECT_TRUE(band5.paths.empty());
    EXPECT_TRUE(band5.lines.empty());
    const auto& band0 = paths.polylines(BedPaths::band0);
    EXPECT_EQ(band0.segments, 100);
    ASSERT_EQ(band0.paths.size(), 1u);
    EXPECT_EQ(lineElements(band0.paths[0]), 100);
    EXPECT_TRUE(band0.lines.empty());
    const auto& band2 = paths.polylines(BedPaths::band2);
    EXPECT_EQ(band2.segments, 2);
    EXPECT_TRUE(band2.paths.empty());
    ASSERT_EQ(band2.lines.size(), 1u);
    EXPECT_EQ(band2.lines[0].elementCount(), 2);
}

TEST_F(BedSceneTest, RepeatedPassesAreDrawnOnceAndProgressOnlyExtendsTheDonePath)
{
    // Four passes over one 10 mm square, each from a rapid to its corner, then a rapid away: a
    // laser run in the toolpath view.
    std::vector<laser::Move> moves{rapid(0, 0)};
    for (int pass = 0; pass < 4; ++pass) {
        moves.push_back(rapid(10, 10));
        for (const auto& [x, y] : {std::pair{20.0, 10.0}, {20.0, 20.0}, {10.0, 20.0}, {10.0, 10.0}})
            moves.push_back(burn(x, y, 1000));
    }
    moves.push_back(rapid(50, 50));
    project.layers = {square(0, 0, 10)};
    BedScene::Input in = input(PreviewMode::toolpath);
    in.positionedPlan = planOf(moves);
    in.plan = in.positionedPlan;
    in.busy = true;
    in.powered = true;

    for (const auto& [finished, done] : {std::pair<std::int64_t, std::int64_t>{0, 0}, {4, 2}, {12, 8}, {22, 16}}) {
        in.finishedMoves = finished;
        const BedScene::Scene scene = BedScene::build(in, cache);
        const auto& band5 = scene.paths->polylines(BedPaths::band5);
        EXPECT_EQ(band5.segments, 16) << finished; // every pass, finished or not
        // One square of 40-pixel sides: four long segments, stroked at full width.
        EXPECT_TRUE(band5.paths.empty());
        ASSERT_EQ(band5.lines.size(), 1u);
        EXPECT_EQ(lineElements(band5.lines[0]), 4) << finished;
        EXPECT_EQ(scene.paths->polylines(BedPaths::rapids).segments, 5);
        // The done path stops at the finished moves; the unpowered rapids are never part of it.
        ASSERT_EQ(scene.done != nullptr, finished > 0);
        if (scene.done != nullptr) {
            EXPECT_EQ(scene.done->polylines(BedPaths::done).segments, done) << finished;
        }
    }
}

TEST_F(BedSceneTest, WorkspaceDrawsEnabledDrawableLayersAndTheDonePath)
{
    laser::Layer first = square(10, 10, 20, laser::Operation::fill);
    laser::Layer disabled = square(50, 10, 20);
    disabled.enabled = false;
    laser::Layer tooSmall = square(50, 50, 0.0001);
    laser::Layer farAway = square(2'000'000, 10, 20);
    laser::Layer broken = square(80, 80, 10);
    broken.contours.push_back({{{0, 0}, {nan, 1}}, false}); // left out; the rest is drawn
    project.layers = {first, disabled, tooSmall, farAway, broken};
    project.machine.width = 300;
    project.machine.height = 200;
    project.jobAnchor = laser::JobAnchor::center;

    BedScene::Input in = input(PreviewMode::workspace);
    in.size = QSizeF(656, 456);
    in.selected = broken.id;
    in.plan = planOf({rapid(10, 10), burn(30, 10, 500), burn(30, 30, 500), burn(10, 30, 0)});
    in.finishedMoves = 0;
    BedScene::Scene scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.viewport.scale, 2);
    EXPECT_EQ(scene.bedRect, QRectF(28, 28, 600, 400));
    EXPECT_EQ(scene.background, scene.bedRect);
    EXPECT_TRUE(scene.clipToBed);
    EXPECT_TRUE(scene.bedFrame);
    EXPECT_FALSE(scene.grid.isEmpty());
    EXPECT_EQ(scene.paths, nullptr); // no bands outside the toolpath view
    EXPECT_EQ(scene.done, nullptr); // nothing finished yet
    ASSERT_EQ(scene.layers.size(), 2u);
    EXPECT_EQ(scene.layers[0].id, first.id);
    EXPECT_EQ(scene.layers[0].fill, QColor(0, 0, 0, 51));
    EXPECT_EQ(scene.layers[0].stroke, QColor(0, 0, 0, 204));
    EXPECT_EQ(scene.layers[0].strokeWidth, 1);
    EXPECT_FALSE(scene.layers[0].selected);
    EXPECT_EQ(scene.layers[1].id, broken.id);
    EXPECT_TRUE(scene.layers[1].selected);
    EXPECT_FALSE(scene.layers[1].fill);
    EXPECT_EQ(scene.layers[1].outline.elementCount(), 5); // the square, closed
    ASSERT_TRUE(scene.origin); // the centre of the plan's bounds
    EXPECT_EQ(*scene.origin, scene.viewport.map(20, 20));

    in.finishedMoves = 2;
    in.powered = true;
    scene = BedScene::build(in, cache);
    ASSERT_NE(scene.done, nullptr);
    EXPECT_EQ(scene.paths, nullptr);
    EXPECT_FALSE(scene.toolpathStyles);
    EXPECT_TRUE(scene.poweredDone);
    EXPECT_EQ(scene.done->polylines(BedPaths::done).segments, 1);
}

TEST_F(BedSceneTest, ArtworkShowsTheSelectedLayerAloneWithItsPreview)
{
    laser::Layer picture = square(40, 30, 20, laser::Operation::fill);
    picture.raster = laser::Raster{2, 2, {0, 64, 128, 255}};
    laser::Layer other = square(0, 0, 10);
    project.layers = {other, picture};
    EngravingPreviewResult preview{{picture, project.machine}, laser::Raster{4, 4, std::vector<std::uint8_t>(16, 90)}, 51,
        12.0, std::nullopt};

    BedScene::Input in = input(PreviewMode::artwork);
    in.selected = picture.id;
    in.engravingPreview = &preview;
    BedScene::Scene scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.viewport.area, QRectF(40, 30, 20, 20));
    EXPECT_FALSE(scene.background);
    EXPECT_FALSE(scene.bedFrame);
    ASSERT_EQ(scene.layers.size(), 1u);
    const BedScene::LayerItem& layer = scene.layers[0];
    EXPECT_TRUE(layer.focused);
    EXPECT_EQ(layer.strokeWidth, 1.6);
    EXPECT_EQ(layer.image.size(), QSize(4, 4)); // the predicted burn
    EXPECT_FALSE(layer.smooth);
    EXPECT_EQ(layer.fill, QColor(51, 51, 51)); // the tone, and no stroke
    EXPECT_FALSE(layer.stroke);

    in.showOriginal = true; // the own raster, and the tone falls back to black
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.layers[0].image.size(), QSize(2, 2));
    EXPECT_TRUE(scene.layers[0].smooth);
    EXPECT_EQ(scene.layers[0].fill, QColor(0, 0, 0, 51));

    in.mode = PreviewMode::workspace; // the workspace shows the preview whatever the switch
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.layers[1].image.size(), QSize(4, 4));

    // A preview of another machine is ignored until a matching one arrives.
    in.mode = PreviewMode::artwork;
    in.showOriginal = false;
    preview.request.machine.maxPWM = 255;
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.layers[0].image.size(), QSize(2, 2));

    // A failed preview has a raster-less result without seconds: no tone.
    preview = {{picture, project.machine}, std::nullopt, 255, std::nullopt, QStringLiteral("Ошибка")};
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.layers[0].image.size(), QSize(2, 2));
    EXPECT_EQ(scene.layers[0].fill, QColor(0, 0, 0, 51));

    // A selected layer that cannot be drawn leaves the whole bed in view, and nothing drawn.
    project.layers[1].width = 0;
    scene = BedScene::build(in, cache);
    EXPECT_EQ(scene.viewport.area, QRectF(0, 0, 300, 200));
    EXPECT_TRUE(scene.layers.empty());
}

// The topmost enabled layer under the point wins, picked within 4 points of its box; where layers
// overlap, the selected one wins wherever its own box holds the point, even under another.
TEST_F(BedSceneTest, HitTestPicksTheSelectedLayerInsideItsBoxElseTheTopmostEnabledWithAMargin)
{
    laser::Layer below = square(10, 10, 50);
    laser::Layer above = square(30, 30, 50);
    laser::Layer hidden = square(30, 30, 50);
    hidden.enabled = false;
    project.layers = {below, above, hidden};
    const Viewport viewport(QRectF(0, 0, 400, 200), QSizeF(456, 256)); // scale 1, y flipped
    const struct {
        const char* name;
        std::optional<laser::Uuid> selected;
        laser::Point at; // mm
        std::optional<laser::Uuid> hit;
    } cases[] = {
        {"overlap, nothing selected", std::nullopt, {40, 40}, above.id},
        {"lower layer alone", std::nullopt, {15, 15}, below.id},
        {"within 4 points of the lower layer", std::nullopt, {7, 15}, below.id},
        {"beyond its margin", std::nullopt, {5, 15}, std::nullopt},
        {"empty bed", std::nullopt, {200, 150}, std::nullopt},
        {"overlap, lower layer selected", below.id, {40, 40}, below.id},
        {"overlap, upper layer selected", above.id, {40, 40}, above.id},
        {"upper layer alone, lower selected", below.id, {70, 70}, above.id},
        {"lower layer alone, upper selected", above.id, {15, 15}, below.id},
        // Within the margin of the selected layer but inside the upper one: the upper layer.
        {"margin of the selection inside another", below.id, {62, 40}, above.id},
        {"margin of the selection over the bed", below.id, {7, 15}, below.id},
        {"disabled layer selected", hidden.id, {40, 40}, above.id},
        {"selection gone from the project", laser::Uuid::random(), {40, 40}, above.id},
        {"empty bed, lower selected", below.id, {200, 150}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BedScene::hit(project, viewport, viewport.map(c.at.x, c.at.y), c.selected), c.hit);
    }
}

TEST(PreviewModeTest, TextsRoundTripExactly)
{
    EXPECT_EQ(previewModeText(PreviewMode::artwork), "Макет");
    EXPECT_EQ(previewModeText(PreviewMode::workspace), "Поле станка");
    EXPECT_EQ(previewModeText(PreviewMode::toolpath), "Траектории");
    for (const PreviewMode mode : allPreviewModes)
        EXPECT_EQ(previewModeFromText(previewModeText(mode)), mode);
    EXPECT_EQ(previewModeFromText("макет"), std::nullopt);
    EXPECT_EQ(previewModeFromText("Макет "), std::nullopt);
}

} // namespace
} // namespace kestrune
