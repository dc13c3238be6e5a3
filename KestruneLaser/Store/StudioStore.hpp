#pragma once

#include "KestruneLaser/Store/ControllerLink.hpp"
#include "KestruneLaser/Store/EngravingPreview.hpp"
#include "KestruneLaser/Store/Prompts.hpp"

#include "LaserCore/Base/Uuid.hpp"
#include "LaserCore/Link/ControllerReport.hpp"
#include "LaserCore/Link/Endpoint.hpp"
#include "LaserCore/Link/MachineAction.hpp"
#include "LaserCore/Link/MachinePosition.hpp"
#include "LaserCore/Link/USBDevice.hpp"
#include "LaserCore/Model/Calibration.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Project.hpp"
#include "LaserCore/Plan/Plan.hpp"

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class QThreadPool;

namespace kestrune {

class PortWatch;
class ResultPoster;

// The one state object of the application: the open project, its plan and engraving preview,
// the controller connection and the running controller session. Views read its fields, listen
// to its change signals and call its operations; only the store writes its fields, apart from
// the few setters below that views may use. Every edit of the document is one of its commands.
//
// Main thread only. Every operation opens a ChangeBatch; the signals of the fields it changed go
// out once, when the outermost batch ends, and only for fields whose value really changed.
class StudioStore : public QObject {
    Q_OBJECT

public:
    enum class RunMode { frame, dry, laser };

    using PlanPointer = std::shared_ptr<const laser::Plan>;

    // Settle waits of the background computations (ms).
    static constexpr int planSettleMilliseconds = 180;
    static constexpr int previewSettleMilliseconds = 100;

    // Without prompts or link the store asks nothing (every question is unanswered) and uses the
    // system's controller link.
    explicit StudioStore(std::shared_ptr<Prompts> prompts = nullptr, std::shared_ptr<ControllerLink> link = nullptr,
        QObject* parent = nullptr);
    ~StudioStore() override;

    // Published fields, in declaration order.
    const laser::Project& project() const { return project_; }
    const std::optional<laser::Uuid>& selected() const { return selected_; }
    const PlanPointer& plan() const { return plan_; }
    const PlanPointer& positionedPlan() const { return positionedPlan_; }
    const QString& planMessage() const { return planMessage_; }
    const QString& notice() const { return notice_; }
    std::int64_t finishedMoves() const { return finishedMoves_; }
    std::int64_t accepted() const { return accepted_; }
    std::int64_t total() const { return total_; }
    const QString& status() const { return status_; }
    const QString& port() const { return port_; }
    const laser::Uuid& previewRequest() const { return previewRequest_; }
    const std::vector<laser::USBDevice>& ports() const { return ports_; }
    bool wireless() const { return wireless_; }
    const QString& host() const { return host_; }
    std::int64_t tcpPort() const { return tcpPort_; }
    bool home() const { return home_; }
    const std::optional<laser::ControllerReport>& inspection() const { return inspection_; }
    const std::optional<laser::Endpoint>& approvedEndpoint() const { return approvedEndpoint_; }
    const QString& inspectionMessage() const { return inspectionMessage_; }
    bool busy() const { return busy_; }
    bool powered() const { return powered_; }
    bool jobInProgress() const { return jobInProgress_; }
    const std::optional<laser::MachinePosition>& machinePosition() const { return machinePosition_; }
    bool inspecting() const { return inspecting_; }
    const std::optional<EngravingPreviewResult>& engravingPreview() const { return engravingPreview_; }

    // Plain fields.
    const laser::Project& checkpoint() const { return checkpoint_; }
    const std::optional<laser::Project>& compiled() const { return compiled_; }
    const std::shared_ptr<ControllerSession>& run() const { return run_; }
    const std::optional<std::vector<laser::USBDevice>>& previousPorts() const { return previousPorts_; }
    const std::set<std::string>& autoProbed() const { return autoProbed_; }
    // The file the open project was read from or last written to; none for a new project.
    const std::optional<std::filesystem::path>& documentPath() const { return documentPath_; }

    // Derived values, computed on each read.
    std::optional<std::size_t> selectedIndex() const;
    std::optional<laser::Endpoint> endpoint() const;
    bool machineReady() const;
    QString connectionTitle() const;
    // Kept from the first read until the project or the selection changes, so reading it often
    // copies nothing; the reference is valid until then.
    const std::optional<EngravingPreviewRequest>& engravingRequest() const;
    bool hasUnsavedChanges() const { return !(project_ == checkpoint_); }
    // Whether a job in this mode may be offered: an approved endpoint and a plan with moves. The
    // run bar enables its buttons by it; `start` refuses whatever it refuses and checks the rest
    // (the reading, the plan being current, busy, the laser's model and power) itself.
    bool canStart(RunMode mode) const;

