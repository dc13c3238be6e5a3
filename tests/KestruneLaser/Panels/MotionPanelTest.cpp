/*
 * Exercises the motion panel against a simulated GRBL controller. Before the store is approved,
 * every control that moves the machine is disabled. Once the store is connected and approved,
 * several things are checked. Machine buttons raise confirmation prompts. Each jog cell sends a
 * jog whose X and Y signs match its arrow. The position line shows work coordinates in the current
 * locale. A zero step or an oversized feed is kept by the panel and ends in a status naming the
 * limits. The job anchor picker writes the project's anchor. ReadyMachine builds the approved
 * store over TCP, and jogSigns reads back the last jog the controller received.
 */
#include "KestruneLaser/Panels/MotionPanel.hpp"
#include "KestruneLaser/Toolkit/SegmentedControl.hpp"

#include "KestruneLaser/Toolkit/Accessibility.hpp"
#include "PanelTesting.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sstream>

using namespace kestrune;
using namespace kestrune::test;
using laser::JobAnchor;
using laser::test::GRBLMachine;
using laser::test::SimulatedGRBL;

namespace {

// A store connected to a simulated controller over TCP and approved. The controller is homed,
// its carriage at machine (−100, −100) with the work zero G54 at (−150, −100), so the carriage
// stands at work (50, 0); motion takes no time.
class ReadyMachine {
public:
    // The simulated machine is configured first, and only then is the store pointed at it,
    // inspected and approved. A failed step is reported with EXPECT, so a broken setup shows up in
    // each test that uses it.
    ReadyMachine()
    {
        controller.machine([](GRBLMachine& grbl) {
            grbl.timeScale = 0;
            grbl.coordinateSystems[0] = {-150, -100, 0};
            grbl.setPosition({-100, -100, 0});
        });
        store.setWireless(true);
        store.setHost(QStringLiteral("127.0.0.1"));
        // The port is taken from the simulated controller's own endpoint. std::get throws
        // std::bad_variant_access if that endpoint does not hold the TCP alternative.
        store.setTcpPort(std::get<laser::Endpoint::TCP>(controller.endpoint().value).port);
        store.inspect();
        // inspect() finishes in the background. approveDevice() is only called once inspecting()
        // turns false, or after eventually gives up at its 20-second limit.
        EXPECT_TRUE(eventually([&] { return !store.inspecting(); }));
        store.approveDevice();
        // On failure, the store's inspection message is printed so the reason for the unready
        // machine is visible.
        EXPECT_TRUE(store.machineReady()) << store.inspectionMessage().toStdString();
    }

    // Waits up to eventually's 20-second limit for the store to stop being busy. It returns false
    // on timeout, and callers wrap it in ASSERT_TRUE.
    bool settled() { return eventually([&] { return !store.busy(); }); }

