/*
 * Checks the main window around the studio. It covers the window's size and placement on screens
 * of many sizes, its menus and their idle enabled states, and its questions before leaving with
 * unsaved changes. It also covers how file work shows the wait cursor, or runs behind the window
 * with a cancel command. Placement is tested on a live window and through the static
 * MainWindow::placement. That function maps a preferred size, a minimum and a screen's available
 * area to a frame, an effective minimum and whether to maximise. Tests that need answers use
 * TestWindow's prompts, pushing alert and file-panel answers before the action that asks for them.
 */
#include "TestWindow.hpp"

#include "KestruneLaser/Toolkit/ScreenTesting.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Model/Project.hpp"
#include "Support/HostileImages.hpp"
#include "Support/ImageFiles.hpp"
#include "Support/TestData.hpp"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace kestrune {
namespace {

// Looks an action up among the window's children by object name; null when none has that name.
QAction* action(const MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

TEST(MainWindowTest, OpensWithTheStudioAtItsSizeUnderTheMenuBar)
{
    StudioStore store;
    MainWindow window(store, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrune Laser"));
    // The studio is drawn directly below the menu bar: its top, in window coordinates, is one
    // pixel past the menu bar's bottom.
    EXPECT_EQ(window.studio().size(), QSize(1320, 800));
    EXPECT_EQ(window.studio().mapTo(&window, QPoint(0, 0)).y(), window.menuBar()->geometry().bottom() + 1);
    const QRect area = window.screen()->availableGeometry();
    // The live window's frame is exactly what placement gives for its own frame size and minimum
    // on its screen's available area.
    EXPECT_EQ(window.frameGeometry(), MainWindow::placement(window.frameGeometry().size(), window.minimumSize(), area).frame);
    EXPECT_FALSE(window.isMaximized());

    window.resize(400, 300);
    // Resizing far below the minimum leaves the studio at 1040 × 660, so the window's minimum
    // holds the studio's smallest size.
    EXPECT_EQ(window.studio().size(), QSize(1040, 660));
}

// Screens as laptops and desktops leave them free for a window (under a panel, on a second
// screen), for the studio's 1320 × 800 and 1040 × 660 under a 25 px menu bar. Below the minimum
// the minimum yields to the area: the window is never larger than the screen.
TEST(MainWindowTest, OpensAsLargeAsTheScreenAllowsInItsMiddleOrMaximisedBelowTheMinimum)
{
    const QSize preferred(1320, 825);
    const QSize minimum(1040, 685);
    // The frame is the preferred size clamped to the area and centred, with a half pixel rounded
    // up. On 1920 × 1080: x = (1920 − 1320) / 2 = 300 and y = (1080 − 825) / 2 = 127.5, giving
    // 128. When the area is smaller than the minimum in a dimension, the minimum shrinks to the
    // area there, the frame takes that minimum's size, and the window is maximised. On 1366 × 678
    // the minimum is 1040 × 678, and x = 163 centres it.
    const struct {
        const char* screen;
        QRect area;
        MainWindow::Placement placement;
    } cases[] = {
        {"1920 × 1080", {0, 0, 1920, 1080}, {{300, 128, 1320, 825}, minimum, false}},
        {"2560 × 1440 right of another, panel above", {1920, 32, 2560, 1408},
            {{1920 + 620, 32 + 292, 1320, 825}, minimum, false}},
        {"1366 × 768, 27 px panel above", {0, 27, 1366, 741}, {{23, 27, 1320, 741}, minimum, false}},
        {"1366 × 768, 48 px panel below", {0, 0, 1366, 720}, {{23, 0, 1320, 720}, minimum, false}},
        {"1280 × 800", {0, 0, 1280, 800}, {{0, 0, 1280, 800}, minimum, false}},
        {"1280 × 800, 40 px panel on the left", {40, 0, 1240, 800}, {{40, 0, 1240, 800}, minimum, false}},
        {"exactly the minimum", {0, 0, 1040, 685}, {{0, 0, 1040, 685}, minimum, false}},
        {"1024 × 768: too narrow", {0, 0, 1024, 768}, {{0, 42, 1024, 685}, {1024, 685}, true}},
        {"1024 × 600, 30 px panel above: too narrow and too low", {0, 30, 1024, 570},
            {{0, 30, 1024, 570}, {1024, 570}, true}},
        {"1366 × 768 under a 90 px panel: too low", {0, 90, 1366, 678}, {{163, 90, 1040, 678}, {1040, 678}, true}},
        {"800 × 600", {0, 0, 800, 600}, {{0, 0, 800, 600}, {800, 600}, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const MainWindow::Placement placed = MainWindow::placement(preferred, minimum, c.area);
        EXPECT_EQ(placed.frame, c.placement.frame);
        EXPECT_EQ(placed.minimum, c.placement.minimum);
        EXPECT_EQ(placed.maximised, c.placement.maximised);
        // Whatever the case, the frame never leaves the available area.
        EXPECT_TRUE(c.area.contains(placed.frame));
    }
}

// On a screen smaller than the studio's minimum (a netbook's, here without the panel it would
// have), the window opens maximised on it, never larger than it, and the toolbar's and the run
// bar's buttons are whole, idle and while a job runs.
TEST(MainWindowTest, OnAScreenSmallerThanTheMinimumTheWindowFitsWithEveryButtonWhole)
{
    for (const char* name : test::smallScreens) {
        SCOPED_TRACE(name);
        // Each named small screen must exist in the test environment; a missing one fails this
        // iteration instead of silently passing.
        QScreen* screen = test::screenNamed(name);
        ASSERT_NE(screen, nullptr);
        const QRect area = screen->availableGeometry();
        test::TestWindow bench;
        test::homedController(bench.controller, 50);
        // Where a window manager would map it: the window opens on the screen that holds it.
        bench.window.move(area.topLeft());
        bench.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bench.window));
        EXPECT_TRUE(bench.window.isMaximized());
        // Maximising may settle after the window is exposed, so the frame is polled for up to ten
        // seconds until it equals the available area.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bench.window.frameGeometry() == area; }, 10'000))
            << bench.window.frameGeometry().width() << " × " << bench.window.frameGeometry().height();
        EXPECT_LE(bench.window.minimumSize().width(), area.width());
        EXPECT_LE(bench.window.minimumSize().height(), area.height());
        // Every toolbar and run-bar button is checked as whole while idle; the stop button and
        // progress line are checked once a job runs.
        for (const char* button : {"import", "rectangle", "ellipse", "lettering", "shapes", "file", "connection",
                 "motion", "frameRun", "dryRun", "laserRun"})
            test::expectWhole(bench.window, bench.find(button));

        bench.store.setHome(false);
        ASSERT_NO_FATAL_FAILURE(bench.connectController());
        ASSERT_NO_FATAL_FAILURE(bench.open(test::rectangleProject()));
        bench.prompts->alertAnswers.push_back(QStringLiteral("Запустить"));
        bench.find<QPushButton>("frameRun")->click();
        ASSERT_TRUE(bench.store.busy());
        // A nonzero total means the frame trace has a plan in progress. Processing events
        // afterwards lets the run bar lay out before the stop button and progress line are
        // checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bench.store.total() > 0; }, 20'000));
        QApplication::processEvents();
        test::expectWhole(bench.window, bench.find("stop"));
        test::expectWhole(bench.window, bench.find("progressLine"));
        // Stopping and waiting to settle leaves no job running when this bench is destroyed and
        // the next screen's window is made.
        bench.find<QPushButton>("stop")->click();
        EXPECT_TRUE(bench.settled());
    }
}

TEST(MainWindowTest, HasTheDocumentAndMachineMenus)
{
    StudioStore store;
    MainWindow window(store, false);

    const QList<QAction*> menus = window.menuBar()->actions();
    // The menu bar holds exactly two menus, File and Machine, in that order.
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Файл"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Станок"));

    const struct {
        const char* name;
        QString title;
        QKeySequence shortcut;
    } expected[] = {
        {"newProject", QStringLiteral("Новый проект"), QKeySequence(QStringLiteral("Ctrl+N"))},
        {"openProject", QStringLiteral("Открыть проект…"), QKeySequence(QStringLiteral("Ctrl+O"))},
        {"saveProject", QStringLiteral("Сохранить проект…"), QKeySequence(QStringLiteral("Ctrl+S"))},
        {"importArtwork", QStringLiteral("Импортировать графику…"), QKeySequence(QStringLiteral("Ctrl+I"))},
        {"cancelImport", QStringLiteral("Отменить импорт"), QKeySequence()},
        {"stopRun", QStringLiteral("Остановить обработку"), QKeySequence(QStringLiteral("Ctrl+."))},
        {"quit", QStringLiteral("Выход"), QKeySequence(QStringLiteral("Ctrl+Q"))},
    };
    const QList<QAction*> fileItems = menus[0]->menu()->actions();
    // Seven entries in File: five commands, a separator at index 5, and quit at index 6. The stop
    // command is checked only by name and title, not by position in this menu.
    ASSERT_EQ(fileItems.size(), 7);
    EXPECT_TRUE(fileItems[5]->isSeparator());
    EXPECT_EQ(fileItems[6], action(window, "quit"));
    for (int index = 0; index < 7; ++index) {
        SCOPED_TRACE(expected[index].name);
        QAction* item = action(window, expected[index].name);
        ASSERT_NE(item, nullptr);
        // Only the first five expected actions sit at matching positions in File; quit's position
        // was checked above.
        if (index < 5) {
            EXPECT_EQ(fileItems[index], item);
        }
        EXPECT_EQ(item->text(), expected[index].title);
        EXPECT_EQ(item->shortcut(), expected[index].shortcut);
        // Idle: the document commands and quitting work; cancelling an import and the stop
        // command do not.
        EXPECT_EQ(item->isEnabled(), index != 4 && index != 5);
    }
}

TEST(MainWindowTest, ClosesWithoutQuestionWhenNothingIsUnsaved)
{
    StudioStore store;
    MainWindow window(store, false);
    window.show();
    // With nothing edited, close returns true at once and no alert is recorded; the store's notice
    // then holds its local-storage message.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(store.notice(), QStringLiteral("Проект хранится локально"));
}

// Closing the window and the quit command ask alike: "Продолжить редактирование" keeps the window
// and the project; saving from the alert or closing without saving lets the window go.
TEST(MainWindowTest, LeavingWithUnsavedChangesAsksFirst)
{
    using Leave = std::function<void(test::TestWindow&)>;
    const Leave close = [](test::TestWindow& bench) { bench.window.close(); };
    const Leave quit = [](test::TestWindow& bench) { bench.find<QAction>("quit")->trigger(); };
    const struct {
        const char* name;
        Leave leave;
        QString answer; // the second time
        bool saves;
    } cases[] = {
        {"close, then save", close, QStringLiteral("Сохранить"), true},
        {"close without saving", close, QStringLiteral("Закрыть без сохранения"), false},
        {"quit, then save", quit, QStringLiteral("Сохранить"), true},
        {"quit without saving", quit, QStringLiteral("Закрыть без сохранения"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWindow bench;
        bench.window.show();
        bench.store.add(laser::Layer::rectangle());
        // The project after the edit, to prove that choosing to keep editing changes nothing.
        const laser::Project edited = bench.store.project();

        // First leave attempt: the alert is answered with its first button, which keeps the window
        // shown and the project as it was.
        bench.prompts->alertAnswers.push_back(QStringLiteral("Продолжить редактирование"));
        c.leave(bench);
        EXPECT_TRUE(bench.window.isVisible());
        EXPECT_EQ(bench.store.project(), edited);
        ASSERT_EQ(bench.prompts->alerts.size(), 1u);
        EXPECT_EQ(bench.prompts->alerts[0].buttons.front(), QStringLiteral("Продолжить редактирование"));

        // A new folder per case, so the existence check sees only this case's save.
        QTemporaryDir folder;
        const std::filesystem::path file = folder.filePath(QStringLiteral("a.kslaser")).toStdString();
        bench.prompts->alertAnswers.push_back(c.answer);
        // Only saving asks for a file, so a panel answer is queued only then.
        if (c.saves)
            bench.prompts->panelAnswers.push_back(file);
        c.leave(bench);
        EXPECT_FALSE(bench.window.isVisible());
        EXPECT_EQ(bench.prompts->alerts.size(), 2u);
        // The file exists exactly when the answer was to save, and the unsaved flag stays set
        // exactly when it was not.
        EXPECT_EQ(std::filesystem::exists(file), c.saves);
        EXPECT_EQ(bench.store.hasUnsavedChanges(), !c.saves);
    }
}

TEST(MainWindowTest, ClosesWithoutQuestionRightAfterSaving)
{
    test::TestWindow bench;
    bench.window.show();
    bench.store.add(laser::Layer::ellipse());
    QTemporaryDir folder;
    bench.prompts->panelAnswers.push_back(std::filesystem::path(folder.filePath(QStringLiteral("b.kslaser")).toStdString()));
    bench.find<QAction>("saveProject")->trigger();
    // Saving through the action clears the unsaved flag, so the close that follows returns true
    // without raising any alert.
    EXPECT_FALSE(bench.store.hasUnsavedChanges());
    EXPECT_TRUE(bench.window.close());
    EXPECT_TRUE(bench.prompts->alerts.empty());
}

TEST(MainWindowTest, OpensAndDrawingImportsShowTheWaitCursorWhileTheyHoldTheWindow)
{
    test::TestWindow bench;
    bench.window.show();
    const laser::test::TemporaryDirectory folder;
    // A valid drawing, a truncated drawing, a truncated project and a project saved by the code
    // itself give a success and a failure for both import and open.
    laser::test::writeFile(folder / "drawing.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="10mm" viewBox="0 0 20 10"><rect width="20" height="10"/></svg>)");
    laser::test::writeFile(folder / "broken.svg", "<svg");
    laser::test::writeFile(folder / "broken.kslaser", "{");
    laser::Project project;
    project.layers.push_back(laser::Layer::ellipse());
    project.save(folder / "project.kslaser");

    // The cursor as the work starts, seen after the window has reacted to the start.
    std::vector<std::optional<Qt::CursorShape>> atStart;
    // The window is the receiver's context. The cursor is read only on the start signal and
    // recorded as empty when no override cursor is set.
    QObject::connect(&bench.store, &StudioStore::mainThreadWork, &bench.window, [&atStart](bool started) {
        if (started)
            atStart.push_back(QGuiApplication::overrideCursor() ? std::optional(QGuiApplication::overrideCursor()->shape())
                                                                : std::nullopt);
    });
    struct Case {
        const char* name;
        const char* action;
        const char* file;
        bool fails;
    };
    const Case cases[] = {
        {"import", "importArtwork", "drawing.svg", false},
        {"failed import", "importArtwork", "broken.svg", true},
        {"open", "openProject", "project.kslaser", false},
        {"failed open", "openProject", "broken.kslaser", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atStart.clear();
        // Clears the notice so the check after each case sees only that case's outcome.
        bench.store.setNotice({});
        // Answers an unsaved-changes alert in case opening a project raises one after an earlier
        // import changed the project.
        bench.prompts->alertAnswers.push_back(QStringLiteral("Закрыть без сохранения"));
        bench.prompts->panelAnswers.push_back(folder / c.file);
        bench.find<QAction>(c.action)->trigger();
        // Exactly one start per action, with the wait cursor already set. The override is gone
        // again once trigger returns, so the work held the window for the whole call.
        EXPECT_EQ(atStart, (std::vector<std::optional<Qt::CursorShape>>{Qt::WaitCursor}));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // A failure leaves a notice and a success leaves none.
        EXPECT_EQ(bench.store.notice().isEmpty(), !c.fails) << bench.store.notice().toStdString();
    }
}

// An image is decoded behind the window, which keeps answering: the notice names the file, the
// cancel command is there while it runs and ends it.
TEST(MainWindowTest, AnImageImportRunsBehindTheWindowAndCanBeCancelled)
{
    test::TestWindow bench;
    bench.window.show();
    const laser::test::TemporaryDirectory folder;
    // A small 40 × 30 grey image that decodes quickly.
    laser::test::writeFile(folder / "photo.png",
        laser::test::encodedImage(laser::test::TestImage::filled(40, 30, {90}), ".png"));
    // Half a minute of decoding, were it not cancelled.
    laser::test::writeFile(folder / "scans.jpg", laser::test::progressiveJpeg(12000, 13));
    // Counts starts of work that holds the window; background image imports must leave it at zero.
    int heldWindow = 0;
    QObject::connect(&bench.store, &StudioStore::mainThreadWork, &bench.window, [&heldWindow] { ++heldWindow; });
    QAction* cancel = bench.find<QAction>("cancelImport");
    // The document's importing text is non-empty for as long as an import runs.
    const auto importing = [&bench] { return !bench.store.document().importing.isEmpty(); };

    bench.store.setNotice({});
    bench.prompts->panelAnswers.push_back(folder / "photo.png");
    bench.find<QAction>("importArtwork")->trigger();
    // Right after the trigger, and before decoding ends, the notice names the file and the cancel
    // command is enabled.
    EXPECT_EQ(bench.store.notice(), QStringLiteral("Импорт «photo.png»…"));
    EXPECT_TRUE(cancel->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !importing(); }, 60'000));
    EXPECT_EQ(bench.store.project().layers.size(), 1u);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(bench.store.notice(), QString());

    // The depth map of a raster layer, from the inspector's image action, the same way.
    bench.prompts->panelAnswers.push_back(folder / "photo.png");
    const laser::Uuid id = bench.store.project().layers.front().id;
    // Replacing a layer's depth image goes through the same background path: cancel is enabled
    // while it runs, and the layer has a depth map afterwards.
    bench.store.replaceImage(id, StudioStore::LayerImage::depth);
    EXPECT_TRUE(cancel->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !importing(); }, 60'000));
    EXPECT_TRUE(bench.store.project().layers.front().depth);

    bench.prompts->panelAnswers.push_back(folder / "scans.jpg");
    bench.find<QAction>("importArtwork")->trigger();
    // The large progressive JPEG is still decoding when cancel is triggered.
    EXPECT_TRUE(importing());
    cancel->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !importing(); }, 60'000));
    // The cancelled import adds no layer: the project still holds the one imported photo.
    EXPECT_EQ(bench.store.project().layers.size(), 1u);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(bench.store.notice(), QString());
    EXPECT_EQ(heldWindow, 0);
    // No override cursor is left behind, since no import held the window.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace kestrune
