#include "KestruneLaser/Window/DesktopApplication.hpp"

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

} // namespace
} // namespace kestrune
