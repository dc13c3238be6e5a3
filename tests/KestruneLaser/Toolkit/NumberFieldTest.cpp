/*
 * Tests NumberField's parsing, formatting and editing, and the optional bindings built on Binding.
 * parse takes a comma or a point as the decimal sign in any locale, trims space characters but not
 * line breaks, and refuses grouping, units, infinities, NaN and values beyond a double. format
 * uses the locale's decimal sign, at most three decimals and no grouping. While editing, each
 * readable text is written at once, Return shows the stored value in the locale's form, and a
 * refresh while focused waits until focus leaves. optionalNumber turns zero, negatives and NaN
 * into none and shows none as 0; optionalText turns only the empty string into none.
 */
#include "KestruneLaser/Toolkit/NumberField.hpp"

#include "KestruneLaser/Support/LocaleScope.hpp"
#include "KestruneLaser/Toolkit/FieldTesting.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace kestrune {
namespace {

using test::english;
using test::LocaleScope;
using test::russian;

TEST(NumberFieldTest, ParsesCommaOrPointAndRefusesTheRest)
{
    struct Case {
        QString text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12,5", 12.5},
        {"12.5", 12.5},
        {" 7 ", 7},
        {QStringLiteral("\u00A07\t"), 7}, // non-breaking space and tab are trimmed
        {QStringLiteral("\u20037"), 7}, // so is any other space character
        {"-4", -4},
        {"+3", 3},
        {"1e3", 1000},
        {"0x1p3", 8},
        {"15", 15},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"1 000", std::nullopt},
        {"1,000.5", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"\n5", std::nullopt}, // line breaks are not trimmed
        {"5\n", std::nullopt},
        {QString("5") + QChar(0) + "1", std::nullopt},
        {"12,5мм", std::nullopt},
    };
    // Both locales must give the same results, since parsing does not depend on the locale.
    for (const QLocale& locale : {russian, english}) {
        const LocaleScope scope(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(NumberField::parse(c.text), c.value);
        }
    }
}

TEST(NumberFieldTest, FormatsWithTheLocaleAtMostThreeDecimalsNoGrouping)
{
    struct Case {
        double value;
        const char* russianText;
        const char* englishText;
    };
    const Case cases[] = {
        {2.0, "2", "2"},
        {0.1, "0,1", "0.1"},
        {0.25, "0,25", "0.25"},
        {1.23456, "1,235", "1.235"},
        {12.5, "12,5", "12.5"},
        {-4, "-4", "-4"},
        {-0.75, "-0,75", "-0.75"},
        {4250.5, "4250,5", "4250.5"},
        {1234567, "1234567", "1234567"},
        {0, "0", "0"},
        {-0.0001, "0", "0"},
        {100, "100", "100"},
    };
    // -0.0001 rounds to zero and shows no sign, and 1234567 shows no grouping in either locale.
    for (const Case& c : cases) {
        {
            const LocaleScope scope(russian);
            EXPECT_EQ(NumberField::format(c.value), QString::fromUtf8(c.russianText)) << c.value;
        }
        {
            const LocaleScope scope(english);
            EXPECT_EQ(NumberField::format(c.value), QString::fromUtf8(c.englishText)) << c.value;
        }
    }
}

// A shown field with keyboard focus, bound to a plain double.
class NumberFieldEditing : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::showWithFocus(field, field.field())); }

    void leaveField()
    {
        field.field()->clearFocus();
        // Processing events lets the field handle losing focus before the test checks its text.
        QApplication::processEvents();
    }

    double value = 3;
    int writes = 0;
    // Declared after value and writes, so both exist when the field reads its binding.
    NumberField field{QStringLiteral("Толщина, мм"), Binding<double>{[this] { return value; }, [this](double v) {
                                                                        value = v;
                                                                        ++writes;
                                                                    }}};
};