    // Members are built in declaration order, so the controller exists before the store that
    // connects to it and is destroyed after it.
    SimulatedGRBL controller;
    ScriptedStore bench;
    // A reference into bench rather than a separate store: everything the tests call goes to the
    // one store that bench owns.
    StudioStore& store = bench.store;
};

// The X and Y of the last jog the controller received, as their signs: −1, 0 or +1.
std::pair<int, int> jogSigns(const std::string& received)
{
    // The prefix of a relative (G91), millimetre (G21) jog line. The X value is read from right
    // after it.
    const std::string jog = "$J=G91 G21 X";
    // rfind takes the last jog in the log, so the reading reflects the most recent click.
    const std::size_t start = received.rfind(jog);
    EXPECT_NE(start, std::string::npos) << received;
    // With no jog found, the failure is already recorded and {0, 0} is returned, so the caller's
    // comparison fails as well.
    if (start == std::string::npos)
        return {};
    std::istringstream line(received.substr(start + jog.size()));
    double x = 0;
    double y = 0;
    char axis = 0;
    // For a tail such as "-1 Y1 F300", x reads -1, axis reads 'Y' (operator>> skips the space) and
    // y reads 1. Anything after Y's value is ignored.
    line >> x >> axis >> y;
    EXPECT_EQ(axis, 'Y') << received.substr(start);
    // Subtracting the two bool comparisons gives −1, 0 or +1; for example, -0.5 gives 0 − 1 = −1
    // and 12.5 gives 1 − 0 = 1.
    const auto sign = [](double value) { return (value > 0) - (value < 0); };
    return {sign(x), sign(y)};
}

// A bare ScriptedStore is never inspected or approved, so this shows the panel's state with no
// machine.
TEST(MotionPanelTest, BeforeApprovalEverythingThatMovesIsOff)
{
    ScriptedStore bench;
    MotionPanel panel(bench.store);
    auto* notReady = child<QLabel>(panel, "notReady");
    EXPECT_TRUE(shown(notReady, panel));
    EXPECT_EQ(notReady->text(), QStringLiteral("Прочитайте и подтвердите контроллер во вкладке «Станок»."));
    EXPECT_FALSE(child<QWidget>(panel, "machineButtons")->isEnabled());
    EXPECT_FALSE(child<QWidget>(panel, "jogGrid")->isEnabled());
    for (const char* name : {"home", "setOrigin", "goToOrigin", "north", "southwest"})
        EXPECT_FALSE(child<QAbstractButton>(panel, name)->isEnabled()) << name;
    EXPECT_FALSE(shown(child<QLabel>(panel, "position"), panel));
    // Default step and feed before any typing.
    EXPECT_EQ(panel.step(), 1.0);
    EXPECT_EQ(panel.feed(), 300.0);
    // The job anchor is never disabled.
    EXPECT_TRUE(child<SegmentedControl>(panel, "placement")->isEnabled());
}

// With the machine approved, each button is clicked with no prompt answer queued.
TEST(MotionPanelTest, MachineButtonsAskForTheirOwnActions)
{
    ReadyMachine ready;
    MotionPanel panel(ready.store);
    EXPECT_FALSE(shown(child<QLabel>(panel, "notReady"), panel));
    const struct {
        const char* name;
        QString title;
        QString question;
    } buttons[] = {
        {"home", QStringLiteral("Базирование по концевикам"), QStringLiteral("Выполнить базирование?")},
        {"setOrigin", QStringLiteral("Задать рабочий ноль здесь"), QStringLiteral("Сохранить здесь рабочий ноль?")},
        {"goToOrigin", QStringLiteral("В рабочий ноль"), QStringLiteral("Перейти к рабочему нулю?")},
    };
    for (const auto& button : buttons) {
        auto* pushButton = child<QPushButton>(panel, button.name);
        EXPECT_EQ(pushButton->text(), button.title);
        EXPECT_TRUE(pushButton->isEnabled());
        pushButton->click(); // the question is dismissed: nothing moves
        // ASSERT rather than EXPECT, so back() is never called on an empty alert list.
        ASSERT_FALSE(ready.bench.prompts->alerts.empty());
        EXPECT_EQ(ready.bench.prompts->alerts.back().message, button.question);
    }
    // After all three dismissed prompts, the store has no action running.
    EXPECT_FALSE(ready.store.busy());
}

// Each cell of the grid stands where its arrow points and moves the carriage that way: a swapped
// cell would drive a real machine the wrong way.
TEST(MotionPanelTest, JogGridMovesTheWayItsArrowsPoint)
{
    // Each row gives the cell's place in the grid and the sign of the jog it must send. For
    // example, northwest sits at row 0, column 0 and must jog X −1, Y +1, because up on screen is
    // +Y.
    const struct {
        const char* name;
        int row;
        int column;
        QString arrow;
        QString title;
        int x;
        int y;
    } cells[] = {
        {"northwest", 0, 0, QStringLiteral("↖"), QStringLiteral("Вверх и влево"), -1, 1},
        {"north", 0, 1, QStringLiteral("↑"), QStringLiteral("Вверх (+Y)"), 0, 1},
        {"northeast", 0, 2, QStringLiteral("↗"), QStringLiteral("Вверх и вправо"), 1, 1},
        {"west", 1, 0, QStringLiteral("←"), QStringLiteral("Влево (−X)"), -1, 0},
        {"east", 1, 2, QStringLiteral("→"), QStringLiteral("Вправо (+X)"), 1, 0},
        {"southwest", 2, 0, QStringLiteral("↙"), QStringLiteral("Вниз и влево"), -1, -1},
        {"south", 2, 1, QStringLiteral("↓"), QStringLiteral("Вниз (−Y)"), 0, -1},
        {"southeast", 2, 2, QStringLiteral("↘"), QStringLiteral("Вниз и вправо"), 1, -1},
    };
    ReadyMachine ready;
    MotionPanel panel(ready.store);
    auto* grid = child<QWidget>(panel, "jogGrid")->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    // Nine layout items: the eight arrow buttons plus the middle crosshair.
    ASSERT_EQ(grid->count(), 9);
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        auto* button = child<QToolButton>(panel, cell.name);
        int row = -1, column = -1, rows = 0, columns = 0;
        // The cell's row and column are read back from the layout itself. The returned row and
        // column spans are ignored.
        grid->getItemPosition(grid->indexOf(button), &row, &column, &rows, &columns);
        EXPECT_EQ(row, cell.row);
        EXPECT_EQ(column, cell.column);
        EXPECT_EQ(button->text(), cell.arrow);
        EXPECT_EQ(button->accessibleName(), cell.title);
        EXPECT_EQ(button->toolTip(), cell.title);

        // The received log is emptied before each click, so jogSigns cannot find the previous
        // cell's jog if this click sends nothing.
        ready.controller.clearReceived();
        button->click();
        // With timeScale 0 the move takes no machine time, but the store still finishes it
        // asynchronously, so the test waits before reading the status.
        ASSERT_TRUE(ready.settled());
        EXPECT_EQ(ready.store.status(), QStringLiteral("Перемещение завершено · GRBL Idle"));
        EXPECT_EQ(jogSigns(ready.controller.received()), std::make_pair(cell.x, cell.y));
    }
    // The middle cell is the crosshair, not a button.
    auto* middle = grid->itemAtPosition(1, 1)->widget();
    // The middle item is not a button, so clicking around the grid can never trigger a jog from
    // it.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(middle), nullptr);
    // NoFocus keeps the crosshair out of keyboard focus.
    EXPECT_EQ(middle->focusPolicy(), Qt::NoFocus);
}

