/*
 * Exercises StudioStore's layer editing: reordering, duplicating, removing, replacing images,
 * background removal, dragging and applying a calibration recommendation. The fixture builds the
 * store from shared ScriptedPrompts and TestControllerLink objects and seeds it with three
 * rectangle layers named А, Б and В. Tests read results back through names() and layer(). Tests
 * that open panels queue their answers in prompts first. Image reads and mask extraction land
 * asynchronously, so those tests wait with drainBackground or eventually before checking. Several
 * cases expect that a result arriving for a layer that was removed or overridden meanwhile changes
 * nothing.
 */
#include "KestruneLaser/Support/HeldPool.hpp"
#include "KestruneLaser/Support/StoreTesting.hpp"

#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"
#include "KestruneLaser/Support/TestControllerLink.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include "Support/ImageFiles.hpp"
#include "Support/TestData.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using kestrune::Prompts;
using kestrune::ScriptedPrompts;
using kestrune::StudioStore;
using namespace kestrune::test;
namespace fs = std::filesystem;

namespace {

// Starts from the default rectangle and changes only the name, so tests can tell layers apart
// through names().
laser::Layer named(const char* name)
{
    laser::Layer layer = laser::Layer::rectangle();
    layer.name = name;
    return layer;
}

class StudioStoreLayersTest : public testing::Test {
protected:
    // Loop-driven tests call this again to restore А, Б, В between cases, because every move or
    // edit mutates the shared store.
    void SetUp() override { setProject(store, projectWith({named("А"), named("Б"), named("В")})); }

    // Collects names in project order; comparing this vector is how tests check order, insertion
    // and removal.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const laser::Layer& layer : store.project().layers)
            result.push_back(layer.name);
        return result;
    }

    // Unchecked indexing: callers must pass an index below the current layer count.
    const laser::Layer& layer(std::size_t index) const { return store.project().layers[index]; }
    // Selects by id rather than index, so the selection follows its layer after a reorder.
    void select(std::size_t index) { store.setSelected(layer(index).id); }

    // Tests set panelAnswers, alertAnswers and whileShown on this object to script the store's
    // dialogs.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<TestControllerLink> link = std::make_shared<TestControllerLink>();
    StudioStore store{prompts, link};
};

} // namespace

TEST_F(StudioStoreLayersTest, MovesSwapNeighboursAndKeepTheSelection)
{
    // Each case gives the selected index (or none), the move to call and the expected order.
    // Moving the first layer up, moving the last down, or moving with nothing selected leaves А,
    // Б, В unchanged.
    const struct {
        std::optional<std::size_t> selected;
        void (StudioStore::*move)();
        std::vector<std::string> after;
    } cases[] = {
        {0, &StudioStore::moveSelectedUp, {"А", "Б", "В"}},
        {2, &StudioStore::moveSelectedDown, {"А", "Б", "В"}},
        {1, &StudioStore::moveSelectedUp, {"Б", "А", "В"}},
        {1, &StudioStore::moveSelectedDown, {"А", "В", "Б"}},
        {std::nullopt, &StudioStore::moveSelectedDown, {"А", "Б", "В"}},
    };
    for (const auto& each : cases) {
        // Resets the order before each case, because the previous case's move has already changed
        // it.
        SetUp();
        if (each.selected)
            select(*each.selected);
        else
            store.setSelected(std::nullopt);
        // The id is captured before the move; comparing afterwards shows the selection stays on
        // the same layer even when its index changes.
        const auto selected = store.selected();
        (store.*each.move)();
        EXPECT_EQ(names(), each.after);
        EXPECT_EQ(store.selected(), selected);
    }
}

