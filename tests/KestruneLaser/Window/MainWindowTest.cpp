#include "TestWindow.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Model/Project.hpp"
#include "Support/ImageFiles.hpp"
#include "Support/TestData.hpp"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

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
    EXPECT_EQ(window.studio().size(), QSize(1320, 800));
    EXPECT_EQ(window.studio().mapTo(&window, QPoint(0, 0)).y(), window.menuBar()->geometry().bottom() + 1);
    const QRect area = window.screen()->availableGeometry();
    EXPECT_EQ(window.frameGeometry().topLeft(), MainWindow::placed(window.size(), area).topLeft());

    window.resize(400, 300);
    EXPECT_EQ(window.studio().size(), QSize(1040, 660));
}

TEST(MainWindowTest, OpensInTheMiddleOfTheScreenOrAtItsCornerWhenTooLarge)
{
    const struct {
        QRect area;
        QSize size;
        QRect placed;
    } cases[] = {
        {{0, 0, 1920, 1080}, {1320, 819}, {300, 131, 1320, 819}},
        {{1920, 32, 2560, 1408}, {1320, 819}, {1920 + 620, 32 + 295, 1320, 819}},
        {{0, 27, 1366, 741}, {1320, 819}, {23, 27, 1320, 819}},
        {{100, 0, 800, 800}, {1320, 819}, {100, 0, 1320, 819}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::placed(c.size, c.area), c.placed) << c.area.width() << "x" << c.area.height();
}

TEST(MainWindowTest, HasTheDocumentAndMachineMenus)
{
    StudioStore store;
    MainWindow window(store, false);

    const QList<QAction*> menus = window.menuBar()->actions();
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
        {"stopRun", QStringLiteral("Остановить обработку"), QKeySequence(QStringLiteral("Ctrl+."))},
        {"quit", QStringLiteral("Выход"), QKeySequence(QStringLiteral("Ctrl+Q"))},
    };
    const QList<QAction*> fileItems = menus[0]->menu()->actions();
    ASSERT_EQ(fileItems.size(), 6);
    EXPECT_TRUE(fileItems[4]->isSeparator());
    EXPECT_EQ(fileItems[5], action(window, "quit"));
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(expected[index].name);
        QAction* item = action(window, expected[index].name);
        ASSERT_NE(item, nullptr);
        if (index < 4) {
            EXPECT_EQ(fileItems[index], item);
        }
        EXPECT_EQ(item->text(), expected[index].title);
        EXPECT_EQ(item->shortcut(), expected[index].shortcut);
        // Idle: the document commands and quitting work, the stop command does not.
        EXPECT_EQ(item->isEnabled(), index != 4);
    }
}

TEST(MainWindowTest, ClosesWithoutQuestionWhenNothingIsUnsaved)
{
    StudioStore store;
    MainWindow window(store, false);
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(store.notice(), QStringLiteral("Проект хранится локально"));
}

TEST(MainWindowTest, UnsavedChangesAreAskedAboutBeforeClosing)
{
    test::TestWindow bench;
    bench.window.show();
    bench.store.add(laser::Layer::rectangle());
    const laser::Project edited = bench.store.project();

    bench.prompts->alertAnswers.push_back(QStringLiteral("Продолжить редактирование"));
    EXPECT_FALSE(bench.window.close());
    EXPECT_TRUE(bench.window.isVisible());
    EXPECT_EQ(bench.store.project(), edited);
    ASSERT_EQ(bench.prompts->alerts.size(), 1u);
    EXPECT_EQ(bench.prompts->alerts[0].buttons.front(), QStringLiteral("Продолжить редактирование"));

    // Saving from the alert and then closing: no further question.
    QTemporaryDir folder;
    bench.prompts->alertAnswers.push_back(QStringLiteral("Сохранить"));
    bench.prompts->panelAnswers.push_back(std::filesystem::path(folder.filePath(QStringLiteral("a.kslaser")).toStdString()));
    EXPECT_TRUE(bench.window.close());
    EXPECT_EQ(bench.prompts->alerts.size(), 2u);
}

TEST(MainWindowTest, QuitAsksAboutUnsavedChangesLikeClosing)
{
    test::TestWindow bench;
    bench.window.show();
    bench.store.add(laser::Layer::rectangle());
    const laser::Project edited = bench.store.project();
    QAction* quit = bench.find<QAction>("quit");

    bench.prompts->alertAnswers.push_back(QStringLiteral("Продолжить редактирование"));
    quit->trigger();
    EXPECT_TRUE(bench.window.isVisible());
    EXPECT_EQ(bench.store.project(), edited);
    ASSERT_EQ(bench.prompts->alerts.size(), 1u);

    bench.prompts->alertAnswers.push_back(QStringLiteral("Закрыть без сохранения"));
    quit->trigger();
    EXPECT_FALSE(bench.window.isVisible());
    EXPECT_EQ(bench.prompts->alerts.size(), 2u);
}

TEST(MainWindowTest, ClosesWithoutQuestionRightAfterSaving)
{
    test::TestWindow bench;
    bench.window.show();
    bench.store.add(laser::Layer::ellipse());
    QTemporaryDir folder;
    bench.prompts->panelAnswers.push_back(std::filesystem::path(folder.filePath(QStringLiteral("b.kslaser")).toStdString()));
    bench.find<QAction>("saveProject")->trigger();
    EXPECT_FALSE(bench.store.hasUnsavedChanges());
    EXPECT_TRUE(bench.window.close());
    EXPECT_TRUE(bench.prompts->alerts.empty());
}

TEST(MainWindowTest, ImportsAndOpensShowTheWaitCursorWhileTheyHoldTheWindow)
{
    test::TestWindow bench;
    bench.window.show();
    const laser::test::TemporaryDirectory folder;
    laser::test::writeFile(folder / "photo.png",
        laser::test::encodedImage(laser::test::TestImage::filled(40, 30, {90}), ".png"));
    laser::test::writeFile(folder / "notes.png", "Это не картинка.");
    laser::test::writeFile(folder / "broken.kslaser", "{");
    laser::Project project;
    project.layers.push_back(laser::Layer::ellipse());
    project.save(folder / "project.kslaser");

    // The cursor as the work starts, seen after the window has reacted to the start.
    std::vector<std::optional<Qt::CursorShape>> atStart;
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
        {"import", "importArtwork", "photo.png", false},
        {"failed import", "importArtwork", "notes.png", true},
        {"open", "openProject", "project.kslaser", false},
        {"failed open", "openProject", "broken.kslaser", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atStart.clear();
        bench.store.setNotice({});
        bench.prompts->alertAnswers.push_back(QStringLiteral("Закрыть без сохранения"));
        bench.prompts->panelAnswers.push_back(folder / c.file);
        bench.find<QAction>(c.action)->trigger();
        EXPECT_EQ(atStart, (std::vector<std::optional<Qt::CursorShape>>{Qt::WaitCursor}));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(bench.store.notice().isEmpty(), !c.fails) << bench.store.notice().toStdString();
    }

    // The depth map of a raster layer, from the inspector's image action.
    atStart.clear();
    bench.prompts->panelAnswers.push_back(folder / "photo.png");
    const laser::Uuid id = bench.store.project().layers.front().id;
    bench.store.replaceImage(id, StudioStore::LayerImage::depth);
    EXPECT_EQ(atStart, (std::vector<std::optional<Qt::CursorShape>>{Qt::WaitCursor}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace kestrune
