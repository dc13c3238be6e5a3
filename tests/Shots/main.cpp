#include "ShotScene.hpp"

#include "KestruneLaser/Window/DesktopApplication.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

// Renders every named state of the window at the default and at the minimum window size:
//
//     KestruneShots DIR [NAME…]
//
// writes DIR/NAME-WIDTHxHEIGHT.png for every state (or only the named ones), and
// DIR/NAME-WIDTHxHEIGHT-dialog.png when the state leaves a dialog open.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Named, with its icon and Qt's translation, as the program starts.
    kestrune::DesktopApplication::setUp(application);
    kestrune::Theme::install(); // as the application's main() does
    // The window as a Russian user sees it, whatever the machine's own locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: KestruneShots DIR [NAME...]\n");
        return 2;
    }
    const QDir directory(arguments[1]);
    if (!QDir().mkpath(directory.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(directory.path()));
        return 1;
    }
    const QStringList wanted = arguments.mid(2);

    int failures = 0;
    for (const kestrune::shots::Shot& shot : kestrune::shots::shots()) {
        const QString name = QString::fromUtf8(shot.name);
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        for (const QSize size : {QSize(1320, 800), QSize(1040, 660)}) {
            kestrune::shots::ShotScene scene(size);
            shot.prepare(scene);
            scene.settle();
            const QString base = directory.filePath(
                QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
            if (!scene.window().grab().save(base + QStringLiteral(".png"))) {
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
