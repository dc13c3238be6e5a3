#include "KestruneLaser/Window/BedPicture.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace kestrune {
namespace {

laser::Move rapid(double x, double y) { return {{x, y}, std::nullopt, 0}; }
laser::Move burn(double x, double y, std::int64_t pwm) { return {{x, y}, 600.0, pwm}; }

// Fill lines 0.1 mm apart over 40 × 20 mm with rapids between them, then a row of small squares
// in every band cut twice: long lines, dense polylines, marks and repeated passes.
std::shared_ptr<const laser::Plan> mixedPlan()
{
    auto plan = std::make_shared<laser::Plan>();
    plan->machine.maxPWM = 1000;
    for (int line = 0; line < 200; ++line) {
        const double y = 10 + line * 0.1;
        const bool forward = line % 2 == 0;
        plan->moves.push_back(rapid(forward ? 10 : 50, y));
        plan->moves.push_back(burn(30, y, 1 + line * 5));
        plan->moves.push_back(burn(forward ? 50 : 10, y, 1000 - line * 4));
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < 60; ++index) {
            const double x = 10 + index * 0.7;
            const std::int64_t pwm = 1 + index * 16;
            plan->moves.push_back(rapid(x, 35));
            for (const auto& [dx, dy] : {std::pair{0.5, 0.0}, {0.5, 0.5}, {0.0, 0.5}, {0.0, 0.0}})
                plan->moves.push_back(burn(x + dx, 35 + dy, pwm));
        }
    }
    return plan;
}

QImage paintWith(BedPicture& picture, const BedScene::Scene& scene)
{
    QImage image((scene.viewport.size / scene.pixel).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1 / scene.pixel);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    picture.paint(painter, scene);
    return image;
}

// The largest difference of a colour channel between two pictures.
int difference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

constexpr int roundingLevels = 4;

class BedPictureTest : public testing::Test {
protected:
    BedPictureTest()
    {
        project.machine.width = 100;
        project.machine.height = 60;
        project.jobAnchor = laser::JobAnchor::bottomLeft;
        laser::Layer layer("Слой", 40, 30, {laser::Contour{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true}});
        layer.position = {10, 10};
        project.layers = {layer};
        in.mode = PreviewMode::toolpath;
        in.size = QSizeF(400, 260);
        in.project = &project;
        in.plan = plan;
        in.positionedPlan = plan;
    }

    // Paints the input with the kept picture and paths, then with a fresh picture of freshly
    // built paths: they must not differ beyond the rounding of translucent strokes laid on in
    // another order (a missing, doubled or misplaced stroke differs by far more).
    void expectLikeFresh(const std::string& step)
    {
        const BedScene::Scene scene = BedScene::build(in, cache);
        BedScene::Cache freshCache;
        const BedScene::Scene freshScene = BedScene::build(in, freshCache);
        BedPicture fresh;
        EXPECT_LE(difference(paintWith(kept, scene), paintWith(fresh, freshScene)), roundingLevels) << step;
    }

    laser::Project project;
    std::shared_ptr<const laser::Plan> plan = mixedPlan();
    BedScene::Input in;
    BedScene::Cache cache;
    BedPicture kept;
};

TEST_F(BedPictureTest, SimulationStepsPaintLikeOnePass)
{
    for (const double fraction : {0.0, 0.1, 0.35, 0.6, 0.61, 0.9, 1.0, 0.4, 0.8})
        expectLikeFresh("fraction " + std::to_string(fraction));
}

