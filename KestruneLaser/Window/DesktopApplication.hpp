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

    // Names the application, gives it its icon and installs Qt's translation for the user's locale.
    static void setUp(QApplication& application);

    // The language of Qt's own texts (file dialogs, standard buttons): the user's, and Russian,
    // the studio's language, when the locale names none (C, POSIX).
    static QLocale qtTextLocale(const QLocale& user);
    // Qt's base translation for that language from Qt's translations folder; none when it is not
    // installed.
    static std::unique_ptr<QTranslator> qtTranslation(const QLocale& user);
};

} // namespace kestrune
