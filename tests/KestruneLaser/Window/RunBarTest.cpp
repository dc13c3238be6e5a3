#include "TestWindow.hpp"

#include "KestruneLaser/Toolkit/ElidedLabel.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(RunBarTest, AFreshWindowShowsTheStoreLinesAndNoProgress)
{
    test::TestWindow bench;
    bench.window.show();
    EXPECT_EQ(bench.find<ElidedLabel>("status")->text(), QStringLiteral("Готов к подготовке"));
    EXPECT_EQ(bench.find<ElidedLabel>("notice")->text(), QStringLiteral("Проект хранится локально"));
    auto* connection = bench.find<QPushButton>("connection");
    EXPECT_EQ(connection->text(), QStringLiteral("USB · не подключён"));
    EXPECT_EQ(connection->toolTip(), QStringLiteral("Подключение и профиль станка"));
    EXPECT_TRUE(bench.find<QPushButton>("motion")->isVisible());
    EXPECT_FALSE(bench.find<QPushButton>("stop")->isVisible());
    for (const char* name : {"frameRun", "dryRun", "laserRun"}) {
        EXPECT_TRUE(bench.find<QPushButton>(name)->isVisible()) << name;
        EXPECT_FALSE(bench.find<QPushButton>(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(bench.find<QProgressBar>("progress")->isVisible());
    EXPECT_FALSE(bench.find<QLabel>("progressLine")->isVisible());

    // The lines follow the store, cut to one line when they are long.
    bench.store.setNotice(QStringLiteral("Сохранён проект\nс переводом строки"));
    EXPECT_EQ(bench.find<ElidedLabel>("notice")->text(), bench.store.notice());
    EXPECT_EQ(bench.find<ElidedLabel>("notice")->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace kestrune