TEST(MotionPanelTest, PositionLineShowsTheWorkCoordinatesInTheLocale)
{
    // The same "12,5" is typed under both locales and read as 12.5. The carriage starts at work X
    // 50, so one east jog gives 50 + 12.5 = 62.5. That value is shown with a comma under Russian
    // and a point under English.
    const struct {
        QLocale locale;
        QString line;
    } cases[] = {
        {russian, QStringLiteral("Каретка по G54: X 62,5 · Y 0 мм")},
        {english, QStringLiteral("Каретка по G54: X 62.5 · Y 0 мм")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.locale.name().toStdString());
        // The locale is set before the store and panel are built, so both format with it for this
        // iteration.
        const LocaleScope locale(entry.locale);
        // A fresh machine is built in each iteration, so each starts at work (50, 0). Reusing one
        // would start the second case at 62.5 and show 75.
        ReadyMachine ready;
        MotionPanel panel(ready.store);
        typeInto(child<NumberField>(panel, "step"), QStringLiteral("12,5"));
        EXPECT_EQ(panel.step(), 12.5);
        // The state is checked right after the click, before the store settles, while the jog is
        // still running.
        child<QToolButton>(panel, "east")->click();
        // While the jog runs the controls are off and the line is gone.
        EXPECT_FALSE(child<QWidget>(panel, "jogGrid")->isEnabled());
        EXPECT_FALSE(shown(child<QLabel>(panel, "position"), panel));
        ASSERT_TRUE(ready.settled());
        auto* position = child<QLabel>(panel, "position");
        EXPECT_TRUE(shown(position, panel));
        EXPECT_EQ(position->text(), entry.line); // work coordinates, not machine (−87.5, −100)
        EXPECT_TRUE(child<QWidget>(panel, "jogGrid")->isEnabled());
    }
}

