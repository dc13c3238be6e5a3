/*
 * Checks the window's layer list against the store it edits. Every test starts from a shown
 * TestWindow whose project holds three rectangle layers named А, Б and В. The test then drives the
 * list's rows, its footer buttons, its accessibility interfaces or the keyboard. Afterwards it
 * reads back the store's layer order, flags and selection, and the list's own widgets. The
 * fixture's helpers read names in store order, read a row's two labels, and select by position
 * through the store. A test can therefore compare what the list shows with what the store holds
 * after each gesture.
 */
#include "TestWindow.hpp"

#include "KestruneLaser/Toolkit/Accessibility.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Window/LayerList.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace kestrune {
namespace {

using test::findAccessible;
using test::reachableFrom;
using test::TestWindow;

// A rectangle layer that differs from its neighbours only by name, so the name alone tells which
// layer ended up where after a move, delete or duplicate.
laser::Layer named(const char* name)
{
    laser::Layer layer = laser::Layer::rectangle();
    layer.name = name;
    return layer;
}

class LayerListTest : public ::testing::Test {
protected:
    // Replaces the whole project, so calling it again inside a test resets the order to А, Б, В on
    // the same bench and window.
    void SetUp() override
    {
        laser::Project project;
        project.layers = {named("А"), named("Б"), named("В")};
        kestrune::test::setProject(bench.store, project);
        bench.window.show();
    }

    // Layer names in the store's order, the reference every reordering check compares against.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const laser::Layer& layer : bench.store.project().layers)
            result.push_back(layer.name);
        return result;
    }

    // The LayerList widget wraps a QListWidget; each row is an item whose item widget carries the
    // title label, the detail label and the checkbox.
    QListWidget* list() { return bench.find<LayerList>("layers")->list(); }

    // The two text lines of a row as shown.
    std::pair<QString, QString> row(int index)
    {
        // The labels are found by object name inside the row's item widget. The first element is
        // the numbered title and the second is the operation and pass count.
        QWidget* widget = list()->itemWidget(list()->item(index));
        return {widget->findChild<QLabel*>(QStringLiteral("layerTitle"))->text(),
            widget->findChild<QLabel*>(QStringLiteral("layerDetail"))->text()};
    }

    // Selects through the store rather than by a click, so a test that checks how the list follows
    // the store does not depend on mouse handling.
    void select(int index) { bench.store.setSelected(bench.store.project().layers[static_cast<std::size_t>(index)].id); }

    // A fresh bench per test: its store, window and scripted prompts start empty each time.
    TestWindow bench;
};

TEST_F(LayerListTest, RowsShowPositionNameOperationAndPasses)
{
    // Only the third layer is changed, to a different operation and 12 passes. The first row keeps
    // the defaults, so both kinds of detail text are compared.
    bench.store.updateLayer(bench.store.project().layers[2].id, [](laser::Layer& layer) {
        layer.operation = laser::Operation::bayer;
        layer.passes = 12;
    });
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(row(0), std::make_pair(QStringLiteral("1. А"), QStringLiteral("Контур · 1 пр.")));
    EXPECT_EQ(row(2), std::make_pair(QStringLiteral("3. В"), QStringLiteral("Bayer 4×4 · 12 пр.")));
    // The checkbox's accessible name carries the layer's name ("Б"), while its tooltip stays the
    // same for every row.
    auto* box = list()->itemWidget(list()->item(1))->findChild<QCheckBox*>();
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Включить слой Б в обработку"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Включить слой в обработку"));
}

TEST_F(LayerListTest, TheFooterWorksOnlyWithASelection)
{
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    // Each footer button is clicked while disabled; the unchanged order checked next shows that
    // such clicks reach nothing.
    for (const char* name : {"moveUp", "moveDown", "duplicate", "delete"}) {
        auto* button = bench.find<QToolButton>(name);
        EXPECT_FALSE(button->isEnabled()) << name;
        button->click();
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"А", "Б", "В"}));
    // A selection made in the store alone is enough to enable the footer.
    select(1);
    EXPECT_TRUE(bench.find<QToolButton>("delete")->isEnabled());
    EXPECT_EQ(bench.find<QToolButton>("delete")->accessibleName(), QStringLiteral("Удалить слой"));
}

