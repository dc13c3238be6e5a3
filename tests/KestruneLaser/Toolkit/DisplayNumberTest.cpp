/*
 * Checks DisplayNumber's text for numbers and shares under a Russian and an English locale set by
 * LocaleScope. decimal keeps at most three decimals (1.23456 gives 1.235), drops the sign of a
 * value rounded to zero, and groups thousands with the locale's separator unless told not to;
 * whole shows 8080 ungrouped. percent multiplies a share by 100 and rounds to a whole percent,
 * 0.374 giving 37, with the space each locale puts before the sign, and shows a NaN as 0.
 */
#include "KestruneLaser/Toolkit/DisplayNumber.hpp"

#include "KestruneLaser/Panels/PanelTesting.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrune;
using namespace kestrune::test;

namespace {

TEST(DisplayNumberTest, DecimalsInEachLocale)
{
    const struct {
        double value;
        QString russian;
        QString english;
    } cases[] = {
        {300, QStringLiteral("300"), QStringLiteral("300")},
        {12.5, QStringLiteral("12,5"), QStringLiteral("12.5")},
        {1.23456, QStringLiteral("1,235"), QStringLiteral("1.235")},
        {-0.0001, QStringLiteral("0"), QStringLiteral("0")}, // rounds to zero without a sign
        {-87.5, QStringLiteral("-87,5"), QStringLiteral("-87.5")},
        {1500, QStringLiteral("1\u00A0500"), QStringLiteral("1,500")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.value);
        {
            // Its own block ends this scope before the English one below is made.
            const LocaleScope locale(russian);
            EXPECT_EQ(DisplayNumber::decimal(entry.value), entry.russian);
        }
        const LocaleScope locale(english);
        EXPECT_EQ(DisplayNumber::decimal(entry.value), entry.english);
    }
    const LocaleScope locale(russian);
    EXPECT_EQ(DisplayNumber::whole(8080), QStringLiteral("8080"));
    EXPECT_EQ(DisplayNumber::decimal(1500, DisplayNumber::Grouping::none), QStringLiteral("1500"));
}

TEST(DisplayNumberTest, PercentagesAsEachLanguageWritesThem)
{
    const struct {
        QLocale locale;
        double share;
        QString text;
    } cases[] = {
        {russian, 0.374, QStringLiteral("37\u00A0%")},
        {russian, -0.001, QStringLiteral("0\u00A0%")},
        {english, 0.5, QStringLiteral("50%")},
        {english, 1, QStringLiteral("100%")},
        {QLocale(QLocale::Ukrainian, QLocale::Ukraine), 0.374, QStringLiteral("37%")},
        {QLocale(QLocale::German, QLocale::Germany), 0.374, QStringLiteral("37\u00A0%")},
        {english, std::nan(""), QStringLiteral("0%")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.locale.name().toStdString());
        const LocaleScope locale(entry.locale);
        EXPECT_EQ(DisplayNumber::percent(entry.share), entry.text);
    }
}

} // namespace
