#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>

class QApplication;

namespace kestrune {

// How the studio presents itself to a Linux desktop. Main thread, before the window exists.
struct DesktopApplication {
    // The name every window and alert is titled with.
    static QString displayName() { return QStringLiteral("Kestrune Laser"); }
    // The installed .desktop entry's name without ".desktop", which is also the icon's name.
    static QString desktopFileName() { return QStringLiteral("kestrune-laser"); }

    // Names the application, gives it its icon, makes the user's locale (studioLocale) the
    // default one and installs Qt's Russian translation.
    static void setUp(QApplication& application);

    // The locale of the window's numbers: the user's, and Russian, the studio's language, when the
    // locale names none (C, POSIX, or no locale set at all), so that "6 000" never reads as
    // "6,000" beside Russian text. Words are Russian whatever the locale.
    static QLocale studioLocale(const QLocale& user);
    // Makes studioLocale(user) the default locale, which every displayed number follows.
    static void useLocale(const QLocale& user);
    // Qt's own texts (file dialogs, standard buttons, edit menus, command-line help) in Russian,
    // the studio's language, from Qt's translations folder, whatever the user's locale; none when
    // the translation is not installed.
    static std::unique_ptr<QTranslator> qtTranslation();
};

} // namespace kestrune
