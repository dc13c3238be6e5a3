#include "KestruneLaser/Window/Bed.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"
#include "TestWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kestrune {
namespace {

laser::Layer layerWith(double x, double y, double side, std::vector<laser::Contour> contours,
    laser::Operation operation = laser::Operation::line)
{
    laser::Layer layer("Слой", side, side, std::move(contours));
    layer.position = {x, y};
    layer.operation = operation;
    return layer;
}

const laser::Contour outer{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true};
const laser::Contour inner{{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}}, true}; // same winding

// A 300 × 200 mm bed in a 656 × 456 canvas: 2 points per mm, the bed at (28, 28).
class BedTest : public testing::Test {
protected:
    void SetUp() override
    {
        laser::Project project;
        project.machine.width = 300;
        project.machine.height = 200;
        kestrune::test::setProject(store, project);
        bed.resize(656, 456);
        view.setMode(PreviewMode::workspace);
    }

    void addLayers(std::vector<laser::Layer> layers)
    {
        laser::Project project = store.project();
        project.layers = std::move(layers);
        kestrune::test::setProject(store, project);
    }

    QImage render()
    {
        QImage image(bed.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        bed.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, bed.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&bed, &event);
    }

    // Press, one move and release, with the left button.
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    const laser::Layer& layer(std::size_t index) const { return store.project().layers.at(index); }

    StudioStore store;
    ViewState view;
    Bed bed{store, view};
};

TEST_F(BedTest, EvenOddFillLeavesTheHoleOpen)
{
    addLayers({layerWith(10, 10, 50, {outer, inner}, laser::Operation::fill)});
    const QImage image = render();
    // The layer covers x 48…148 and y 308…408 on the canvas; its hole 78…118 and 338…378.
    const QRgb bedFill = qRgb(242, 242, 242); // sRGB white 0.95
    EXPECT_EQ(image.pixel(98, 358), bedFill); // the hole
    const QColor ring = image.pixelColor(58, 398);
    EXPECT_LT(ring.red(), 210);
    EXPECT_GT(ring.red(), 170);
    EXPECT_EQ(image.pixel(200, 200), bedFill);
    EXPECT_EQ(image.pixel(10, 10), qRgb(236, 236, 236)); // the window behind the bed
}

TEST_F(BedTest, SelectionFrameIsDashed)
{
    // A layer whose outline lies inside its box, so the frame's top edge crosses only the bed.
    laser::Layer layer = layerWith(50, 50, 60, {{{{0.4, 0.4}, {0.6, 0.4}, {0.5, 0.6}}, true}});
    addLayers({layer});
    store.setSelected(layer.id);
    const QImage image = render();
    // Box: x 128…248, top edge at y 208 on the canvas.
    const auto teal = [&](int x) {
        const QColor colour = image.pixelColor(x, 208);
        return colour.blue() - colour.red() > 30;
    };
    int changes = 0;
    int tealPixels = 0;
    for (int x = 131; x < 245; ++x) {
        changes += teal(x) != teal(x + 1) ? 1 : 0;
        tealPixels += teal(x) ? 1 : 0;
    }
    // 4 on, 3 off over about 114 points: some 32 changes, and a bit over half of it teal.
    EXPECT_GT(changes, 20);
    EXPECT_GT(tealPixels, 45);
    EXPECT_LT(tealPixels, 85);
}

TEST_F(BedTest, DraggingMovesTheLayerAndStopsAtTheBedEdge)
{
    laser::Layer dragged = layerWith(10, 10, 50, {outer});
    laser::Layer other = layerWith(200, 100, 20, {outer});
    addLayers({dragged, other});
    store.setSelected(other.id);

    // Canvas centre of the first layer: x 28 + 2 × 35 = 98, y 428 − 2 × 35 = 358.
    mouse(QEvent::MouseButtonPress, QPointF(98, 358), Qt::LeftButton);
    EXPECT_EQ(store.selected(), dragged.id);
    EXPECT_EQ(layer(0).position, (laser::Point{10, 10}));

    mouse(QEvent::MouseMove, QPointF(98 + 41, 358 - 20.5), Qt::LeftButton);
    EXPECT_EQ(layer(0).position, (laser::Point{30.5, 20.25}));

    mouse(QEvent::MouseMove, QPointF(98 + 1000, 358 + 1000), Qt::LeftButton);
    EXPECT_EQ(layer(0).position, (laser::Point{250, 0})); // right side on the bed's edge

    mouse(QEvent::MouseButtonRelease, QPointF(98 + 1000, 358 + 1000), Qt::NoButton);
    EXPECT_EQ(layer(1).position, (laser::Point{200, 100}));

    // A press on empty bed touches neither selection nor layers.
    drag(QPointF(600, 60), QPointF(500, 60));
    EXPECT_EQ(store.selected(), dragged.id);
    EXPECT_EQ(layer(0).position, (laser::Point{250, 0}));
    EXPECT_EQ(layer(1).position, (laser::Point{200, 100}));
}

