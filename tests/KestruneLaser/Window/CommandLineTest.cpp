/*
 * Checks the parser that reads the command line before any window exists. CommandLine::parse turns
 * the program name plus its arguments into an optional project path, an optional exit code and a
 * message. CommandLine::namesQtOption says whether the same list holds an option that only
 * QApplication takes out. Both tests are tables of inputs and expected fields, and SCOPED_TRACE
 * names the row that fails.
 */
#include "KestruneLaser/Window/CommandLine.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Rows that open a file or nothing leave exitCode empty and the message blank. Two files,
// --version and --help-all each set an exit code with a message: 2 for a refusal and 0 for the
// version.
TEST(CommandLineTest, TakesOneProjectAndRefusesASecond)
{
    const QString version = QStringLiteral("1.2.3");
    const struct {
        QStringList arguments;
        std::optional<std::string> project;
        std::optional<int> exitCode;
        QString message;
    } cases[] = {
        {{}, std::nullopt, std::nullopt, {}},
        {{QStringLiteral("a.kslaser")}, "a.kslaser", std::nullopt, {}},
        {{QStringLiteral("/home/мастер/Заказ №1.kslaser")}, "/home/мастер/Заказ №1.kslaser", std::nullopt, {}},
        // What follows "--" is a file name, even when it looks like an option.
        {{QStringLiteral("--"), QStringLiteral("-v.kslaser")}, "-v.kslaser", std::nullopt, {}},
        {{QStringLiteral("a.kslaser"), QStringLiteral("b.kslaser")}, std::nullopt, 2,
            QStringLiteral("Можно открыть только один проект за раз, а указано файлов: 2. "
                           "Запустите студию с одним файлом проекта.")},
        {{QStringLiteral("--version")}, std::nullopt, 0, QStringLiteral("Kestrune Laser 1.2.3")},
        // Qt's --help-all is not offered: its list of Qt's options needs the window system.
        {{QStringLiteral("--help-all")}, std::nullopt, 2, QStringLiteral("Unknown option 'help-all'.")},
    };
    for (const auto& c : cases) {
        // The joined arguments label a failing row; the row with no arguments gives an empty
        // label.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The program name goes first, as in argv, so parse reads the arguments from index one on.
        const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("KestruneLaser")} + c.arguments, version);
        // The expected project is kept as text and turned into a std::filesystem::path. The
        // comparison is then path against path, including the row with Cyrillic letters and
        // spaces.
        EXPECT_EQ(line.project, c.project ? std::optional(std::filesystem::path(*c.project)) : std::nullopt);
        EXPECT_EQ(line.exitCode, c.exitCode);
        EXPECT_EQ(line.message, c.message);
    }
}

// --help ends the program with 0 and an unknown option with 2. Neither sets a project, even when a
// file name follows the option.
TEST(CommandLineTest, HelpAndUnknownOptionsEndTheProgram)
{
    // The help text must show the positional project argument and both forms of the help option,
    // but not --help-all, which parse refuses.
    const CommandLine help = CommandLine::parse({QStringLiteral("KestruneLaser"), QStringLiteral("--help")}, {});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.message.contains(QStringLiteral("[проект]"))) << help.message.toStdString();
    EXPECT_TRUE(help.message.contains(QStringLiteral("-h, --help"))) << help.message.toStdString();
    EXPECT_FALSE(help.message.contains(QStringLiteral("--help-all"))) << help.message.toStdString();
    EXPECT_FALSE(help.project);

    // The file after the unknown option is not taken as the project, and the message names the
    // option.
    const CommandLine unknown = CommandLine::parse({QStringLiteral("KestruneLaser"), QStringLiteral("--frame"), QStringLiteral("a.kslaser")}, {});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.message.contains(QStringLiteral("frame"))) << unknown.message.toStdString();
    EXPECT_FALSE(unknown.project);
}

// The program answers a command line before the window system starts unless it holds one of
// Qt's own options, which only QApplication takes out.
TEST(CommandLineTest, QtOptionsAreToldApart)
{
    // qt is true when any argument is a Qt option, wherever it stands: after a file, before
    // --version, with one dash or two, or with "=" joining its value. A file merely named like an
    // option, platform.kslaser, is not one.
    const struct {
        QStringList arguments;
        bool qt;
    } cases[] = {
        {{}, false},
        {{QStringLiteral("--help")}, false},
        {{QStringLiteral("-v")}, false},
        {{QStringLiteral("--frame"), QStringLiteral("a.kslaser")}, false},
        {{QStringLiteral("a.kslaser"), QStringLiteral("b.kslaser")}, false},
        {{QStringLiteral("platform.kslaser")}, false},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("a.kslaser")}, true},
        {{QStringLiteral("--platform"), QStringLiteral("offscreen")}, true},
        {{QStringLiteral("-style=fusion")}, true},
        {{QStringLiteral("a.kslaser"), QStringLiteral("-display"), QStringLiteral(":1")}, true},
        {{QStringLiteral("-reverse"), QStringLiteral("--version")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The program name is prepended here too, since namesQtOption receives the full argv-style
        // list.
        EXPECT_EQ(CommandLine::namesQtOption(QStringList{QStringLiteral("KestruneLaser")} + c.arguments), c.qt);
    }
}

} // namespace
} // namespace kestrune
