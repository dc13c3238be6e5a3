/*
 * Tests that IntegerField and NumberField store into their bindings only text that reads as a
 * whole number or as a number, both when the user types and when assistive technology replaces the
 * text, and that Return or a refresh shows the stored value again.
 */
#include "KestruneLaser/Toolkit/IntegerField.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"

#include "KestruneLaser/Toolkit/Accessibility.hpp"
#include "KestruneLaser/Toolkit/FieldTesting.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// A shown whole-number field over 1000 with keyboard focus, as when the user types into it.
class IntegerFieldEditing : public testing::Test {
protected:
    // ASSERT_NO_FATAL_FAILURE stops the test here if the window never becomes active.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::showWithFocus(field, field.field())); }

    void typeOver(const QString& text)
    {
        field.field()->selectAll();
        QTest::keyClicks(field.field(), text);
    }

    std::int64_t value = 1000;
    // Declared after value, so the bound value exists before the field is built.
    IntegerField field{QStringLiteral("Диапазон PWM ($30)"), {[this] { return value; }, [this](std::int64_t v) { value = v; }}};
};

TEST_F(IntegerFieldEditing, OnlyAWholeNumberTextIsStored)
{
    // Scientific and hexadecimal forms are refused here, and spaces around a signed number are
    // trimmed.
    const struct {
        const char* typed;
        std::int64_t stored;
    } cases[] = {
        {"12,5", 1000}, // not the 12 typed on the way
        {"12.5", 1000},
        {"1e3", 1000},
        {"0x10", 1000},
        {"255", 255},
        {" -7 ", -7},
        {"", 1000},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.typed);
        typeOver(QString::fromLatin1(entry.typed));
        EXPECT_EQ(value, entry.stored);
        // Return shows the stored number again, so refused text snaps back to 1000.
        QTest::keyClick(field.field(), Qt::Key_Return);
        EXPECT_EQ(field.field()->text(), QString::number(entry.stored));
        // Each case starts from 1000 with the field refocused.
        value = 1000;
        field.field()->clearFocus();
        field.field()->setFocus();
    }
}

TEST(IntegerFieldTest, TextSetByAssistiveTechnologyIsStoredLikeTyping)
{
    std::int64_t port = 23;
    IntegerField field(QStringLiteral("TCP-порт"), {[&] { return port; }, [&](std::int64_t v) { port = v; }});
    test::accessibleSetText(field.field(), QStringLiteral("8080"));
    EXPECT_EQ(port, 8080);
    // 80,5 is not whole, so the port keeps 8080.
    test::accessibleSetText(field.field(), QStringLiteral("80,5"));
    EXPECT_EQ(port, 8080);

    field.refresh(); // a refresh from the store never writes back
    port = 9000;
    field.refresh();
    EXPECT_EQ(field.field()->text(), QStringLiteral("9000"));
    EXPECT_EQ(port, 9000);
}

TEST(NumberFieldTest, TextSetByAssistiveTechnologyIsStoredLikeTyping)
{
    double width = 3;
    int writes = 0;
    NumberField field(QStringLiteral("Ширина, мм"), {[&] { return width; }, [&](double v) {
                                                         width = v;
                                                         ++writes;
                                                     }});
    test::accessibleSetText(field.field(), QStringLiteral("12,5"));
    EXPECT_EQ(width, 12.5);
    // Unreadable text writes nothing, so only the first set counts as a write.
    test::accessibleSetText(field.field(), QStringLiteral("abc"));
    EXPECT_EQ(width, 12.5);
    EXPECT_EQ(writes, 1);

    width = 40;
    field.refresh();
    EXPECT_EQ(writes, 1);
}

} // namespace
} // namespace kestrune