TEST(MotionPanelTest, UnusableStepAndFeedGoToTheControllerUnchanged)
{
    ReadyMachine ready;
    MotionPanel panel(ready.store);
    // 0 is below the 0.1 mm minimum named in the status. The panel still reports the typed 0
    // rather than clamping it.
    typeInto(child<NumberField>(panel, "step"), QStringLiteral("0"));
    EXPECT_EQ(panel.step(), 0);
    child<QToolButton>(panel, "north")->click();
    ASSERT_TRUE(ready.settled());
    EXPECT_EQ(ready.store.status(), QStringLiteral("Шаг должен быть 0,1–100 мм, а подача в пределах скорости станка."));

    typeInto(child<NumberField>(panel, "step"), QStringLiteral("1"));
    // The step is set back to 1 first, so only the feed of 900000 is out of range in the second
    // attempt.
    typeInto(child<NumberField>(panel, "feed"), QStringLiteral("900000"));
    EXPECT_EQ(panel.feed(), 900000);
    child<QToolButton>(panel, "north")->click();
    ASSERT_TRUE(ready.settled());
    EXPECT_EQ(ready.store.status(), QStringLiteral("Шаг должен быть 0,1–100 мм, а подача в пределах скорости станка."));
}

// A store that was never approved: the anchor picker works without any machine.
TEST(MotionPanelTest, JobAnchorPicker)
{
    ScriptedStore bench;
    MotionPanel panel(bench.store);
    auto* placement = child<SegmentedControl>(panel, "placement");
    auto* fieldCaption = child<QLabel>(panel, "fieldCaption");
    auto* anchorGrid = child<QWidget>(panel, "anchorGrid");
    auto* anchorCaption = child<QLabel>(panel, "anchorCaption");
    EXPECT_EQ(placement->accessibleName(), QStringLiteral("Положение"));
    EXPECT_EQ(placement->segment(0)->text(), QStringLiteral("Как на поле"));
    EXPECT_EQ(placement->segment(1)->text(), QStringLiteral("От рабочего нуля"));
    EXPECT_TRUE(placement->segment(0)->isChecked());
    EXPECT_TRUE(shown(fieldCaption, panel));
    EXPECT_EQ(fieldCaption->text(), QStringLiteral("Задание использует координаты слоёв на поле, отсчитанные от G54."));
    EXPECT_FALSE(shown(anchorGrid, panel));

    placement->segment(1)->click();
    // Switching to the work-zero placement stores bottomLeft as the starting anchor.
    EXPECT_EQ(bench.store.project().jobAnchor, JobAnchor::bottomLeft);
    EXPECT_TRUE(shown(anchorGrid, panel));
    EXPECT_FALSE(shown(fieldCaption, panel));
    EXPECT_EQ(anchorCaption->text(), QStringLiteral("Левый нижний угол макета совпадёт с рабочим нулём G54."));

    // The grid is laid out as the layout's corners, top row first; only the chosen cell is checked.
    const struct {
        // Expected grid place and title of each anchor cell, top row first.
        const char* name;
        int row;
        int column;
        QString title;
    } cells[] = {
        {"topLeft", 0, 0, QStringLiteral("Левый верхний угол")},
        {"top", 0, 1, QStringLiteral("Верхний край")},
        {"topRight", 0, 2, QStringLiteral("Правый верхний угол")},
        {"left", 1, 0, QStringLiteral("Левый край")},
        {"center", 1, 1, QStringLiteral("Центр")},
        {"right", 1, 2, QStringLiteral("Правый край")},
        {"bottomLeft", 2, 0, QStringLiteral("Левый нижний угол")},
        {"bottom", 2, 1, QStringLiteral("Нижний край")},
        {"bottomRight", 2, 2, QStringLiteral("Правый нижний угол")},
    };
    auto* grid = anchorGrid->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        auto* button = child<QToolButton>(panel, cell.name);
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(button), &row, &column, &rows, &columns);
        EXPECT_EQ(row, cell.row);
        EXPECT_EQ(column, cell.column);
        EXPECT_EQ(button->accessibleName(), cell.title);
        EXPECT_EQ(button->toolTip(), cell.title);
        // Only bottomLeft, the anchor chosen when the placement was switched, reads checked.
        EXPECT_EQ(button->isChecked(), std::string_view(cell.name) == "bottomLeft");
    }

    // Pressing the chosen anchor changes nothing; another one is stored.
    FieldSpy projectChanges(bench.store, &StudioStore::Document::project);
    // The spy counts project changes from here on. Clicking the anchor that is already chosen
    // produces none.
    child<QToolButton>(panel, "bottomLeft")->click();
    EXPECT_EQ(projectChanges.count(), 0);
    EXPECT_TRUE(child<QToolButton>(panel, "bottomLeft")->isChecked());
    // Choosing a different anchor produces exactly one project change. The check moves from the
    // old cell to the new one.
    child<QToolButton>(panel, "topRight")->click();
    EXPECT_EQ(bench.store.project().jobAnchor, JobAnchor::topRight);
    EXPECT_EQ(projectChanges.count(), 1);
    EXPECT_TRUE(child<QToolButton>(panel, "topRight")->isChecked());
    EXPECT_FALSE(child<QToolButton>(panel, "bottomLeft")->isChecked());
    EXPECT_EQ(anchorCaption->text(), QStringLiteral("Правый верхний угол макета совпадёт с рабочим нулём G54."));

    // "Как на поле" clears the anchor rather than going back to the bottom left.
    placement->segment(0)->click();
    // Going back to field placement clears the anchor instead of storing bottomLeft.
    EXPECT_EQ(bench.store.project().jobAnchor, std::nullopt);
    EXPECT_FALSE(shown(anchorGrid, panel));
}