TEST_F(LayerListTest, MovesSwapNeighboursAndKeepTheSelection)
{
    // The first two cases are the edges: moving the first layer up or the last one down leaves the
    // order as it was. The other two swap the middle layer with one neighbour.
    const struct {
        int selected;
        const char* button;
        std::vector<std::string> after;
    } cases[] = {
        {0, "moveUp", {"А", "Б", "В"}},
        {2, "moveDown", {"А", "Б", "В"}},
        {1, "moveUp", {"Б", "А", "В"}},
        {1, "moveDown", {"А", "В", "Б"}},
    };
    for (const auto& each : cases) {
        // Resets the order, since the previous case may have swapped layers.
        SetUp();
        select(each.selected);
        // The layer's id is kept before the click, because after a swap the selection must still
        // name the same layer even though its position changed.
        const laser::Uuid moved = *bench.store.selected();
        bench.find<QToolButton>(each.button)->click();
        EXPECT_EQ(names(), each.after);
        EXPECT_EQ(bench.store.selected(), moved);
        // The highlight follows the layer; the numbers are positions.
        EXPECT_EQ(list()->currentRow(), static_cast<int>(*bench.store.selectedIndex()));
        // Row numbers are positions, not identities. After "Б" moves up, the first row reads "1.
        // Б".
        EXPECT_EQ(row(0).first, QStringLiteral("1. ") + QString::fromStdString(each.after[0]));
    }
}

TEST_F(LayerListTest, DeletingSelectsTheFirstLayer)
{
    // Deleting the middle layer selects the first remaining one (index 0), not the neighbour at
    // the deleted position.
    select(1);
    bench.find<QToolButton>("delete")->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"А", "В"}));
    EXPECT_EQ(bench.store.selectedIndex(), 0u);
    EXPECT_EQ(list()->currentRow(), 0);

    kestrune::test::setProject(bench.store, laser::Project{});
    // The footer's delete needs a selection, and the project ends up empty after it, so adding a
    // layer must have selected it.
    bench.store.add(named("Один"));
    bench.find<QToolButton>("delete")->click();
    EXPECT_TRUE(bench.store.project().layers.empty());
    EXPECT_FALSE(bench.store.selected());
    EXPECT_EQ(list()->count(), 0);
    // With no layers there is nothing to select, and the footer goes back to disabled.
    EXPECT_FALSE(bench.find<QToolButton>("delete")->isEnabled());
}

TEST_F(LayerListTest, DuplicatingAppendsASelectedCopyUnlessItMarksAProduct)
{
    // The second click duplicates the copy rather than "А", because each copy becomes the
    // selection. That is why the last name carries the suffix twice.
    select(0);
    bench.find<QToolButton>("duplicate")->click();
    bench.find<QToolButton>("duplicate")->click();
    const auto& layers = bench.store.project().layers;
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_EQ(layers[3].name, "А · копия");
    EXPECT_EQ(layers[4].name, "А · копия · копия");
    EXPECT_NE(layers[3].id, layers[0].id);
    EXPECT_EQ(bench.store.selectedIndex(), 4u);
    // The copy equals the original in every field except id and name; overwriting those two makes
    // the whole-layer comparison prove that.
    laser::Layer same = layers[4];
    same.id = layers[0].id;
    same.name = layers[0].name;
    EXPECT_EQ(same, layers[0]);

    // Once the layer carries an identification code, duplicating it is refused. The count stays at
    // 5, and the notice asks for the other product's own code.
    bench.store.updateLayer(layers[0].id, [](laser::Layer& layer) { layer.identificationCode = "KL-0001"; });
    select(0);
    bench.find<QToolButton>("duplicate")->click();
    EXPECT_EQ(bench.store.project().layers.size(), 5u);
    EXPECT_EQ(bench.store.notice(), QStringLiteral("Для другого изделия вставьте его собственный код."));
}

