/*
 * Prepares the running application to present itself before any window exists: setUp registers the
 * compiled-in desktop resources, names the application and its desktop entry, builds a window icon
 * from several bitmap sizes, makes studioLocale the default locale and installs Qt's Russian
 * translation when it loads. The locale helpers can also be called alone, and qtTranslation
 * returns ownership so that setUp decides who keeps the translator.
 */
#include "KestruneLaser/Window/DesktopApplication.hpp"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>

// Resources of a static library are registered by hand, outside any namespace.
static void registerDesktopResources()
{
    Q_INIT_RESOURCE(Desktop);
}

namespace kestrune {

void DesktopApplication::setUp(QApplication& application)
{
    registerDesktopResources();
    QApplication::setApplicationDisplayName(displayName());
    QApplication::setDesktopFileName(desktopFileName());
    QIcon icon;
    // Each size is its own file, so Qt can pick the bitmap nearest to what a title bar or taskbar
    // asks for.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/desktop/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    useLocale(QLocale::system());
    if (std::unique_ptr<QTranslator> translation = qtTranslation()) {
        QApplication::installTranslator(translation.get());
        // The translator must outlive this call: once installed it is handed to the application as
        // a child; a null result skips installation.
        translation.release()->setParent(&application);
    }
}

QLocale DesktopApplication::studioLocale(const QLocale& user)
{
    if (user.language() == QLocale::C || user.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::Russian, QLocale::Russia);
    return user;
}

void DesktopApplication::useLocale(const QLocale& user)
{
    QLocale::setDefault(studioLocale(user));
}

std::unique_ptr<QTranslator> DesktopApplication::qtTranslation()
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

} // namespace kestrune