TEST_F(StudioStoreLayersTest, DuplicateAddsASelectedCopyUnlessItMarksAProduct)
{
    // Nothing is selected yet, so duplicating must add nothing.
    store.duplicateSelected();
    EXPECT_EQ(store.project().layers.size(), 3u) << "no selection";

    select(0);
    // An edited power gives the field-by-field copy check a non-default value to carry.
    store.updateLayer(layer(0).id, [](laser::Layer& edited) { edited.power = 42; });
    // Captured so the test can see that duplicating issues a new preview request.
    const laser::Uuid request = store.previewRequest();
    store.duplicateSelected();
    store.duplicateSelected();
    // The first copy is appended and selected, so the second duplicate copies the copy and its
    // name gains the suffix twice; the selection ends on the last index, 4.
    ASSERT_EQ(names(), (std::vector<std::string>{"А", "Б", "В", "А · копия", "А · копия · копия"}));
    EXPECT_EQ(store.selectedIndex(), 4u);
    EXPECT_NE(store.previewRequest(), request);
    // Only id and name may differ: once both are overwritten with the source's, the copy must
    // equal the source.
    laser::Layer same = layer(3);
    EXPECT_NE(same.id, layer(0).id);
    same.id = layer(0).id;
    same.name = layer(0).name;
    EXPECT_EQ(same, layer(0)) << "every other field is copied";

    // After this edit of Б, duplicating it is expected to be refused: the count stays at 5 and the
    // notice asks for the other product's own code.
    store.updateLayer(layer(1).id, [](laser::Layer& edited) { edited.identificationCode = ""; });
    select(1);
    store.duplicateSelected();
    EXPECT_EQ(store.project().layers.size(), 5u);
    EXPECT_EQ(store.notice(), QStringLiteral("Для другого изделия вставьте его собственный код."));

    // A project of 256 layers is at the limit, so a duplicate is refused with LaserError::limit's
    // description as the notice.
    setProject(store, projectWith(std::vector<laser::Layer>(256, named("Г"))));
    select(0);
    store.duplicateSelected();
    EXPECT_EQ(store.project().layers.size(), 256u);
    EXPECT_EQ(store.notice(), QString::fromStdString(laser::LaserError::limit().errorDescription()));
}

TEST_F(StudioStoreLayersTest, RemoveSelectsTheFirstLayerInOneChange)
{
    // With no selection, removal is a no-op.
    store.removeSelected();
    EXPECT_EQ(names().size(), 3u) << "no selection";

    select(1);
    // Counts changed emissions to prove that removal and reselection arrive as a single change.
    QSignalSpy changed(&store, &StudioStore::changed);
    // No slot may see the selection of a layer that is gone.
    const auto watch =
        QObject::connect(&store, &StudioStore::documentChanged, [&] { EXPECT_TRUE(store.selectedIndex()); });
    // While the removal's documentChanged is delivered, the connected lambda checks that a
    // selection index already exists.
    store.removeSelected();
    QObject::disconnect(watch);
    EXPECT_EQ(names(), (std::vector<std::string>{"А", "В"}));
    EXPECT_EQ(store.selectedIndex(), 0u);
    EXPECT_EQ(changed.count(), 1);

    // Removing the only layer leaves an empty project and no selection.
    setProject(store, projectWith({named("Один")}));
    select(0);
    store.removeSelected();
    EXPECT_TRUE(store.project().layers.empty());
    EXPECT_FALSE(store.selected());
}