TEST_F(LayerListTest, ClickingARowSelectsItsLayerAndTheCheckboxOnlyEnables)
{
    QWidget* second = list()->itemWidget(list()->item(1));
    QTest::mouseClick(second->findChild<QLabel*>(QStringLiteral("layerTitle")), Qt::LeftButton);
    EXPECT_EQ(bench.store.selectedIndex(), 1u);
    // The empty space on the right of a row selects as well.
    QWidget* third = list()->itemWidget(list()->item(2));
    // Four pixels in from the right edge, at mid-height, lies past the row's labels and checkbox.
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(third->width() - 4, third->height() / 2));
    EXPECT_EQ(bench.store.selectedIndex(), 2u);

    // The checkbox only flips the second layer's enabled flag: order, selection (still the third
    // row) and the row's title are untouched.
    QTest::mouseClick(second->findChild<QCheckBox*>(), Qt::LeftButton);
    EXPECT_FALSE(bench.store.project().layers[1].enabled);
    EXPECT_EQ(names(), (std::vector<std::string>{"А", "Б", "В"}));
    EXPECT_EQ(bench.store.selectedIndex(), 2u);
    EXPECT_EQ(row(1).first, QStringLiteral("2. Б"));
}

// One selection: whatever empties the list's highlight empties the store's, so the inspector, the
// footer and the row's text colours follow.
TEST_F(LayerListTest, EmptyingTheListSelectionClearsItEverywhere)
{
    // Each gesture starts from the second row selected with the inspector present. After the
    // gesture, the list, the store, the footer, the inspector and the title's colour must all read
    // as unselected.
    const auto emptied = [&](const std::function<void()>& gesture, const char* name) {
        select(1);
        ASSERT_NE(bench.find("layerInspector"), nullptr) << name;
        gesture();
        // If the inspector is removed with deleteLater, it can still be found until deferred
        // deletions run. Flushing them here lets the null check that follows mean something.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(list()->selectedItems().isEmpty()) << name;
        EXPECT_FALSE(bench.store.selected()) << name;
        EXPECT_FALSE(bench.find<QToolButton>("delete")->isEnabled()) << name;
        EXPECT_EQ(bench.find("layerInspector"), nullptr) << name;
        auto* title = list()->itemWidget(list()->item(1))->findChild<QLabel*>(QStringLiteral("layerTitle"));
        EXPECT_EQ(title->palette().color(QPalette::WindowText), Theme::primaryText()) << name;
    };
    // Four pixels above the viewport's bottom edge, below the three rows, where no item is hit.
    emptied([&] { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(20, list()->viewport()->height() - 4)); },
        "a click below the rows");
    emptied([&] {
        const QRect selected = list()->visualItemRect(list()->item(1));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, selected.center());
    }, "Ctrl+click on the selected row");

    // Delete acts on nothing now.
    bench.find<QToolButton>("delete")->click();
    // The order is still А, Б, В because delete was disabled once the selection emptied.
    EXPECT_EQ(names(), (std::vector<std::string>{"А", "Б", "В"}));
}

