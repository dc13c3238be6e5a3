#include "KestruneLaser/Store/ControllerLink.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"
#include "KestruneLaser/Window/WidgetPrompts.hpp"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    kestrune::Theme::install();
    // The one store of the process exists before the window and outlives it.
    auto prompts = std::make_shared<kestrune::WidgetPrompts>();
    kestrune::StudioStore store(prompts, kestrune::ControllerLink::system());
    kestrune::MainWindow window(store);
    prompts->setWindow(&window);
    window.show();
    return application.exec();
}
