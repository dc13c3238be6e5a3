#include "ShotScene.hpp"

#include "KestruneLaser/Window/DesktopApplication.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <optional>
#include <vector>

// Renders every named state of the window at the default and at the minimum size of the studio:
//
//     KestruneShots DIR [NAME…]
//
// writes DIR/NAME-WIDTHxHEIGHT.png for every state (or only the named ones), and
// DIR/NAME-WIDTHxHEIGHT-dialog.png when the state leaves a dialog open. With --desktop first,
//
//     KestruneShots --desktop DIR [NAME…]
//
// each state is shown as the application opens it on the screen, under the window manager and
// panel that run there, and the whole screen is the picture, named after the screen's size.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Named, with its icon and Qt's translation, as the program starts.
    kestrune::DesktopApplication::setUp(application);
    kestrune::Theme::install(); // as the application's main() does
    // The window as a Russian user sees it, whatever the machine's own locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QStringList arguments = QApplication::arguments().mid(1);
    const bool desktop = !arguments.isEmpty() && arguments.front() == QStringLiteral("--desktop");
    if (desktop)
        arguments.removeFirst();
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: KestruneShots [--desktop] DIR [NAME...]\n");
        return 2;
    }
    const QDir directory(arguments[0]);
    if (!QDir().mkpath(directory.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(directory.path()));
        return 1;
    }
    const QStringList wanted = arguments.mid(1);
    QScreen* screen = QGuiApplication::primaryScreen();
    // The panel reserves its edge once the window manager runs: the window is placed in what is left.
    if (desktop)
        kestrune::shots::ShotScene::waitFor([screen] { return screen->availableGeometry() != screen->geometry(); }, 10'000);
    const std::vector<std::optional<QSize>> sizes = desktop
        ? std::vector<std::optional<QSize>>{std::nullopt}
        : std::vector<std::optional<QSize>>{QSize(1320, 800), QSize(1040, 660)};

    int failures = 0;
    for (const kestrune::shots::Shot& shot : kestrune::shots::shots()) {
        const QString name = QString::fromUtf8(shot.name);
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        for (const std::optional<QSize>& size : sizes) {
            kestrune::shots::ShotScene scene(size);
            shot.prepare(scene);
            scene.settle();
            const QSize named = size.value_or(screen->size());
            const QString base = directory.filePath(
                QStringLiteral("%1-%2x%3").arg(name).arg(named.width()).arg(named.height()));
            const QPixmap picture = size ? scene.window().grab() : screen->grabWindow(0);
            if (!picture.save(base + QStringLiteral(".png"))) {
                std::fprintf(stderr, "cannot write %s.png\n", qPrintable(base));
                ++failures;
            }
            if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != &scene.window())
                dialog->grab().save(base + QStringLiteral("-dialog.png"));
            std::printf("%s\n", qPrintable(base));
        }
    }
    return failures == 0 ? 0 : 1;
}
