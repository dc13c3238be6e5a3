#pragma once

#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"

#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace laser::test {
class SimulatedGRBL;
}

namespace kestrune::shots {

// One window with its own store, shown at a given size of the studio, or, without one, as the
// application opens it on the screen (sized and placed by itself, under a window manager), for
// one picture.
class ShotScene {
public:
    explicit ShotScene(std::optional<QSize> size);
    ~ShotScene();

    StudioStore& store() { return *store_; }
    MainWindow& window() { return *window_; }
    Studio& studio() { return window_->studio(); }

    // A simulated GRBL controller on 127.0.0.1, started on first use and read and approved
    // through the store, as a user would with the machine panel.
    laser::test::SimulatedGRBL& controller();
    void connectController();

    // Alerts are answered from here, in order; an alert without an answer is dismissed.
    ScriptedPrompts& prompts() { return *prompts_; }

    // Lets the background work finish: the plan of the current project and the engraving preview
    // of the selected layer. Gives up after a few seconds, so a missing result shows as it is.
    void settle();
    // Spins the event loop until the condition holds or the time is up.
    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000);

private:
    std::shared_ptr<ScriptedPrompts> prompts_;
    std::unique_ptr<laser::test::SimulatedGRBL> controller_;
    std::unique_ptr<StudioStore> store_;
    std::unique_ptr<MainWindow> window_;
};

// A named state of the window: prepare() brings a freshly shown scene into it before the picture
// is taken. Whatever it leaves running (a controller session, an open sheet) ends with the scene.
struct Shot {
    const char* name;
    std::function<void(ShotScene&)> prepare;
};

// Every state, in the order the pictures are made.
std::vector<Shot> shots();

// A project of a few layers of each kind: frame, lettering, raster, shapes.
laser::Project fixtureProject();

} // namespace kestrune::shots
