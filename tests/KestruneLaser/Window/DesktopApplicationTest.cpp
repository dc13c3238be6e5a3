#include "KestruneLaser/Window/DesktopApplication.hpp"

#include "KestruneLaser/Support/LocaleScope.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Qt's own texts follow the user's language, and are Russian, the studio's, where the locale
// names none.
TEST(DesktopApplicationTest, QtTextsFollowTheUsersLanguageAndRussianWithoutOne)
{
    const struct {
        QLocale user;
        const char* cancel;
        const char* open;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "Отмена", "Открыть"},
        {QLocale::c(), "Отмена", "Открыть"},
        {QLocale(QLocale::German, QLocale::Germany), "Abbrechen", "Öffnen"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Cancel", "Open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.name().toStdString());
        const std::unique_ptr<QTranslator> translation = DesktopApplication::qtTranslation(c.user);
        ASSERT_TRUE(translation) << "Qt's translations are not installed";
        auto translated = [&](const char* context, const char* text) {
            const QString found = translation->translate(context, text);
            return found.isEmpty() ? QString::fromUtf8(text) : found;
        };
        EXPECT_EQ(translated("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
        EXPECT_EQ(translated("QFileDialog", "Open"), QString::fromUtf8(c.open));
    }
}

// What the default locale, and with it every number of the window, becomes for the locale the
// environment names (LANG or LC_ALL; Qt reads the name as QLocale(name) does): a locale that names
// no language writes numbers the Russian way, like the Russian texts around them.
TEST(DesktopApplicationTest, NumbersAreWrittenInTheUsersLocaleAndTheRussianWayWithoutOne)
{
    const struct {
        const char* environment;
        const char* locale;
        const char* number;
    } cases[] = {
        {"ru_RU.UTF-8", "ru_RU", "6\u00a0000,5"},
        {"C.UTF-8", "ru_RU", "6\u00a0000,5"},
        {"C", "ru_RU", "6\u00a0000,5"},
        {"POSIX", "ru_RU", "6\u00a0000,5"},
        {"", "ru_RU", "6\u00a0000,5"}, // no locale set
        {"en_US.UTF-8", "en_US", "6,000.5"},
        {"de_DE.UTF-8", "de_DE", "6.000,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const test::LocaleScope restored(test::english);
        DesktopApplication::useLocale(QLocale(QString::fromLatin1(c.environment)));
        EXPECT_EQ(QLocale().name(), QString::fromLatin1(c.locale));
        EXPECT_EQ(QLocale().toString(6000.5), QString::fromUtf8(c.number));
    }
}

} // namespace
} // namespace kestrune
