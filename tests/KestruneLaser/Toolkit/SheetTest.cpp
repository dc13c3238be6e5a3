#include "KestruneLaser/Toolkit/Sheet.hpp"

#include "KestruneLaser/Toolkit/ScreenTesting.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

// A sheet of a field, a block of `height` points and a field under it, above two buttons.
struct TallSheet {
    explicit TallSheet(int height)
    {
        auto* top = new QLineEdit(&sheet);
        top->setObjectName(QStringLiteral("top"));
        sheet.content()->addWidget(top);
        block = new QWidget(&sheet);
        block->setFixedSize(480, height);
        sheet.content()->addWidget(block);
        bottom = new QLineEdit(&sheet);
        bottom->setObjectName(QStringLiteral("bottom"));
        sheet.content()->addWidget(bottom);
        for (const char* name : {"cancel", "accept"}) {
            auto* button = new QPushButton(QString::fromLatin1(name), &sheet);
            button->setObjectName(QString::fromLatin1(name));
            sheet.buttonRow()->addWidget(button);
        }
    }

    QScrollArea* area() const { return sheet.findChild<QScrollArea*>(QStringLiteral("sheetContent")); }
    bool scrolls() const { return area()->verticalScrollBar()->maximum() > 0; }

    Sheet sheet{20, 12};
    QWidget* block = nullptr;
    QLineEdit* bottom = nullptr;
};

// Where its screen has room, a sheet is as large as its content asks; where the free area is
// lower, the sheet is as high as the area, its content scrolls (never sideways) and the buttons
// are whole. It follows its content as it grows and shrinks, within the area.
TEST(SheetTest, ASheetFitsItsScreenScrollingItsContentWithTheButtonsWhole)
{
    const struct {
        const char* screen;
        bool scrolls;
    } cases[] = {{"desktop", false}, {"1024x768", true}, {"1024x570", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        TallSheet tall(700);
        ASSERT_NO_FATAL_FAILURE(test::showOn(tall.sheet, c.screen));
        test::expectInsideItsScreen(tall.sheet);
        EXPECT_EQ(tall.scrolls(), c.scrolls);
        EXPECT_EQ(tall.area()->horizontalScrollBar()->maximum(), 0);
        if (!c.scrolls) {
            EXPECT_EQ(tall.area()->viewport()->size(), tall.area()->widget()->size());
        }
        for (const char* button : {"cancel", "accept"})
            test::expectWhole(tall.sheet, tall.sheet.findChild<QPushButton*>(QString::fromLatin1(button)));

        // The content grows past the screen's height, then shrinks to little.
        tall.block->setFixedHeight(1400);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tall.scrolls(); }, 10'000));
        test::expectInsideItsScreen(tall.sheet);
        tall.block->setFixedHeight(100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tall.sheet.height() < 300; }, 10'000)) << tall.sheet.height();
        EXPECT_FALSE(tall.scrolls());
        test::expectWhole(tall.sheet, tall.sheet.findChild<QPushButton*>(QStringLiteral("accept")));
    }
}

// The keyboard reaches a field below the fold, and it scrolls into view.
TEST(SheetTest, AFieldTheKeyboardReachesScrollsIntoView)
{
    TallSheet tall(900);
    ASSERT_NO_FATAL_FAILURE(test::showOn(tall.sheet, "1024x570"));
    ASSERT_TRUE(tall.scrolls());
    QApplication::setActiveWindow(&tall.sheet);
    tall.sheet.findChild<QLineEdit*>(QStringLiteral("top"))->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tall.sheet));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tall.bottom);
    const QRect shown = tall.area()->viewport()->rect();
    const QRect field(tall.bottom->mapTo(tall.area()->viewport(), QPoint(0, 0)), tall.bottom->size());
    EXPECT_TRUE(shown.contains(field)) << field.y() << " in a view " << shown.height() << " high";
}

} // namespace
} // namespace kestrune