TEST_F(StudioStoreLayersTest, ReplacedImagesComeFromTheChosenFile)
{
    laser::test::TemporaryDirectory folder;
    const fs::path dark = folder / "dark.png";
    // A 4×3 uniform PNG gives the read image known dimensions to check against.
    laser::test::writeFile(dark, laser::test::encodedImage(laser::test::TestImage::filled(4, 3, {40}), ".png"));
    const laser::Uuid id = layer(1).id;

    // Two answers are queued, one per panel: the first panel sets depth, the second sets mask from
    // the same file.
    prompts->panelAnswers = {dark, dark};
    store.replaceImage(id, StudioStore::LayerImage::depth);
    // The file is read in the background, so the result lands only after draining.
    drainBackground(store);
    store.replaceImage(id, StudioStore::LayerImage::mask);
    drainBackground(store);
    ASSERT_EQ(prompts->panels.size(), 2u);
    EXPECT_EQ(prompts->panels[0].fileKind, Prompts::FileKind::image);
    ASSERT_TRUE(layer(1).depth);
    EXPECT_EQ(layer(1).depth->columns, 4);
    EXPECT_EQ(layer(1).depth->rows, 3);
    // Both images come from the same file, so mask and depth must be equal.
    EXPECT_EQ(layer(1).mask, layer(1).depth);

    const laser::Layer before = layer(1);
    // The answer queue is empty, so this panel returns no file and the layer must not change.
    store.replaceImage(id, StudioStore::LayerImage::depth); // cancelled
    laser::test::writeFile(folder / "broken.png", "not an image");
    prompts->panelAnswers = {folder / "broken.png"};
    store.replaceImage(id, StudioStore::LayerImage::mask);
    drainBackground(store);
    // The unreadable file leaves the layer as it was and only posts the notice.
    EXPECT_EQ(layer(1), before);
    EXPECT_EQ(store.notice(),
        QStringLiteral("Изображение «broken.png» не удалось прочитать: файл повреждён или слишком сложен"));

    // The layer is deleted while the panel is open: nothing is written anywhere.
    prompts->panelAnswers = {dark};
    // Runs while the panel is shown: selecting and removing Б makes the panel's target id stale
    // before the file is chosen.
    prompts->whileShown = [&] {
        select(1);
        store.removeSelected();
    };
    // Built before the removal, while layer(0) and layer(2) still index А and В.
    const laser::Project left = projectWith({layer(0), layer(2)});
    store.replaceImage(id, StudioStore::LayerImage::mask);
    drainBackground(store);
    EXPECT_EQ(store.project(), left);
}

