/*
 * Tests the window's toolbar menu buttons three ways: through Qt's accessibility interfaces as a
 * screen reader would use them, with plain key clicks, and by triggering the menus' actions
 * directly. Each test builds its own TestWindow and reaches buttons by object name through find.
 * It then checks the outcome in the window's store, its studio or the scripted prompts object.
 * Menus that may open in a nested event loop are driven by withMenuOpen, which runs the in-menu
 * steps from a timer and returns only after the menu has closed.
 */
#include "TestWindow.hpp"

#include "KestruneLaser/Toolkit/Accessibility.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace kestrune {
namespace {

using test::findAccessible;
using test::reachableFrom;
using test::TestWindow;

// Collects the text of each of the menu's actions in menu order, so a test can compare the whole
// list in one expectation.
QStringList titles(const QMenu* menu)
{
    QStringList result;
    for (const QAction* action : menu->actions())
        result << action->text();
    return result;
}

// Returns the first action in the button's menu whose text matches exactly, or nullptr when none
// does; the button must have a menu, as menu() is used without a check.
QAction* item(QPushButton* button, const QString& title)
{
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// Runs `open`, then `whileOpen` once `menu` shows; returns when the menu has closed. Opening a
// menu may run a nested event loop until the menu closes, so the menu is watched by a timer,
// which fires inside that loop too; a menu that stays open is closed after a while and reported,
// not left to hold the test.
void withMenuOpen(QMenu* menu, const std::function<void()>& open, const std::function<void()>& whileOpen)
{
    // How long the menu may stay open after whileOpen has run before the watch hides it and
    // records stayedOpen; being shorter than the 30 s wait below, a stuck menu is reported as such
    // rather than as a timeout.
    constexpr qint64 patience = 10'000; // ms
    bool ran = false;
    bool stayedOpen = false;
    QElapsedTimer sinceRun;
    QTimer watch;
    // Polls every 10 ms; a timer also fires inside the nested event loop that the opening call may
    // run.
    watch.setInterval(10);
    // The menu is the connection's context, and the references the lambda captures stay valid
    // because the function does not return until the wait below is over.
    QObject::connect(&watch, &QTimer::timeout, menu, [&] {
        // On the first tick at which the menu is visible, whileOpen runs exactly once and the
        // patience clock starts.
        if (!ran && menu->isVisible()) {
            ran = true;
            sinceRun.start();
            whileOpen();
        } else if (ran && menu->isVisible() && sinceRun.elapsed() > patience) {
            stayedOpen = true;
            // Hiding the menu ends any nested loop it runs, so open() can return and the wait
            // below can finish.
            menu->hide();
        }
    });
    watch.start();
    // open() may itself block until the menu closes; the timer ticks above carry on either way.
    open();
    // Passes only once whileOpen has run and the menu is hidden again; if the menu never opened,
    // ran stays false and this wait gives up after 30 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran && !menu->isVisible(); }, 30'000));
    EXPECT_TRUE(ran) << "the menu never opened";
    EXPECT_FALSE(stayedOpen) << "the menu stayed open";
    // Hides the menu in every outcome so a failed case does not leave a popup behind.
    menu->hide();
}

// Each toolbar menu hangs in the window's accessibility tree under its button; while it is open,
// a screen reader lists its items and presses one, which runs the command and closes the menu.
TEST(ToolbarTest, MenusAreInTheAccessibilityTreeAndWorkThroughIt)
{
    // What the pressed item has done once it has, checked in full.
    using Done = std::function<bool(TestWindow&)>;
    using Check = std::function<void(TestWindow&)>;
    // One row per toolbar button: its object name, the accessible name it shows, its item names in
    // order, the item to press, a predicate telling when the press has taken effect, and the full
    // check run after that.
    const struct {
        const char* button;
        QString name;
        QStringList items;
        QString pressed;
        Done done;
        Check check;
    } cases[] = {
        {"lettering", QStringLiteral("Надписи"),
            {QStringLiteral("Надпись…"), QStringLiteral("Дарственная…"), QStringLiteral("Оборот изделия…")},
            QStringLiteral("Дарственная…"), [](TestWindow& bench) { return bench.studio().designSheetShown(); },
            [](TestWindow& bench) {
                EXPECT_TRUE(bench.studio().designSheetShown());
                EXPECT_EQ(bench.studio().designPreset(), EngravingPreset::dedication);
            }},
        {"shapes", QStringLiteral("Рамки и рисунки"),
            {QStringLiteral("Картуш"), QStringLiteral("Щит"), QStringLiteral("Волнистая рамка"),
                QStringLiteral("Овальная рамка"), QStringLiteral("Розетка"), QStringLiteral("Лист"),
                QStringLiteral("Звезда")},
            QStringLiteral("Звезда"), [](TestWindow& bench) { return !bench.store.project().layers.empty(); },
            [](TestWindow& bench) {
                // ASSERT first, so layers[0] is read only when exactly one layer was added.
                ASSERT_EQ(bench.store.project().layers.size(), 1u);
                EXPECT_EQ(bench.store.project().layers[0].name, "Звезда");
            }},
        {"file", QStringLiteral("Файл"),
            {QStringLiteral("Новый проект"), QStringLiteral("Открыть…"), QStringLiteral("Сохранить…"),
                QStringLiteral("Импорт карт STL Telvar…"), QStringLiteral("Экспорт G-code…")},
            QStringLiteral("Импорт карт STL Telvar…"), [](TestWindow& bench) { return !bench.prompts->panels.empty(); },
            [](TestWindow& bench) {
                // ASSERT first, so panels[0] is read only when exactly one panel was asked for.
                ASSERT_EQ(bench.prompts->panels.size(), 1u);
                EXPECT_EQ(bench.prompts->panels[0].kind, ScriptedPrompts::Panel::Kind::openFolder);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // A fresh window per case, so one case's layer or prompt cannot satisfy the next case's
        // done predicate.
        TestWindow bench;
        bench.window.show();
        // Waits for the window to be exposed before querying its accessibility tree and opening
        // menus on it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bench.window));
        auto* widget = bench.find<QPushButton>(c.button);
        ASSERT_NE(widget, nullptr);

        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&bench.window);
        // Finds the button through the window's accessible interface by role and accessible name,
        // then ties it back to the widget found by object name.
        QAccessibleInterface* button = findAccessible(window, QAccessible::ButtonMenu, c.name);
        ASSERT_NE(button, nullptr) << "not in the window's tree";
        EXPECT_EQ(button->object(), widget);
        // Before opening, the button reports that it has a popup and that it is collapsed.
        EXPECT_TRUE(button->state().hasPopup);
        EXPECT_FALSE(button->state().expanded);
        // The menu is the button's single accessible child even while closed, and it must be
        // reachable from the window.
        ASSERT_EQ(button->childCount(), 1);
        QAccessibleInterface* menu = button->child(0);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
        EXPECT_EQ(menu->object(), widget->menu());
        EXPECT_TRUE(reachableFrom(window, menu));
        ASSERT_NE(button->actionInterface(), nullptr);

        // Opens through the button's accessible show-menu action rather than a click, the way an
        // assistive tool would.
        withMenuOpen(
            widget->menu(),
            [&] { button->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction()); },
            [&] {
                // While the menu is open, the button reports expanded and the menu is not
                // invisible.
                EXPECT_TRUE(button->state().expanded);
                EXPECT_FALSE(menu->state().invisible);
                QStringList names;
                QAccessibleInterface* pressed = nullptr;
                // Walks the menu's accessible children, checking that each is a menu item
                // reachable from the window, gathering their names and keeping the one whose name
                // equals c.pressed.
                for (int index = 0; index < menu->childCount(); ++index) {
                    QAccessibleInterface* item = menu->child(index);
                    ASSERT_NE(item, nullptr);
                    EXPECT_EQ(item->role(), QAccessible::MenuItem);
                    EXPECT_TRUE(reachableFrom(window, item));
                    names << item->text(QAccessible::Name);
                    if (item->text(QAccessible::Name) == c.pressed)
                        pressed = item;
                }
                EXPECT_EQ(names, c.items);
                ASSERT_NE(pressed, nullptr);
                ASSERT_NE(pressed->actionInterface(), nullptr);
                EXPECT_TRUE(pressed->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
                // The accessible press runs the item's command and closes the menu, which lets
                // withMenuOpen return.
                pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            });
        // The command's effect may come after the menu has closed, so it is awaited through done
        // before the full check runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.done(bench); }, 10'000));
        c.check(bench);
        EXPECT_FALSE(widget->menu()->isVisible());
    }
}

// By keyboard alone: Tab reaches the button, Space opens its menu, the arrows and Enter choose.
TEST(ToolbarTest, MenusWorkByKeyboard)
{
    TestWindow bench;
    bench.window.show();
    // Makes the window active so the focus set below takes effect and hasFocus can report it.
    QApplication::setActiveWindow(&bench.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bench.window));
    auto* shapes = bench.find<QPushButton>("shapes");
    // The button must accept Tab focus, or a keyboard user could not reach it.
    EXPECT_TRUE(shapes->focusPolicy() & Qt::TabFocus);
    // Gives focus with the Tab reason, as if Tab had reached it, then waits because focus arrives
    // through events.
    shapes->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([shapes] { return shapes->hasFocus(); }, 10'000));

    // Space on the focused button opens its menu.
    withMenuOpen(
        shapes->menu(), [&] { QTest::keyClick(shapes, Qt::Key_Space); },
        [&] {
            QMenu* menu = shapes->menu();
            // Down to the third item, "Волнистая рамка", from wherever the menu opened.
            QAction* wanted = menu->actions().at(2);
            // Presses Down until the wanted item is active, giving up after ten presses so the
            // loop cannot run on if the highlight never lands there.
            for (int presses = 0; presses < 10 && menu->activeAction() != wanted; ++presses)
                QTest::keyClick(menu, Qt::Key_Down);
            EXPECT_EQ(menu->activeAction(), menu->actions().at(2));
            // Return triggers the active item, which adds the shape and closes the menu.
            QTest::keyClick(menu, Qt::Key_Return);
        });
    // The chosen shape becomes the project's only layer, named after the item.
    ASSERT_EQ(bench.store.project().layers.size(), 1u);
    EXPECT_EQ(bench.store.project().layers[0].name, "Волнистая рамка");
}

// Reads each menu's actions without showing the window and compares the full list, so order counts
// as well as content.
TEST(ToolbarTest, MenusListTheirItemsInOrder)
{
    TestWindow bench;
    EXPECT_EQ(titles(bench.find<QPushButton>("lettering")->menu()),
        (QStringList{QStringLiteral("Надпись…"), QStringLiteral("Дарственная…"), QStringLiteral("Оборот изделия…")}));
    EXPECT_EQ(titles(bench.find<QPushButton>("shapes")->menu()),
        (QStringList{QStringLiteral("Картуш"), QStringLiteral("Щит"), QStringLiteral("Волнистая рамка"),
            QStringLiteral("Овальная рамка"), QStringLiteral("Розетка"), QStringLiteral("Лист"), QStringLiteral("Звезда")}));
    EXPECT_EQ(titles(bench.find<QPushButton>("file")->menu()),
        (QStringList{QStringLiteral("Новый проект"), QStringLiteral("Открыть…"), QStringLiteral("Сохранить…"),
            QStringLiteral("Импорт карт STL Telvar…"), QStringLiteral("Экспорт G-code…")}));
}

TEST(ToolbarTest, ShapesAreAddedAndSelectedAtOnce)
{
    TestWindow bench;
    // Two plain buttons and two shapes menu items are used in turn; each adds a layer at the end.
    bench.find<QPushButton>("rectangle")->click();
    bench.find<QPushButton>("ellipse")->click();
    item(bench.find<QPushButton>("shapes"), QStringLiteral("Звезда"))->trigger();
    item(bench.find<QPushButton>("shapes"), QStringLiteral("Картуш"))->trigger();
    const auto& layers = bench.store.project().layers;
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].name, "Прямоугольник");
    EXPECT_EQ(layers[1].name, "Эллипс");
    // The star layer must equal a freshly built star layer in every field except id, which is
    // copied from the stored layer before comparing.
    EXPECT_EQ(layers[2], [&] {
        laser::Layer star = laser::DesignShape(laser::DesignShape::star).layer();
        star.id = layers[2].id;
        return star;
    }());
    // Index 3 is the cartouche, the last layer added, so adding a layer also selects it.
    EXPECT_EQ(bench.store.selectedIndex(), 3u);
}

TEST(ToolbarTest, ExportNeedsAPlanWithMoves)
{
    TestWindow bench;
    QAction* exportItem = bench.find<QAction>("exportGCode");
    // With no project loaded, the export item starts disabled.
    EXPECT_FALSE(exportItem->isEnabled());
    bench.window.show();
    ASSERT_NO_FATAL_FAILURE(bench.open(test::rectangleProject()));
    EXPECT_TRUE(exportItem->isEnabled());
    // Disabling the first layer should leave a plan with no moves.
    bench.store.updateLayer(bench.store.project().layers[0].id, [](laser::Layer& layer) { layer.enabled = false; });
    // The compiled plan may change after updateLayer returns, so this waits until it matches the
    // edited project before checking the item again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.store.compiled() == PlanInput::of(bench.store.project()); }, 10'000));
    EXPECT_FALSE(exportItem->isEnabled());
}

TEST(ToolbarTest, NewProjectAsksAboutUnsavedChanges)
{
    TestWindow bench;
    // An added layer gives the project unsaved changes, so New Project must ask first.
    bench.find<QPushButton>("rectangle")->click();
    QAction* newProject = item(bench.find<QPushButton>("file"), QStringLiteral("Новый проект"));
    // Queues the answer the scripted prompts give to the next alert; keeping on editing leaves the
    // layer in place.
    bench.prompts->alertAnswers.push_back(QStringLiteral("Продолжить редактирование"));
    newProject->trigger();
    EXPECT_EQ(bench.store.project().layers.size(), 1u);
    // The second answer discards the changes, and the project comes back empty.
    bench.prompts->alertAnswers.push_back(QStringLiteral("Закрыть без сохранения"));
    newProject->trigger();
    EXPECT_TRUE(bench.store.project().layers.empty());
    // Each of the two triggers raised exactly one alert.
    EXPECT_EQ(bench.prompts->alerts.size(), 2u);
}

} // namespace
} // namespace kestrune
