#include "KestruneLaser/Window/CommandLine.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("KestruneLaser")} + c.arguments, version);
        EXPECT_EQ(line.project, c.project ? std::optional(std::filesystem::path(*c.project)) : std::nullopt);
        EXPECT_EQ(line.exitCode, c.exitCode);
        EXPECT_EQ(line.message, c.message);
    }
}

TEST(CommandLineTest, HelpAndUnknownOptionsEndTheProgram)
{
    const CommandLine help = CommandLine::parse({QStringLiteral("KestruneLaser"), QStringLiteral("--help")}, {});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.message.contains(QStringLiteral("[проект]"))) << help.message.toStdString();
    EXPECT_FALSE(help.project);

    const CommandLine unknown = CommandLine::parse({QStringLiteral("KestruneLaser"), QStringLiteral("--frame"), QStringLiteral("a.kslaser")}, {});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.message.contains(QStringLiteral("frame"))) << unknown.message.toStdString();
    EXPECT_FALSE(unknown.project);
}

} // namespace
} // namespace kestrune
