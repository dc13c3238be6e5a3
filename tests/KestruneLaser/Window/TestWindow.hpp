#pragma once

#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Support/FieldSpy.hpp"
#include "KestruneLaser/Window/MainWindow.hpp"
#include "KestruneLaser/Window/Studio.hpp"

#include "LaserCore/Model/Project.hpp"
#include "Support/SimulatedGRBL.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kestrune::test {

// The application's window on its own store, with scripted prompts and the system's controller
// link, and a simulated GRBL controller on 127.0.0.1 for the tests that drive the machine.
class TestWindow {
public:
    explicit TestWindow(bool detectHardware = false) : window(store, detectHardware) { }
    ~TestWindow()
    {
        // No session may outlive the controller it talks to.
        if (store.busy()) {
            store.requestStop();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !store.busy(); }, 30'000));
        }
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    Studio& studio() { return window.studio(); }

    template <typename Widget = QWidget>
    Widget* find(const char* name)
    {
        return window.findChild<Widget*>(QString::fromLatin1(name));
    }

    // Installs a project as an edit and waits until its plan is published.
    void open(laser::Project project)
    {
        kestrune::test::setProject(store, std::move(project));
        ASSERT_TRUE(QTest::qWaitFor([this] { return store.compiled() == PlanInput::of(store.project()) && store.plan(); }, 10'000))
            << store.planMessage().toStdString();
    }

    // Reads the simulated controller over TCP and approves it, as the machine panel would.
    void connectController()
    {
        const auto tcp = std::get<laser::Endpoint::TCP>(controller.endpoint().value);
        store.setWireless(true);
        store.setHost(QString::fromStdString(tcp.host));
        store.setTcpPort(tcp.port);
        store.inspect();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !store.inspecting(); }, 20'000));
        store.approveDevice();
        ASSERT_TRUE(store.machineReady()) << store.inspectionMessage().toStdString();
        controller.clearReceived();
    }

    // Waits for the session to end; false when it is still running after half a minute.
    bool settled()
    {
        return QTest::qWaitFor([this] { return !store.busy(); }, 30'000);
    }

    laser::test::SimulatedGRBL controller;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    StudioStore store{prompts, ControllerLink::system()};
    MainWindow window;
};

// A homed controller at rest at machine (−100, −100), its work zero at (−150, −100). Motion
// lasts `timeScale` times its real length: 0 ends every move at once.
inline void homedController(laser::test::SimulatedGRBL& controller, double timeScale)
{
    controller.machine([timeScale](laser::test::GRBLMachine& grbl) {
        grbl.timeScale = timeScale;
        grbl.coordinateSystems[0] = {-150, -100, 0};
        grbl.setPosition({-100, -100, 0});
    });
}

// A project with one rectangle of 30 × 20 mm at (10, 10) and a machine that may burn.
inline laser::Project rectangleProject()
{
    laser::Project project;
    laser::Layer layer = laser::Layer::rectangle();
    layer.position = {10, 10};
    project.layers = {layer};
    project.machine.laser = laser::LaserModel::custom;
    project.machine.customModel = "Диод";
    project.machine.customWatts = 5;
    return project;
}

} // namespace kestrune::test
