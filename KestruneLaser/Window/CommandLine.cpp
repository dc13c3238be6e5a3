#include "KestruneLaser/Window/CommandLine.hpp"

#include "KestruneLaser/Window/WidgetPrompts.hpp"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace kestrune {

namespace {

constexpr int refused = 2; // the exit status of a command line the program does not accept

// The options QGuiApplication and QApplication take out of the command line, X11's included,
// without their leading "-" or "--" and their "=value".
const QStringList qtOptions{
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("reverse"), QStringLiteral("session"),
    QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("title"), QStringLiteral("icon"),
    QStringLiteral("name"), QStringLiteral("visual"), QStringLiteral("nograb"), QStringLiteral("dograb"),
    QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("widgetcount"),
    QStringLiteral("qmljsdebugger"), QStringLiteral("testability"), QStringLiteral("dialogs"),
    QStringLiteral("fontengine"),
};

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const QString& version)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestrune Laser — студия для лазерных граверов с контроллером GRBL 1.1."));
    // Qt's addHelpOption() would offer --help-all too, whose list of Qt's own options only
    // QCommandLineParser::process() prints, and only once the window system has started: the
    // program offers -h and --help alone, described in Qt's words.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("QCommandLineParser", "Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("проект"), QStringLiteral("Файл проекта (.kslaser), который открыть."), QStringLiteral("[проект]"));

    CommandLine line;
    if (!parser.parse(arguments)) {
        line.exitCode = refused;
        line.message = parser.errorText();
        return line;
    }
    if (parser.isSet(help)) {
        line.exitCode = 0;
        line.message = parser.helpText();
        return line;
    }
    if (parser.isSet(versionOption)) {
        line.exitCode = 0;
        line.message = QStringLiteral("Kestrune Laser ") + version;
        return line;
    }
    const QStringList paths = parser.positionalArguments();
    if (paths.size() > 1) {
        line.exitCode = refused;
        line.message = QStringLiteral("Можно открыть только один проект за раз, а указано файлов: %1. "
                                      "Запустите студию с одним файлом проекта.")
                           .arg(paths.size());
        return line;
    }
    if (!paths.isEmpty() && !paths.front().isEmpty())
        line.project = WidgetPrompts::pathOf(paths.front());
    return line;
}

bool CommandLine::namesQtOption(const QStringList& arguments)
{
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        if (qtOptions.contains(name))
            return true;
    }
    return false;
}

} // namespace kestrune
