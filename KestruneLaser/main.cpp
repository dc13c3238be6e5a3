#include "KestruneLaser/Store/ControllerLink.hpp"
#include "KestruneLaser/Store/ProcessHeap.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Window/CommandLine.hpp"
#include "KestruneLaser/Window/DesktopApplication.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"
#include "KestruneLaser/Window/WidgetPrompts.hpp"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Prints the message of a command line that ends the program and returns its exit status.
std::optional<int> answer(const kestrune::CommandLine& commandLine)
{
    if (!commandLine.exitCode)
        return std::nullopt;
    QByteArray text = commandLine.message.toLocal8Bit();
    if (!text.endsWith('\n'))
        text += '\n';
    std::fputs(text.constData(), *commandLine.exitCode == 0 ? stdout : stderr);
    return commandLine.exitCode;
}

// --help, --version and a refused command line are answered before the window system starts,
// so they work without a display too (over SSH, on a text console). Qt's own options are taken
// out of the command line only as the window system starts: with one of them the answer waits
// for QApplication.
std::optional<int> answerWithoutWindowSystem(int& argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (kestrune::CommandLine::namesQtOption(arguments))
        return std::nullopt;
    const auto translation = kestrune::DesktopApplication::qtTranslation();
    if (translation)
        QCoreApplication::installTranslator(translation.get());
    return answer(kestrune::CommandLine::parse(arguments, QStringLiteral(KESTRUNE_VERSION)));
}

} // namespace

int main(int argc, char* argv[])
{
    kestrune::ProcessHeap::shareOne();
    if (const std::optional<int> status = answerWithoutWindowSystem(argc, argv))
        return *status;

    QApplication application(argc, argv);
    // Before the command line is read, so that its messages are in the user's language too.
    kestrune::DesktopApplication::setUp(application);
    const auto commandLine
        = kestrune::CommandLine::parse(QApplication::arguments(), QStringLiteral(KESTRUNE_VERSION));
    if (const std::optional<int> status = answer(commandLine))
        return *status;

    kestrune::Theme::install();
    // The one store of the process exists before the window and outlives it.
    auto prompts = std::make_shared<kestrune::WidgetPrompts>();
    kestrune::StudioStore store(prompts, kestrune::ControllerLink::system());
    kestrune::MainWindow window(store);
    prompts->setWindow(&window);
    window.show();
    if (commandLine.project)
        store.openProject(*commandLine.project);
    return application.exec();
}
