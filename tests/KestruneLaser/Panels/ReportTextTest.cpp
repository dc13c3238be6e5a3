/*
 * Expects ReportText::settingValue to write ordinary doubles with at least one decimal digit, very
 * small or large ones in exponent form, and NaN as "nan".
 */
#include "KestruneLaser/Panels/ReportText.hpp"

#include "PanelTesting.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace kestrune;

namespace {

TEST(ReportTextTest, SettingValuesAsTheControllerWouldReadThemBack)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1, "1.0"},
        {0.5, "0.5"},
        {0, "0.0"},
        {-2, "-2.0"},
        {1000000, "1000000.0"},
        {0.001, "0.001"},
        {1e-5, "1e-05"},
        {1e16, "1e+16"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(ReportText::settingValue(entry.value), QString::fromLatin1(entry.text)) << entry.text;
}

} // namespace
