#include "ShotScene.hpp"

#include "KestruneLaser/Window/Studio.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <QApplication>
#include <QWindow>
#include <QTest>

namespace kestrune::shots {

ShotScene::ShotScene(std::optional<QSize> size)
    : prompts_(std::make_shared<ScriptedPrompts>())
    , store_(std::make_unique<StudioStore>(prompts_, ControllerLink::system()))
    , window_(std::make_unique<MainWindow>(*store_, false))
{
    window_->show();
    waitFor([this] { return window_->isVisible() && window_->windowHandle()->isExposed(); });
    if (!size) {
        // The window manager maps, decorates and, on a small screen, maximises the window; its
        // frame stops changing once it is done.
        constexpr int sample = 300; // ms
        QRect frame;
        waitFor([this, &frame] {
            const QRect now = window_->frameGeometry();
            const bool still = now == frame;
            frame = now;
            if (!still)
                QTest::qWait(sample);
            return still;
        }, 10'000);
        return;
    }
    // The sizes named are the studio's own, under the menu bar.
    window_->resize(*size + window_->size() - studio().size());
    waitFor([this, size] { return studio().size() == *size; });
}

ShotScene::~ShotScene()
{
    // A session still running gets its stop and is waited for, so no thread outlives the store.
    if (store_->busy()) {
        store_->requestStop();
        waitFor([this] { return !store_->busy(); }, 30'000);
    }
    window_.reset();
    store_.reset();
}

laser::test::SimulatedGRBL& ShotScene::controller()
{
    if (!controller_) {
        controller_ = std::make_unique<laser::test::SimulatedGRBL>();
        // The work zero near the far corner of its 400 × 400 mm travel (machine coordinates run
        // negative from the home switches), so the whole bed of the default machine fits.
        controller_->machine([](laser::test::GRBLMachine& grbl) {
            grbl.coordinateSystems[0] = {-390, -390, 0};
            grbl.setPosition({-10, -10, 0});
        });
    }
    return *controller_;
}

void ShotScene::connectController()
{
    const auto tcp = std::get<laser::Endpoint::TCP>(controller().endpoint().value);
    store_->setWireless(true);
    store_->setHost(QString::fromStdString(tcp.host));
    store_->setTcpPort(tcp.port);
    store_->inspect();
    waitFor([this] { return !store_->inspecting() && store_->inspection().has_value(); }, 20'000);
    store_->approveDevice();
}

void ShotScene::settle()
{
    waitFor([this] {
        const bool planned = store_->compiled() == PlanInput::of(store_->project());
        const auto request = store_->engravingRequest();
        const bool previewed = !request || (store_->engravingPreview() && store_->engravingPreview()->request == *request);
        return planned && previewed;
    });
    QTest::qWait(50);
}

bool ShotScene::waitFor(const std::function<bool()>& condition, int milliseconds)
{
    return QTest::qWaitFor(condition, milliseconds);
}

} // namespace kestrune::shots
