/*
 * Checks PreviewDuration::text against a table of seconds. Anything under one second, including
 * negatives, negative infinity and NaN, reads "< 1 с". Other values round up to whole seconds, so
 * 59.5 becomes "1 мин 0 с", and past 3599 s the text switches to hours and minutes without digit
 * grouping.
 */
#include "KestruneLaser/Toolkit/PreviewDuration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrune {
namespace {

TEST(PreviewDurationTest, Texts)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "≈ < 1 с"},
        {0.999, "≈ < 1 с"},
        {-5, "≈ < 1 с"},
        {-std::numeric_limits<double>::infinity(), "≈ < 1 с"},
        {1, "≈ 1 с"},
        {1.2, "≈ 2 с"},
        {59, "≈ 59 с"},
        {59.5, "≈ 1 мин 0 с"},
        {61, "≈ 1 мин 1 с"},
        {3599, "≈ 59 мин 59 с"},
        {3599.1, "≈ 1 ч 0 мин"},
        {3661, "≈ 1 ч 1 мин"},
        {90000, "≈ 25 ч 0 мин"},
        {1234567, "≈ 342 ч 56 мин"}, // no grouping
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewDuration::text(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(PreviewDurationTest, OutOfRangeValuesGiveSomeText)
{
    EXPECT_EQ(PreviewDuration::text(std::nan("")), QString::fromUtf8("≈ < 1 с"));
    const QString infinite = PreviewDuration::text(std::numeric_limits<double>::infinity());
    // Positive infinity gives the same text as 1e30, a fixed hour count, instead of overflowing.
    EXPECT_EQ(infinite, PreviewDuration::text(1e30));
    EXPECT_EQ(infinite, QString::fromUtf8("≈ 2562047788015215 ч 30 мин"));
    EXPECT_FALSE(PreviewDuration::text(9223372036854775807.0).isEmpty());
}

} // namespace
} // namespace kestrune
