#include "TestWindow.hpp"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

using test::TestWindow;

QStringList titles(const QMenu* menu)
{
    QStringList result;
    for (const QAction* action : menu->actions())
        result << action->text();
    return result;
}

QAction* item(QPushButton* button, const QString& title)
{
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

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
    bench.find<QPushButton>("rectangle")->click();
    bench.find<QPushButton>("ellipse")->click();
    item(bench.find<QPushButton>("shapes"), QStringLiteral("Звезда"))->trigger();
    item(bench.find<QPushButton>("shapes"), QStringLiteral("Картуш"))->trigger();
    const auto& layers = bench.store.project().layers;
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].name, "Прямоугольник");
    EXPECT_EQ(layers[1].name, "Эллипс");
    EXPECT_EQ(layers[2], [&] {
        laser::Layer star = laser::DesignShape(laser::DesignShape::star).layer();
        star.id = layers[2].id;
        return star;
    }());
    EXPECT_EQ(bench.store.selectedIndex(), 3u);
}

TEST(ToolbarTest, ExportNeedsAPlanWithMoves)
{
    TestWindow bench;
    QAction* exportItem = bench.find<QAction>("exportGCode");
    EXPECT_FALSE(exportItem->isEnabled());
    bench.window.show();
    ASSERT_NO_FATAL_FAILURE(bench.open(test::rectangleProject()));
    EXPECT_TRUE(exportItem->isEnabled());
    bench.store.updateLayer(bench.store.project().layers[0].id, [](laser::Layer& layer) { layer.enabled = false; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.store.compiled() == PlanInput::of(bench.store.project()); }, 10'000));
    EXPECT_FALSE(exportItem->isEnabled());
}

TEST(ToolbarTest, NewProjectAsksAboutUnsavedChanges)
{
    TestWindow bench;
    bench.find<QPushButton>("rectangle")->click();
    QAction* newProject = item(bench.find<QPushButton>("file"), QStringLiteral("Новый проект"));
    bench.prompts->alertAnswers.push_back(QStringLiteral("Продолжить редактирование"));
    newProject->trigger();
    EXPECT_EQ(bench.store.project().layers.size(), 1u);
    bench.prompts->alertAnswers.push_back(QStringLiteral("Закрыть без сохранения"));
    newProject->trigger();
    EXPECT_TRUE(bench.store.project().layers.empty());
    EXPECT_EQ(bench.prompts->alerts.size(), 2u);
}

} // namespace
} // namespace kestrune