    // What views may write.
    void setSelected(std::optional<laser::Uuid> selected);
    void setNotice(QString notice);
    void setStatus(QString status);
    void setWireless(bool wireless);
    // A host longer than the project's text bound is not taken.
    void setHost(QString host);
    void setTcpPort(std::int64_t port);
    void setHome(bool home);
    // Edits the layer with this id where it is at the time of the call; nothing when it is gone.
    // The project changes (and announces it) only when the mutator changed the layer and every
    // text of it still fits the project's text bound.
    void updateLayer(const laser::Uuid& id, const std::function<void(laser::Layer&)>& mutate);
    // Edits the machine profile in place; announced only on a real change whose texts fit.
    void updateMachine(const std::function<void(laser::Machine&)>& mutate);
    // Sets the project's job anchor without copying its layers; announced only on a real change.
    void setJobAnchor(std::optional<laser::JobAnchor> anchor);

    // Background planning, started by the window's keyed tasks with the value of the key when
    // the task started; `stop` is that task's token. Results land only while still current.
    void rebuild(const laser::Project& project, std::stop_token stop);
    void updateEngravingPreview(const std::optional<EngravingPreviewRequest>& request, std::stop_token stop);

    // Document commands.
    void newProject();
    void openProject();
    // The open command for a project already chosen (the command line's): the same question
    // about unsaved changes, the same loading and the same messages, without the panel.
    void openProject(const std::filesystem::path& path);
    bool save();
    bool canReplaceProject();
    void importArtwork();
    void importTelvarMaps();
    void exportGCode(); // "export" is a keyword
    void add(laser::Layer layer);
    void addDesign(std::vector<laser::Layer> layers); // throws LaserError
    void editLettering(const laser::Layer& layer, const laser::Uuid& id); // throws LaserError
    void addTrace(laser::Layer layer, const laser::Uuid& source);
    void addCalibration(const laser::Layer& layer);

    // The layer list's commands on the selected layer; each does nothing without a selection.
    void moveSelectedUp();
    void moveSelectedDown();
    // A copy on top of the selected layer, added and selected; refused for a product mark.
    void duplicateSelected();
    // Removes the selected layer and selects the first one left.
    void removeSelected();

    // The inspector's commands on the layer with this id, found where it is when they write;
    // nothing is written when it is gone.
    enum class LayerImage { depth, mask };
    // Asks for an image file and stores its grey raster as the layer's depth map or mask.
    void replaceImage(const laser::Uuid& id, LayerImage which);
    // Computes the foreground mask of the layer's raster as it is now, in the background. The mask
    // goes to the layer when it arrives, unless a controller session is running by then.
    // `finished` runs on the main thread when the result has arrived, before it is applied.
    void removeBackground(const laser::Uuid& id, std::function<void()> finished = {});
    // Writes a saved test's power, feed and passes into the layer, as three edits.
    void applyRecommendation(const laser::Uuid& id, laser::Calibration test);

    // Controller connection.
    void refreshPorts();
    // Lists the USB ports now and again whenever a serial device comes or goes. Started by the
    // window when it is first shown; a second call does nothing.
    void watchPorts();
    void inspect();
    void selectUSB(const QString& path);
    void applyInspection();
    void approveDevice();

    // Job runs, manual motion and the stop command of the menu and the run bar.
    void start(RunMode mode);
    void move(const laser::MachineAction& action);
    void requestStop();

    Prompts* prompts() const { return prompts_.get(); }

signals:
    void projectChanged();
    void selectedChanged();
    void planChanged();
    void positionedPlanChanged();
    void planMessageChanged();
    void noticeChanged();
    void finishedMovesChanged();
    void acceptedChanged();
    void totalChanged();
    void statusChanged();
    void portChanged();
    void previewRequestChanged();
    void portsChanged();
    void wirelessChanged();
    void hostChanged();
    void tcpPortChanged();
    void homeChanged();
    void inspectionChanged();
    void approvedEndpointChanged();
    void inspectionMessageChanged();
    void busyChanged();
    void poweredChanged();
    void jobInProgressChanged();
    void machinePositionChanged();
    void inspectingChanged();
    void engravingPreviewChanged();
    // Any input of endpoint, machineReady or connectionTitle changed.
    void connectionChanged();
    // After every batch that changed at least one published field, after the field signals.
    void changed();

private:
    // Tests and benchmarks install projects through it.
    friend struct StudioStoreAccess;

    void setProject(laser::Project project);

    // Collects the changes of one operation; the outermost batch announces them when it ends.
    class ChangeBatch {
    public:
        explicit ChangeBatch(StudioStore& store);
        ~ChangeBatch();
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;

    private:
        StudioStore& store_;
    };

    enum class Field : std::uint8_t {
        project, selected, plan, positionedPlan, planMessage, notice, finishedMoves, accepted, total, status,
        port, previewRequest, ports, wireless, host, tcpPort, home, inspection, approvedEndpoint,
        inspectionMessage, busy, powered, jobInProgress, machinePosition, inspecting, engravingPreview,
        count
    };

