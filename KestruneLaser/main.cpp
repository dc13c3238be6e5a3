#include "KestruneLaser/Store/ControllerLink.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Window/CommandLine.hpp"
#include "KestruneLaser/Window/DesktopApplication.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"
#include "KestruneLaser/Window/WidgetPrompts.hpp"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Before the command line is read, so that its messages are in the user's language too.
    kestrune::DesktopApplication::setUp(application);
    const auto commandLine
        = kestrune::CommandLine::parse(QApplication::arguments(), QStringLiteral(KESTRUNE_VERSION));
    if (commandLine.exitCode) {
        QByteArray text = commandLine.message.toLocal8Bit();
        if (!text.endsWith('\n'))
            text += '\n';
        std::fputs(text.constData(), *commandLine.exitCode == 0 ? stdout : stderr);
        return *commandLine.exitCode;
    }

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