TEST_F(NumberFieldEditing, WritesEachReadableEditAndSnapsBackOnReturn)
{
    const LocaleScope scope(russian);
    field.refresh();
    EXPECT_EQ(field.field()->text(), "3");
    EXPECT_EQ(field.field()->accessibleName(), "Толщина, мм");

    field.field()->selectAll();
    QTest::keyClick(field.field(), Qt::Key_Backspace);
    EXPECT_EQ(writes, 0); // the empty text writes nothing
    QTest::keyClick(field.field(), Qt::Key_1);
    EXPECT_EQ(value, 1);
    QTest::keyClick(field.field(), Qt::Key_5);
    EXPECT_EQ(value, 15);
    // A point is accepted under the Russian locale; the text stays as typed until Return rewrites
    // it as 15,5.
    QTest::keyClicks(field.field(), ".50");
    EXPECT_EQ(value, 15.5);
    EXPECT_EQ(field.field()->text(), "15.50"); // the typed text stays while typing
    QTest::keyClick(field.field(), Qt::Key_Return);
    EXPECT_EQ(field.field()->text(), "15,5");

    field.field()->selectAll();
    // Unreadable text writes nothing, and Return brings back the stored 15,5.
    QTest::keyClicks(field.field(), "abc");
    EXPECT_EQ(value, 15.5);
    QTest::keyClick(field.field(), Qt::Key_Return);
    EXPECT_EQ(field.field()->text(), "15,5");

    field.field()->selectAll();
    QTest::keyClicks(field.field(), "-4");
    EXPECT_EQ(value, -4); // never clamped
}

TEST_F(NumberFieldEditing, OutsideChangesWaitUntilTheUserLeavesTheField)
{
    const LocaleScope scope(english);
    field.field()->selectAll();
    // A comma is read under the English locale too.
    QTest::keyClicks(field.field(), "12,50");
    EXPECT_EQ(value, 12.5);
    value = 99;
    // The field has focus, so the refresh does not replace the typed text.
    field.refresh();
    EXPECT_EQ(field.field()->text(), "12,50");
    leaveField();
    EXPECT_EQ(field.field()->text(), "99");

    value = 0.125;
    field.refresh(); // not focused: shown at once
    EXPECT_EQ(field.field()->text(), "0.125");
}

TEST_F(NumberFieldEditing, OptionalNumberClearsOnZeroOrNegative)
{
    const LocaleScope scope(russian);
    std::optional<double> thickness;
    NumberField optional(QStringLiteral("Толщина, мм"),
        optionalNumber({[&] { return thickness; }, [&](std::optional<double> v) { thickness = v; }}));
    // Shown and focused without waiting for the window to become active, as only values and text
    // are checked here.
    optional.show();
    QApplication::setActiveWindow(&optional);
    optional.field()->setFocus();
    // No thickness shows as 0.
    EXPECT_EQ(optional.field()->text(), "0");

    optional.field()->selectAll();
    QTest::keyClicks(optional.field(), "3,5");
    EXPECT_EQ(thickness, 3.5);
    optional.field()->selectAll();
    QTest::keyClicks(optional.field(), "-1");
    EXPECT_EQ(thickness, std::nullopt);
    QTest::keyClick(optional.field(), Qt::Key_Return);
    EXPECT_EQ(optional.field()->text(), "0");
    optional.field()->selectAll();
    // Typing 2 stores 2, and the 0 typed over it then clears it, as zero counts as none.
    QTest::keyClicks(optional.field(), "2");
    optional.field()->selectAll();
    QTest::keyClicks(optional.field(), "0");
    EXPECT_EQ(thickness, std::nullopt);
}

TEST(OptionalBindingTest, OptionalTextStoresAbsentOnlyForTheEmptyText)
{
    std::optional<std::string> stored = "Ortur";
    const Binding<std::string> text
        = optionalText<std::string>({[&] { return stored; }, [&](std::optional<std::string> v) { stored = v; }});
    EXPECT_EQ(text.get(), "Ortur");
    // A single space is not empty and is stored as it is.
    text.set(" ");
    EXPECT_EQ(stored, std::optional<std::string>(" "));
    text.set("");
    EXPECT_EQ(stored, std::nullopt);
    EXPECT_EQ(text.get(), "");

    std::optional<double> number = 2;
    const Binding<double> adapted = optionalNumber({[&] { return number; }, [&](std::optional<double> v) { number = v; }});
    EXPECT_EQ(adapted.get(), 2);
    // NaN clears the value, and an absent value reads back as 0.
    adapted.set(std::nan(""));
    EXPECT_EQ(number, std::nullopt);
    EXPECT_EQ(adapted.get(), 0);
    adapted.set(0.5);
    EXPECT_EQ(number, 0.5);
    adapted.set(0);
    EXPECT_EQ(number, std::nullopt);
}

} // namespace
} // namespace kestrune