// Assistive technology finds each row's switch in the window's tree, under its row, and turns
// the layer on and off by the switch's own action; the row's action selects it.
TEST_F(LayerListTest, EachRowsSwitchIsWithinReachOfAssistiveTechnology)
{
    // Walks Qt's accessibility tree from the window itself, the way assistive technology meets it,
    // instead of asking the checkbox widget directly.
    QAccessibleInterface* window = test::accessible(&bench.window);
    ASSERT_NE(window, nullptr);
    QAccessibleInterface* box
        = findAccessible(window, QAccessible::CheckBox, QStringLiteral("Включить слой Б в обработку"));
    ASSERT_NE(box, nullptr);
    // Found by role and name, and also reachable by descending from the window, so the switch is
    // not orphaned in the tree.
    EXPECT_TRUE(reachableFrom(window, box));
    EXPECT_TRUE(box->state().checked);
    // The switch sits under a ListItem named like the row's title. That item is the second of
    // three children of the List.
    QAccessibleInterface* row = box->parent();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("2. Б"));
    EXPECT_EQ(row->parent()->role(), QAccessible::List);
    EXPECT_EQ(row->parent()->childCount(), 3);
    EXPECT_EQ(row->parent()->indexOfChild(row), 1);

    ASSERT_NE(box->actionInterface(), nullptr);
    ASSERT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The toggle action turns the layer off without selecting it, since the fixture starts with no
    // selection. A second toggle turns it back on.
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(bench.store.project().layers[1].enabled);
    EXPECT_FALSE(box->state().checked);
    EXPECT_FALSE(bench.store.selected()) << "the switch does not select";
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(bench.store.project().layers[1].enabled);

    ASSERT_NE(row->actionInterface(), nullptr);
    // The row's own press action is what selects; the layer order stays as it was.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bench.store.selectedIndex(), 1u);
    EXPECT_TRUE(row->state().selected);
    EXPECT_EQ(names(), (std::vector<std::string>{"А", "Б", "В"}));
}

// By keyboard the switches follow the list itself, in list order, before anything else of the
// window; Space turns the focused one; the focused switch is ringed in the accent.
TEST_F(LayerListTest, TabWalksTheSwitchesInListOrderRightAfterTheList)
{
    select(0);
    // Keyboard focus and key clicks only reach widgets of an active window. Waiting for activation
    // keeps the Tab steps from going nowhere.
    bench.window.activateWindow();
    QApplication::setActiveWindow(&bench.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bench.window));
    std::vector<QWidget*> boxes;
    for (int index = 0; index < 3; ++index)
        boxes.push_back(list()->itemWidget(list()->item(index))->findChild<QCheckBox*>());
    // Starting from the list, each Tab must land on the next row's checkbox in row order. One more
    // Tab reaches the footer's first button, and Backtab returns to the last switch.
    list()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list(); }, 5'000));
    for (QWidget* box : boxes) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), box) << box->accessibleName().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bench.find("moveUp")) << "the footer follows the last switch";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), boxes[2]);

    // Space toggles the focused switch's layer off while the selection stays on the first row.
    QTest::keyClick(boxes[2], Qt::Key_Space);
    EXPECT_FALSE(bench.store.project().layers[2].enabled);
    EXPECT_EQ(bench.store.selectedIndex(), 0u);

    // The ring: accent pixels around the focused switch of an unselected row, none without focus.
    QWidget* row = boxes[2]->parentWidget();
    // Grabs the third row and samples the two outermost pixel rows at the top and at the bottom of
    // a rectangle 3 px wider than the checkbox on each side. It counts pixels within 40 of the
    // accent on every channel. Coordinates are scaled by the image's device pixel ratio, because
    // the grab is in device pixels.
    const auto accentAround = [&] {
        const QImage image = row->grab().toImage();
        const QRect ring = boxes[2]->geometry().adjusted(-3, -3, 3, 3);
        int count = 0;
        for (int x = ring.left(); x <= ring.right(); ++x) {
            for (int y : {ring.top(), ring.top() + 1, ring.bottom() - 1, ring.bottom()}) {
                const QColor pixel = image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
                count += std::abs(pixel.red() - Theme::accent().red()) < 40 && std::abs(pixel.green() - Theme::accent().green()) < 40
                    && std::abs(pixel.blue() - Theme::accent().blue()) < 40;
            }
        }
        return count;
    };
    // A box w wide gives a sampled band w + 6 wide on four rows, up to 4(w + 6) samples. For w =
    // 16 that is 88 samples, of which more than 16 must be accent. The row is not selected, so the
    // accent can only come from the focus ring.
    EXPECT_GT(accentAround(), boxes[2]->width());
    list()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list(); }, 5'000));
    // With focus back on the list, not one accent pixel is left around that switch.
    EXPECT_EQ(accentAround(), 0);
}

} // namespace
} // namespace kestrune
