/*
 * Tests that PopUpPicker, a combo box, shortens its closed text with a trailing ellipsis when it
 * is too narrow, while currentText and the accessible value keep the whole entry, and that a
 * placeholder is shortened the same way. The drawing is checked by rendering the picker beside
 * plain QComboBox pickers of the same size, one showing the shortened text and one the whole text.
 */
#include "KestruneLaser/Toolkit/PopUpPicker.hpp"

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Renders the picker onto a white image of its own size, so two pickers of equal size and text can
// be compared pixel for pixel.
QImage picture(QComboBox& picker)
{
    QImage image(picker.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    picker.render(&image);
    return image;
}

// The closed picker shows its entry whole where it fits and ends it in "…" where it does not,
// drawn exactly as a picker showing the shortened text would be, never cut mid-letter.
TEST(PopUpPickerTest, ACurrentEntryThatDoesNotFitEndsInAnEllipsis)
{
    const QString entry = QStringLiteral("Выберите материал");
    PopUpPicker picker;
    picker.addItem(entry);
    picker.resize(400, picker.sizeHint().height());
    EXPECT_EQ(picker.shownText(), entry);

    // About half the entry's width: too narrow for the whole text, but wide enough for more than
    // three characters to remain.
    picker.resize(picker.fontMetrics().horizontalAdvance(entry) / 2 + 40, picker.height());
    const QString shown = picker.shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(entry.startsWith(shown.chopped(1)));
    EXPECT_GT(shown.size(), 3);
    EXPECT_EQ(picker.currentText(), entry);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&picker);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), entry);

    QComboBox shortened;
    shortened.addItem(shown);
    shortened.resize(picker.size());
    QComboBox whole;
    whole.addItem(entry);
    whole.resize(picker.size());
    const QImage drawn = picture(picker);
    EXPECT_EQ(drawn, picture(shortened));
    EXPECT_NE(drawn, picture(whole));
}

TEST(PopUpPickerTest, APlaceholderIsElidedToo)
{
    PopUpPicker picker;
    picker.setPlaceholderText(QStringLiteral("Укажите порт USB-контроллера"));
    picker.addItem(QStringLiteral("ttyUSB0"));
    picker.setCurrentIndex(-1);
    picker.resize(90, picker.sizeHint().height());
    EXPECT_TRUE(picker.shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(picker.placeholderText().startsWith(picker.shownText().chopped(1)));
}

} // namespace
} // namespace kestrune