    // Writes a published field when the value differs and marks it for announcement.
    template <typename T>
    void assign(T& field, T value, Field which)
    {
        if (field == value)
            return;
        ChangeBatch batch(*this);
        field = std::move(value);
        markDirty(which);
    }
    void markDirty(Field which);
    void emitPending();
    void emitField(Field which);

    // Installs a project as the open and saved state.
    void replace(laser::Project project);
    // Reads a project file and installs it; a file it cannot read leaves the open project and
    // says why in `notice`.
    void load(const std::filesystem::path& path);

    // Results of the controller's background threads, applied on the main thread
    // (StudioStoreConnection.cpp, StudioStoreRun.cpp). A failure is the text to show.
    void finishInspection(const laser::Endpoint& read, const std::optional<laser::USBDevice>& usb,
        const std::optional<laser::ControllerReport>& report, const QString& failure);
    void applyProgress(const std::shared_ptr<ControllerSession>& session, RunMode mode, const laser::Plan& sent,
        std::int64_t lines, std::int64_t totalLines, std::int64_t movesDone);
    // Why a job in this mode cannot start now, as the notice words it; none when it can.
    std::optional<QString> startRefusal(RunMode mode) const;
    void finishRun(RunMode mode, std::int64_t sentMoves, const std::optional<QString>& failure);
    void finishMove(const laser::MachineAction& action, const std::optional<laser::MachinePosition>& position,
        const std::optional<QString>& failure);

    std::shared_ptr<Prompts> prompts_;
    std::shared_ptr<ControllerLink> link_;
    QThreadPool* pool_ = nullptr; // planning and previews; owned through QObject parenthood
    std::shared_ptr<ResultPoster> poster_; // controller readings; disarmed by the destructor
    PortWatch* portWatch_ = nullptr; // owned through QObject parenthood; none until watchPorts()

    laser::Project project_;
    std::optional<laser::Uuid> selected_;
    PlanPointer plan_;
    PlanPointer positionedPlan_;
    QString planMessage_ = QStringLiteral("Добавьте графику");
    QString notice_ = QStringLiteral("Проект хранится локально");
    std::int64_t finishedMoves_ = 0;
    std::int64_t accepted_ = 0;
    std::int64_t total_ = 0;
    QString status_ = QStringLiteral("Готов к подготовке");
    QString port_;
    laser::Uuid previewRequest_ = laser::Uuid::random();
    std::vector<laser::USBDevice> ports_;
    bool wireless_ = false;
    QString host_;
    std::int64_t tcpPort_ = 23;
    bool home_ = true;
    std::optional<laser::ControllerReport> inspection_;
    std::optional<laser::Endpoint> approvedEndpoint_;
    QString inspectionMessage_ = QStringLiteral("Подключите лазер по USB или укажите адрес Wi‑Fi.");
    bool busy_ = false;
    bool powered_ = false;
    bool jobInProgress_ = false;
    std::optional<laser::MachinePosition> machinePosition_;
    laser::Project checkpoint_;
    std::optional<laser::Project> compiled_;
    std::shared_ptr<ControllerSession> run_;
    std::optional<std::vector<laser::USBDevice>> previousPorts_;
    std::set<std::string> autoProbed_;
    bool inspecting_ = false;
    std::optional<EngravingPreviewResult> engravingPreview_;
    bool stopRequested_ = false; // the stop command reached the session in `run_`
    // The finished moves of the running job as last reported, and the lines sent by then: a
    // later line starts the next pass.
    struct Reported {
        std::int64_t moves = 0;
        std::int64_t lines = 0;
    } reported_;
    std::optional<std::filesystem::path> documentPath_;

    int batchDepth_ = 0;
    std::uint32_t dirty_ = 0; // one bit per Field
    bool connectionDirty_ = false;

    // Background planning and the document commands (StudioStorePlanning.cpp,
    // StudioStoreDocument.cpp).
    struct PlanOutcome;
    struct PreviewOutcome;
    void startPlanning(laser::Project project, std::stop_token stop);
    void finishPlanning(const laser::Project& project, const std::stop_token& stop, const PlanOutcome& outcome);
    void startPreview(EngravingPreviewRequest request, std::stop_token stop);
    void finishPreview(const EngravingPreviewRequest& request, const std::stop_token& stop,
        const PreviewOutcome& outcome);
    std::optional<int> ask(Prompts::AlertStyle style, const QString& message, const QString& informativeText,
        const QStringList& buttons);
    void refuseOverLimit();
    void swapSelected(std::ptrdiff_t offset);
    std::stop_source shutdown_; // stops every computation still running when the store goes
    mutable std::optional<std::optional<EngravingPreviewRequest>> engravingRequest_; // see engravingRequest()
};

} // namespace kestrune