TEST_F(StudioStoreLayersTest, BackgroundRemovalLandsOnItsLayerAndSaysSo)
{
    setProject(store, projectWith({named("Линия"), photoLayer()}));
    const laser::Uuid id = layer(1).id;
    int finished = 0;
    // Layer 0 is a line with no raster, so the completion callback is expected to run before
    // removeBackground returns.
    store.removeBackground(layer(0).id, [&] { ++finished; });
    EXPECT_EQ(finished, 1) << "a layer without raster has nothing to remove";

    store.removeBackground(id, [&] { ++finished; });
    // Another layer moves in front meanwhile: the mask still finds its own.
    store.add(named("Новый"));
    store.moveSelectedUp();
    store.moveSelectedUp();
    ASSERT_TRUE(eventually([&] { return finished == 2; }));
    // The callback fires before the posted result is applied; processing events lets the mask
    // land.
    QCoreApplication::processEvents();
    ASSERT_EQ(layer(2).id, id);
    ASSERT_TRUE(layer(2).mask);
    EXPECT_EQ(layer(2).mask->columns, 64);
    EXPECT_EQ(layer(2).mask->rows, 48);
    EXPECT_EQ(store.notice(), QStringLiteral("Маска выделена. Проверьте границы на холсте."));

    // A uniform grey 32×32 raster has nothing to separate from the background, so no mask is set
    // and the notice tells the user to import one by hand.
    laser::Layer plain("Серый", 20, 20, {}, laser::Raster{32, 32, std::vector<std::uint8_t>(32 * 32, 128)});
    setProject(store, projectWith({plain}));
    store.removeBackground(plain.id, [&] { ++finished; });
    ASSERT_TRUE(eventually([&] { return finished == 3; }));
    EXPECT_EQ(store.notice(), QStringLiteral("Vision не выделил объект. Импортируйте маску вручную."));
    EXPECT_FALSE(layer(0).mask);

    // Its layer is gone when it arrives: nothing changes, nothing is said.
    setProject(store, projectWith({photoLayer()}));
    // The notice is cleared first so the final check can prove that the dropped result posts none.
    store.setNotice(QString());
    store.removeBackground(layer(0).id, [&] { ++finished; });
    // Replacing the project while the removal runs leaves its result with no layer to land on.
    setProject(store, projectWith({photoLayer()}));
    const laser::Project other = store.project();
    ASSERT_TRUE(eventually([&] { return finished == 4; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(store.project(), other);
    EXPECT_EQ(store.notice(), QString());
}

// The user's later choice of mask wins over a removal still running when it was made; an edit
// of anything else lets the removal land.
TEST_F(StudioStoreLayersTest, AMaskChosenWhileTheBackgroundIsRemovedWins)
{
    laser::test::TemporaryDirectory folder;
    const fs::path file = folder / "mask.png";
    laser::test::writeFile(file, laser::test::encodedImage(laser::test::TestImage::filled(4, 3, {40}), ".png"));
    const laser::Raster drawn{2, 2, std::vector<std::uint8_t>(4, 200)};
    // What happens while the removal runs: a mask read from a file, the mask reset, or an edit of
    // an unrelated field.
    enum class Meanwhile { maskFromFile, maskReset, otherEdit };
    const struct {
        const char* name;
        std::optional<laser::Raster> maskBefore;
        Meanwhile meanwhile;
        bool removalLands;
    } cases[] = {
        {"a mask read from a file", std::nullopt, Meanwhile::maskFromFile, false},
        {"a mask read from a file over an earlier one", drawn, Meanwhile::maskFromFile, false},
        {"the mask reset", drawn, Meanwhile::maskReset, false},
        {"the power edited", std::nullopt, Meanwhile::otherEdit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        laser::Layer photo = photoLayer();
        // The drawn 2×2 mask lets the cases check an override of an existing mask as well as a
        // first one.
        photo.mask = c.maskBefore;
        setProject(store, projectWith({photo}));
        store.setNotice(QStringLiteral("Проект хранится локально"));
        int finished = 0;
        // The removal waits on its pool (the store's pool of several threads; imports have one
        // of their own) until the file's mask has been read.
        std::optional<HeldPool> held;
        // Only the multi-thread pool is held, and only in file cases, so the file read on the
        // import pool finishes while the removal is still blocked.
        for (QThreadPool* pool : store.findChildren<QThreadPool*>())
            if (pool->maxThreadCount() > 1 && c.meanwhile == Meanwhile::maskFromFile)
                held.emplace(*pool);
        store.removeBackground(photo.id, [&] { ++finished; });
        // Before any event is handled: the removal's result cannot have landed yet.
        switch (c.meanwhile) {
        case Meanwhile::maskFromFile:
            prompts->panelAnswers = {file};
            store.replaceImage(photo.id, StudioStore::LayerImage::mask);
            // An empty importing set means the file's mask has been applied.
            ASSERT_TRUE(eventually([&] { return store.document().importing.isEmpty(); }));
            ASSERT_TRUE(layer(0).mask);
            ASSERT_EQ(layer(0).mask->columns, 4);
            // Releasing the pool lets the removal finish after the user's choice has landed.
            held->release();
            break;
        case Meanwhile::maskReset:
            store.updateLayer(photo.id, [](laser::Layer& edited) { edited.mask.reset(); });
            break;
        case Meanwhile::otherEdit:
            store.updateLayer(photo.id, [](laser::Layer& edited) { edited.power = 20; });
            break;
        }
        // Snapshot of the user's choice, which a dropped removal must leave intact.
        const laser::Project chosen = store.project();
        const QString notice = store.notice();

        ASSERT_TRUE(eventually([&] { return finished == 1; })) << "the inspector hears of the end either way";
        QCoreApplication::processEvents();
        // The unrelated edit survives next to the landed mask: the mask is 64 columns wide and
        // power is still 20.
        if (c.removalLands) {
            ASSERT_TRUE(layer(0).mask);
            EXPECT_EQ(layer(0).mask->columns, 64);
            EXPECT_EQ(layer(0).power, 20);
            EXPECT_EQ(store.notice(), QStringLiteral("Маска выделена. Проверьте границы на холсте."));
        } else {
            EXPECT_EQ(store.project(), chosen);
            EXPECT_EQ(store.notice(), notice);
        }
    }
}

// The canvas's drag, in mm: the view has turned the pointer's travel into the offset.
TEST_F(StudioStoreLayersTest, DragKeepsTheLayerOnTheBedAndRoundsToHundredths)
{
    // Bed is 300×200 mm. The new position is origin plus offset, clamped to 0 through bed minus
    // size, and rounded to hundredths. For example, 10 + 1000 = 1010 clamps to 300 − 50 = 250, and
    // 10 + 0.125 = 10.125 rounds to 10.13.
    const QSizeF bed(300, 200);
    const double infinite = std::numeric_limits<double>::infinity();
    const struct {
        laser::Point origin;
        laser::Point offset;
        double width, height;
        laser::Point position;
    } cases[] = {
        {{10, 10}, {20, 40}, 50, 50, {30, 50}},
        {{10, 10}, {1000, 0}, 50, 50, {250, 10}}, // stops with its right side on the edge
        {{10, 10}, {-1000, -1000}, 50, 50, {0, 0}},
        {{0, 0}, {5, -5}, 400, 20, {0, 0}}, // wider than the bed: snaps to 0 on that axis
        {{10, 10}, {0.125, 0}, 5, 5, {10.13, 10}}, // halves away from zero
        {{10.004, 10}, {0, 0}, 5, 5, {10, 10}}, // a press without moving still rounds
        {{10, 10}, {20, 20}, infinite, 5, {1, 2}}, // a size that is not finite: left where it is
        {{10, 10}, {20, 20}, 5, std::nan(""), {1, 2}},
    };
    for (const auto& c : cases) {
        laser::Layer moved = laser::Layer::rectangle();
        // {1, 2} differs from every origin, so the non-finite cases show the position is left
        // untouched rather than recomputed from the origin.
        moved.position = {1, 2};
        moved.width = c.width;
        moved.height = c.height;
        // The second layer checks that a drag touches only its own layer.
        setProject(store, projectWith({moved, named("Другой")}));
        const laser::Layer other = layer(1);
        store.dragLayer(moved.id, c.origin, c.offset, bed);
        EXPECT_DOUBLE_EQ(layer(0).position.x, c.position.x);
        EXPECT_DOUBLE_EQ(layer(0).position.y, c.position.y);
        EXPECT_EQ(layer(1), other);
    }

    setProject(store, projectWith({named("Один")}));
    const laser::Project before = store.project();
    // A random id matches no layer, so the project must stay the same.
    store.dragLayer(laser::Uuid::random(), {0, 0}, {5, 5}, bed);
    EXPECT_EQ(store.project(), before) << "a layer that is gone";
}

TEST_F(StudioStoreLayersTest, RecommendationWritesPowerFeedAndPassesAsThreeEdits)
{
    const laser::Layer before = layer(2);
    laser::Calibration test;
    test.power = 12.5;
    test.feed = 1500;
    test.passes = 2;
    // Counts writes of the document's project field, one per accepted edit.
    FieldSpy edits(store, &StudioStore::Document::project);
    store.applyRecommendation(before.id, test);
    // Power, feed and passes are each applied as a separate edit: three writes.
    EXPECT_EQ(edits.count(), 3);
    laser::Layer expected = before;
    expected.power = 12.5;
    expected.feed = 1500;
    expected.passes = 2;
    EXPECT_EQ(layer(2), expected);

    // Values already in place produce no write; an unknown layer id produces none either.
    store.applyRecommendation(before.id, test);
    EXPECT_EQ(edits.count(), 3) << "nothing further";
    store.applyRecommendation(laser::Uuid::random(), test);
    EXPECT_EQ(edits.count(), 3) << "a gone layer";
}