TEST_F(BedPictureTest, AnOutlineCutTwiceAndSimulatedInStepsPaintsLikeOnePass)
{
    // A circle of 400 segments in one band, cut twice: the second pass lands on the first's
    // pixels and is drawn once, however the simulation's steps cut it.
    auto circle = std::make_shared<laser::Plan>();
    circle->machine.maxPWM = 1000;
    constexpr int segments = 400;
    for (int pass = 0; pass < 2; ++pass) {
        circle->moves.push_back(rapid(50, 30));
        for (int index = 1; index <= segments; ++index) {
            const double angle = 2 * std::numbers::pi * index / segments;
            circle->moves.push_back(burn(30 + 20 * std::cos(angle), 30 + 20 * std::sin(angle), 600));
        }
    }
    in.plan = in.positionedPlan = circle;
    for (const double fraction : {0.3, 0.7, 1.0}) {
        in.fraction = fraction;
        expectLikeFresh("fraction " + std::to_string(fraction));
    }
    in.mode = PreviewMode::workspace;
    expectLikeFresh("workspace");
    in.mode = PreviewMode::toolpath;
    expectLikeFresh("toolpath again");
}

TEST_F(BedPictureTest, ProgressPostsPaintLikeOnePass)
{
    const auto moves = static_cast<std::int64_t>(plan->moves.size());
    in.busy = true;
    for (const bool powered : {true, false}) {
        in.powered = powered;
        for (std::int64_t finished = 0; finished <= moves; finished += 37) {
            in.finishedMoves = finished;
            expectLikeFresh("finished " + std::to_string(finished));
        }
    }
    // A run's progress in the workspace, where the bed clips the done path.
    in.mode = PreviewMode::workspace;
    in.finishedMoves = moves / 3;
    expectLikeFresh("workspace");
    in.finishedMoves = moves;
    expectLikeFresh("workspace, all done");
}

TEST_F(BedPictureTest, ViewChangesPaintLikeOnePass)
{
    in.fraction = 0.7;
    expectLikeFresh("toolpath");
    in.size = QSizeF(300, 300);
    expectLikeFresh("resized");
    in.pixel = 0.5;
    expectLikeFresh("device pixel ratio 2");
    in.mode = PreviewMode::workspace;
    expectLikeFresh("workspace");
    project.layers[0].position = {30, 20};
    expectLikeFresh("layer moved");
    in.selected = project.layers[0].id;
    expectLikeFresh("layer selected");
    in.mode = PreviewMode::artwork;
    expectLikeFresh("artwork");
    in.mode = PreviewMode::toolpath;
    in.plan = in.positionedPlan = std::make_shared<const laser::Plan>(*plan);
    expectLikeFresh("a new plan");
}

// The picture keeps an image only of what its last pass drew, at that pass's size: a smaller
// canvas, another view or a project without a plan leaves nothing of the larger pictures.
TEST_F(BedPictureTest, KeepsOnlyTheImagesOfTheLastPass)
{
    const auto canvasBytes = [](QSizeF size, double pixel) {
        return static_cast<qsizetype>(std::ceil(size.width() / pixel)) * static_cast<qsizetype>(std::ceil(size.height() / pixel)) * 4;
    };
    in.size = QSizeF(1600, 1000);
    in.busy = true;
    in.finishedMoves = static_cast<std::int64_t>(plan->moves.size()) / 2;
    paintWith(kept, BedScene::build(in, cache));
    EXPECT_EQ(kept.heldBytes(), 4 * canvasBytes(in.size, in.pixel)) << "backdrop, rapids, bands and done path";

    struct Case {
        const char* step;
        QSizeF size;
        double pixel;
        PreviewMode mode;
        bool planned;
        int images;
    };
    const Case cases[] = {
        {"shrunk", {400, 260}, 1, PreviewMode::toolpath, true, 4},
        {"the workspace: no bands or rapids", {400, 260}, 1, PreviewMode::workspace, true, 2},
        {"a finer device pixel", {400, 260}, 0.5, PreviewMode::workspace, true, 2},
        {"a new project: no plan, the artwork view", {400, 260}, 0.5, PreviewMode::artwork, false, 1},
    };
    for (const Case& c : cases) {
        in.size = c.size;
        in.pixel = c.pixel;
        in.mode = c.mode;
        in.plan = in.positionedPlan = c.planned ? plan : nullptr;
        paintWith(kept, BedScene::build(in, cache));
        EXPECT_EQ(kept.heldBytes(), c.images * canvasBytes(c.size, c.pixel)) << c.step;
    }
}

} // namespace
} // namespace kestrune
