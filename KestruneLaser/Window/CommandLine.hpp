#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace kestrune {

// The program's command line: `KestruneLaser [PROJECT]`, as a desktop entry's "%f" passes it.
struct CommandLine {
    // The project to open once the window is shown.
    std::optional<std::filesystem::path> project;
    // When set, the program prints `message` (to standard output when `exitCode` is 0, else to
    // standard error) and ends with `exitCode` without showing the window: --help, --version, or
    // a command line it refuses.
    std::optional<int> exitCode;
    QString message;

    // `arguments` as QCoreApplication::arguments() gives them, the program's name first and Qt's
    // own options already taken out.
    static CommandLine parse(const QStringList& arguments, const QString& version);

    // Whether `arguments` (the program's name first) hold one of Qt's own options, such as
    // -platform or --style=fusion, which QApplication takes out only as it starts the window
    // system: until then, such a command line cannot be told apart from a refused one.
    static bool namesQtOption(const QStringList& arguments);
};

} // namespace kestrune