// Lettering selected under a traced shape that covers part of it: a press where both lie drags
// the lettering and keeps it selected; a press on the shape alone picks the shape.
TEST_F(BedTest, DraggingWhereLayersOverlapMovesTheSelectedLayer)
{
    laser::Layer lettering = layerWith(10, 10, 50, {outer});
    laser::Layer shape = layerWith(30, 30, 50, {outer});
    addLayers({lettering, shape});
    store.setSelected(lettering.id);

    // (40, 40) mm lies in both: canvas x 28 + 2 × 40 = 108, y 428 − 2 × 40 = 348.
    drag(QPointF(108, 348), QPointF(108 + 20, 348 - 10));
    EXPECT_EQ(store.selected(), lettering.id);
    EXPECT_EQ(layer(0).position, (laser::Point{20, 15}));
    EXPECT_EQ(layer(1).position, (laser::Point{30, 30}));

    // (75, 75) mm lies on the shape only.
    drag(QPointF(178, 278), QPointF(178 - 20, 278));
    EXPECT_EQ(store.selected(), shape.id);
    EXPECT_EQ(layer(0).position, (laser::Point{20, 15}));
    EXPECT_EQ(layer(1).position, (laser::Point{20, 30}));
}

TEST_F(BedTest, DraggingOnlyInTheWorkspace)
{
    laser::Layer layer = layerWith(10, 10, 50, {outer});
    addLayers({layer});
    view.setMode(PreviewMode::toolpath);
    drag(QPointF(98, 358), QPointF(198, 358));
    EXPECT_EQ(store.selected(), std::nullopt);
    EXPECT_EQ(this->layer(0).position, (laser::Point{10, 10}));
}

TEST_F(BedTest, OverlayFollowsTheStoreAndTheMode)
{
    auto* prompt = bed.findChild<QWidget*>("importPrompt");
    auto* message = bed.findChild<QLabel*>("planMessage");
    auto* choose = bed.findChild<QLabel*>("chooseLayer");
    ASSERT_TRUE(prompt && message && choose);
    EXPECT_FALSE(prompt->isHidden());
    EXPECT_EQ(bed.accessibleName(), "Поле станка");
    auto* button = prompt->findChild<QPushButton*>("importArtwork");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Импортировать рисунок…");

    laser::Layer layer = layerWith(10, 10, 50, {outer});
    addLayers({layer});
    EXPECT_TRUE(prompt->isHidden());
    EXPECT_TRUE(message->isHidden());

    view.setMode(PreviewMode::toolpath);
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(message->text(), store.planMessage());
    EXPECT_EQ(bed.accessibleName(), "Траектории");

    view.setMode(PreviewMode::artwork);
    EXPECT_TRUE(message->isHidden());
    EXPECT_FALSE(choose->isHidden());
    EXPECT_EQ(choose->text(), "Выберите слой для предпросмотра");
    store.setSelected(layer.id);
    EXPECT_TRUE(choose->isHidden());
}

// "Новый проект" takes what the canvas made of the former plan with it at once, before the store
// gives memory back: the paths, their fingerprints and the polyline being built hold nothing,
// and nothing holds the former plan.
TEST(BedMemoryTest, ANewProjectLeavesTheCanvasNothingOfTheFormerPlan)
{
    test::TestWindow bench;
    bench.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bench.window));
    // A star of 300 points, a rapid and a cut along it, in four passes.
    laser::Contour star{{}, true};
    for (int point = 0; point < 300; ++point) {
        const double angle = point * 2 * 3.141592653589793 / 300;
        const double radius = point % 2 == 0 ? 0.5 : 0.3;
        star.points.push_back({0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle)});
    }
    laser::Project project;
    laser::Layer layer = layerWith(20, 20, 120, {star});
    layer.passes = 4;
    project.layers = {layer};
    bench.open(project);
    Bed* bed = bench.find<Bed>("bed");
    ASSERT_NE(bed, nullptr);
    bench.studio().setPreview(PreviewMode::toolpath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bed->cache().paths.plan() == bench.store.positionedPlan(); }, 10'000));
    ASSERT_GT(bed->cache().paths.heldBytes(), 0u);
    const std::weak_ptr<const laser::Plan> former = bench.store.plan();

    bench.prompts->alertAnswers.push_back(QStringLiteral("Закрыть без сохранения"));
    bench.window.findChild<QAction*>(QStringLiteral("newProject"))->trigger();
    ASSERT_TRUE(bench.store.project().layers.empty());
    EXPECT_EQ(bed->cache().paths.plan(), nullptr);
    EXPECT_EQ(bed->cache().paths.heldBytes(), 0u);
    EXPECT_EQ(bed->cache().done.heldBytes(), 0u);
    EXPECT_TRUE(former.expired()) << "the former plan outlived its project";
}

} // namespace
} // namespace kestrune
