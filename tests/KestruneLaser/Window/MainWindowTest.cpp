#include "TestWindow.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

QAction* action(const MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

TEST(MainWindowTest, OpensAtItsSizeWithTheDocumentAndMachineMenus)
{
    StudioStore store;
    MainWindow window(store, false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrune Laser"));
    EXPECT_EQ(window.size(), QSize(1320, 800));
    EXPECT_EQ(window.minimumSize(), QSize(1040, 660));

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
    };
    const QList<QAction*> fileItems = menus[0]->menu()->actions();
    ASSERT_EQ(fileItems.size(), 4);
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(expected[index].name);
        QAction* item = action(window, expected[index].name);
        ASSERT_NE(item, nullptr);
        if (index < 4) {
            EXPECT_EQ(fileItems[index], item);
        }
        EXPECT_EQ(item->text(), expected[index].title);
        EXPECT_EQ(item->shortcut(), expected[index].shortcut);
        // Idle: the document commands work, the stop command does not.
        EXPECT_EQ(item->isEnabled(), index < 4);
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

} // namespace
} // namespace kestrune