TEST(MotionPanelTest, AssistiveTechnologyChoosesTheAnchorAsAClickWould)
{
    ScriptedStore bench;
    MotionPanel panel(bench.store);
    // The panel is shown so that isVisible() below reflects the real window, not just visibility
    // relative to a parent.
    panel.show();
    auto* placement = child<SegmentedControl>(panel, "placement");
    // The segment is toggled through its accessibility interface instead of a mouse click.
    accessibleToggle(placement->segment(1));
    EXPECT_EQ(bench.store.project().jobAnchor, JobAnchor::bottomLeft);
    EXPECT_TRUE(child<QWidget>(panel, "anchorGrid")->isVisible());

    auto* bottomLeft = child<QToolButton>(panel, "bottomLeft");
    auto* center = child<QToolButton>(panel, "center");
    accessibleToggle(center);
    EXPECT_EQ(bench.store.project().jobAnchor, JobAnchor::center);
    EXPECT_TRUE(accessiblyChecked(center));
    EXPECT_FALSE(accessiblyChecked(bottomLeft)); // one cell reads checked at a time

    accessibleToggle(center); // the chosen anchor stays chosen
    EXPECT_EQ(bench.store.project().jobAnchor, JobAnchor::center);
    EXPECT_TRUE(center->isChecked());

    accessibleToggle(placement->segment(0));
    EXPECT_EQ(bench.store.project().jobAnchor, std::nullopt);
}

} // namespace
