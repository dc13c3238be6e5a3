#pragma once

#include "KestruneLaser/Store/ControllerLink.hpp"
#include "KestruneLaser/Store/EngravingPreview.hpp"
#include "KestruneLaser/Store/KeyedTask.hpp"
#include "KestruneLaser/Store/PlanInput.hpp"
#include "KestruneLaser/Store/Prompts.hpp"

#include "LaserCore/Base/Uuid.hpp"
#include "LaserCore/Link/ControllerReport.hpp"
#include "LaserCore/Link/Endpoint.hpp"
#include "LaserCore/Link/MachineAction.hpp"
#include "LaserCore/Link/MachinePosition.hpp"
#include "LaserCore/Link/USBDevice.hpp"
#include "LaserCore/Model/Calibration.hpp"
#include "LaserCore/Model/LaserModel.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Point.hpp"
#include "LaserCore/Model/Project.hpp"
#include "LaserCore/Plan/Plan.hpp"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

namespace laser {
class ImageDecoder;
}

namespace kestrune {

class BackgroundWork;
class PortWatch;
class ResultPoster;

// The one state object of the application: the open project, its plan and engraving preview,
// the controller connection and the running controller session. Views read its records, listen
// to their change signals and call its operations; only the store writes its fields, apart from
// the few setters below that views may use. Every edit of the document is one of its commands.
//
// The published fields are grouped into a few value records, each with one change signal. Main
// thread only. Every operation opens a ChangeBatch; when the outermost batch ends, the signal of
// each record whose fields really changed goes out once, then `changed`.
class StudioStore : public QObject {
    Q_OBJECT

public:
    enum class RunMode { frame, dry, laser };

    using PlanPointer = std::shared_ptr<const laser::Plan>;

    // The open project and what is selected in it. previewRequest changes whenever another
    // project is installed (new, opened), which sends the views back to their first state.
    struct Document {
        laser::Project project;
        std::optional<laser::Uuid> selected;
        laser::Uuid previewRequest = laser::Uuid::random();
        // The file (or folder of maps) an image import is reading; empty when none runs.
        QString importing;
    };

    // The background computations' results.
    struct Planning {
        PlanPointer plan;
        PlanPointer positionedPlan;
        QString planMessage = QStringLiteral("Добавьте графику");
        std::optional<EngravingPreviewResult> engravingPreview;
    };

    // The controller's address, its reading and its approval.
    struct Connection {
        QString port;
        std::vector<laser::USBDevice> ports;
        bool wireless = false;
        QString host;
        std::int64_t tcpPort = 23;
        bool home = true;
        std::optional<laser::ControllerReport> inspection;
        std::optional<laser::Endpoint> approvedEndpoint;
        QString inspectionMessage = QStringLiteral("Подключите лазер по USB или укажите адрес Wi‑Fi.");
        bool inspecting = false;
    };

    // The controller session, manual motion and the run's progress.
    struct Run {
        std::int64_t finishedMoves = 0;
        std::int64_t accepted = 0;
        std::int64_t total = 0;
        QString status = QStringLiteral("Готов к подготовке");
        bool busy = false;
        bool powered = false;
        bool jobInProgress = false;
        std::optional<laser::MachinePosition> machinePosition;
    };

    // The one-line message under the toolbar.
    struct Notice {
        QString notice = QStringLiteral("Проект хранится локально");
    };

    // Settle waits of the background computations (ms).
    static constexpr int planSettleMilliseconds = 180;
    static constexpr int previewSettleMilliseconds = 100;

    // Without prompts or link the store asks nothing (every question is unanswered) and uses the
    // system's controller link.
    explicit StudioStore(std::shared_ptr<Prompts> prompts = nullptr, std::shared_ptr<ControllerLink> link = nullptr,
        QObject* parent = nullptr);
    ~StudioStore() override;

    // The records.
    const Document& document() const { return document_; }
    const Planning& planning() const { return planning_; }
    const Connection& connection() const { return connection_; }
    const Run& runState() const { return runState_; }
    const Notice& noticeState() const { return noticeState_; }

    // Their fields.
    const laser::Project& project() const { return document_.project; }
    const std::optional<laser::Uuid>& selected() const { return document_.selected; }
    const laser::Uuid& previewRequest() const { return document_.previewRequest; }
    const PlanPointer& plan() const { return planning_.plan; }
    const PlanPointer& positionedPlan() const { return planning_.positionedPlan; }
    const QString& planMessage() const { return planning_.planMessage; }
    const std::optional<EngravingPreviewResult>& engravingPreview() const { return planning_.engravingPreview; }
    const QString& port() const { return connection_.port; }
    const std::vector<laser::USBDevice>& ports() const { return connection_.ports; }
    bool wireless() const { return connection_.wireless; }
    const QString& host() const { return connection_.host; }
    std::int64_t tcpPort() const { return connection_.tcpPort; }
    bool home() const { return connection_.home; }
    const std::optional<laser::ControllerReport>& inspection() const { return connection_.inspection; }
    const std::optional<laser::Endpoint>& approvedEndpoint() const { return connection_.approvedEndpoint; }
    const QString& inspectionMessage() const { return connection_.inspectionMessage; }
    bool inspecting() const { return connection_.inspecting; }
    std::int64_t finishedMoves() const { return runState_.finishedMoves; }
    std::int64_t accepted() const { return runState_.accepted; }
    std::int64_t total() const { return runState_.total; }
    const QString& status() const { return runState_.status; }
    bool busy() const { return runState_.busy; }
    bool powered() const { return runState_.powered; }
    bool jobInProgress() const { return runState_.jobInProgress; }
    const std::optional<laser::MachinePosition>& machinePosition() const { return runState_.machinePosition; }
    const QString& notice() const { return noticeState_.notice; }

    // The records, in the order their signals go out.
    enum class Record { document, planning, connection, run, notice };

    // Whether T names a field of a record by its member: `&StudioStore::Run::busy`.
    template <typename T>
    struct FieldName : std::false_type { };
    template <typename Field, typename Of>
    struct FieldName<Field Of::*>
        : std::bool_constant<!std::is_function_v<Field>
              && (std::is_same_v<Of, Document> || std::is_same_v<Of, Planning> || std::is_same_v<Of, Connection>
                  || std::is_same_v<Of, Run> || std::is_same_v<Of, Notice>)> { };

    // While a record's signal or `changed` goes out: whether the batch being announced changed one
    // of these records or fields, as in `announces(Record::notice, &Document::selected)`. Nothing
    // smaller than a field can be asked about: a command that edits a part of one (the project's
    // machine, say) announces the whole field.
    template <typename... Name>
        requires((std::is_same_v<Name, Record> || FieldName<Name>::value) && ...)
    bool announces(Name... names) const
    {
        return (announcesName(names) || ...);
    }

    // Plain fields.
    const laser::Project& checkpoint() const { return checkpoint_; }
    // What the last plan applied was made from; none before the first. A failed planning leaves it.
    const std::optional<PlanInput>& compiled() const { return compiled_; }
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
    bool hasUnsavedChanges() const { return !(document_.project == checkpoint_); }
    // Whether a job may be offered, whatever its mode: an approved endpoint and a plan with moves.
    // The run bar enables its three start buttons by it; `start` refuses whatever it refuses and
    // checks the rest (the reading, the plan being current, busy, and for a laser run powered
    // moves, the laser's model and power) itself.
    bool canStart() const;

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
    // Chooses the laser model (none is a choice too). Another model than the current one drops
    // the power typed for the old one, in the same change; the current one changes nothing.
    void chooseLaser(std::optional<laser::LaserModel> model);
    // The typed optical power (W): above 0 it is stored; 0, a negative value or NaN removes it,
    // so the model's catalogue power applies again.
    void setOpticalWatts(double watts);
    // Sets the project's job anchor without copying its layers; announced only on a real change.
    void setJobAnchor(std::optional<laser::JobAnchor> anchor);

    // Starts keeping the plan and the engraving preview current: from now on every change of the
    // plan's input restarts the rebuild, every change of the engraving request the preview, once
    // per turn of the event loop. The window calls it when it is first shown; later calls do nothing.
    void startTasks();
    bool tasksRunning() const;

    // One rebuild and one preview with the value of the key when the calling task started; `stop`
    // is that task's token. Results land only while still current.
    void rebuild(const PlanInput& input, std::stop_token stop);
    void updateEngravingPreview(const std::optional<EngravingPreviewRequest>& request, std::stop_token stop);

    // Document commands.
    void newProject();
    void openProject();
    // The open command for a project already chosen (the command line's): the same question
    // about unsaved changes, the same loading and the same messages, without the panel.
    void openProject(const std::filesystem::path& path);
    // Writes the project under the name chosen in the save panel, completed with ".kslaser" when
    // it does not end so (asking before it replaces a file under the completed name).
    bool save();
    bool canReplaceProject();
    // The application's question before it quits: refused while a controller session runs, which
    // the notice says until the session has ended; otherwise canReplaceProject().
    bool canQuit();
    // An image file is decoded in the background, by the helper program (laser::ImageDecoder):
    // `importing` names it meanwhile, the notice says so, and its layer (or raster) arrives once
    // it is decoded. One import at a time: another import, a new or opened project are refused
    // with a notice while one runs; quitting is not, and ends it. An SVG file is read at once.
    void importArtwork();
    void importTelvarMaps();
    // Stops the running import and its helper; nothing of it arrives.
    void cancelImport();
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
    // goes to the layer when it arrives, unless a controller session is running by then, or the
    // layer is gone or holds another mask than at the start (the later choice wins). `finished`
    // runs on the main thread once the removal has ended, after its result was applied or dropped.
    void removeBackground(const laser::Uuid& id, std::function<void()> finished = {});
    // Writes a saved test's power, feed and passes into the layer, as three edits.
    void applyRecommendation(const laser::Uuid& id, laser::Calibration test);
    // The canvas's drag: puts the layer with this id at origin + offset (mm, y up), kept on a bed
    // of this size (mm) and rounded to 0.01 mm, halves away from zero. Nothing for a layer whose
    // width or height is not finite, or that is gone.
    void dragLayer(const laser::Uuid& id, laser::Point origin, laser::Point offset, QSizeF bed);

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
    void documentChanged();
    void planningChanged();
    // Also every change of endpoint() and connectionTitle(); machineReady() follows this record
    // and the run's busy.
    void connectionChanged();
    void runChanged();
    void noticeChanged();
    // After every batch that changed at least one published field, after the records' signals.
    void changed();
    // Around work that holds the main thread (an import, opening a project): true just before
    // it, false once it has ended, however it ends. The window shows it is busy in between.
    void mainThreadWork(bool started);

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

    // Writes a published field when the value differs and marks it for announcement.
    template <typename T>
    void assign(T& field, std::type_identity_t<T> value)
    {
        if (field == value)
            return;
        ChangeBatch batch(*this);
        field = std::move(value);
        touch(field);
    }
    // Marks a published field, written in place, for announcement.
    template <typename T>
    void touch(const T& field)
    {
        touchAt(&field);
    }
    void touchAt(const void* field);
    bool announcesWithin(const void* begin, std::size_t size) const;
    bool announcesName(Record record) const;
    template <typename Field, typename Of>
    bool announcesName(Field Of::*field) const
    {
        const Field& value = recordOf<Of>().*field;
        return announcesWithin(&value, sizeof value);
    }
    template <typename Of>
    const Of& recordOf() const
    {
        if constexpr (std::is_same_v<Of, Document>)
            return document_;
        else if constexpr (std::is_same_v<Of, Planning>)
            return planning_;
        else if constexpr (std::is_same_v<Of, Connection>)
            return connection_;
        else if constexpr (std::is_same_v<Of, Run>)
            return runState_;
        else
            return noticeState_;
    }
    // The records in the order of Record.
    struct RecordEntry {
        const void* begin;
        std::size_t size;
        void (StudioStore::*signal)();
    };
    std::array<RecordEntry, 5> records() const;
    void emitPending();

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
    // How a controller session failed: the text to show, whether the controller was lost on the
    // way (the link's own failures), so that it must be read again, and whether it was stopped.
    struct SessionFailure {
        QString text;
        bool lostController = false;
        bool stopped = false;
    };
    // Why a job in this mode cannot start now, as the notice words it; none when it can.
    std::optional<QString> startRefusal(RunMode mode) const;
    // Whether the positioned plan was made from the open project's plan input and has moves to send.
    bool planCurrent() const;
    // `state` is the status report the session read last, empty when it read none.
    void finishRun(RunMode mode, const laser::Endpoint& endpoint, std::int64_t sentMoves, const std::string& state,
        const std::optional<SessionFailure>& failure);
    void finishMove(const laser::MachineAction& action, const laser::Endpoint& endpoint,
        const std::optional<laser::MachinePosition>& position, const std::string& state,
        const std::optional<SessionFailure>& failure);
    // What every session's end shares: the report of the endpoint shows the state the session read
    // last; a failure is the status, and after a lost controller its report and approval go, after
    // a refusal that left the controller in another state than Idle its approval; the machine
    // panel then says why, as after a failed reading.
    void sessionEnded(const laser::Endpoint& endpoint, const std::string& state,
        const std::optional<SessionFailure>& failure);
    // Drops the report and the approval (and the position) that belong to this endpoint.
    void forgetController(const laser::Endpoint& lost);
    // Drops the approval of this endpoint, and the position with it.
    void withdrawApproval(const laser::Endpoint& endpoint);
    // The automatic port choice and the preselection of the port poll, from the listing in `ports`
    // and the one before it.
    void choosePort(const std::optional<std::vector<laser::USBDevice>>& previous);
    // The same choice again once something that held it back has ended (a session, a reading, TCP,
    // a chosen port), from the last listing the watch delivered: no device is read for it.
    void choosePortAgain();

    // What the notice line speaks of, so that it goes once that no longer holds: whatever speaks of
    // a document goes when another project is installed, a command's failure or note with that
    // command's next success, a refused session when a session starts (the refused quit when the
    // running one ends), the export's line when the plan it wrote is replaced. `general` is the
    // first line and an emptied one, about no document.
    enum class NoticeTopic {
        general,
        document,
        session,
        importArtwork,
        importMaps,
        layerImage,
        layerLimit,
        duplicate,
        lettering,
        exportedPlan,
    };
    void tellNotice(NoticeTopic topic, QString notice);
    // Empties the notice when it speaks of this topic.
    void endNotice(NoticeTopic topic);
    // Any change of the project ends what is shown of the last job: its lines and its finished moves.
    void resetJobProgress();

    std::shared_ptr<Prompts> prompts_;
    std::shared_ptr<ControllerLink> link_;
    std::shared_ptr<ResultPoster> poster_; // controller readings; disarmed by the destructor
    PortWatch* portWatch_ = nullptr; // owned through QObject parenthood; none until watchPorts()

    Document document_;
    Planning planning_;
    Connection connection_;
    Run runState_;
    Notice noticeState_;

    laser::Project checkpoint_;
    std::optional<PlanInput> compiled_;
    std::shared_ptr<ControllerSession> run_;
    std::optional<std::vector<laser::USBDevice>> previousPorts_;
    std::set<std::string> autoProbed_;
    bool stopRequested_ = false; // the stop command reached the session in `run_`
    NoticeTopic noticeTopic_ = NoticeTopic::general;
    QString lostControllerStatus_; // the status of the last session that lost its controller
    // The finished moves of the running job as last reported, and the lines sent by then: a
    // later line starts the next pass.
    struct Reported {
        std::int64_t moves = 0;
        std::int64_t lines = 0;
    } reported_;
    std::optional<std::filesystem::path> documentPath_;

    int batchDepth_ = 0;
    std::uint8_t dirty_ = 0; // one bit per record, in the order of records()
    std::vector<const void*> touched_; // the fields the pending announcement changed
    std::vector<const void*> announcing_; // the fields of the announcement going out

    // Helpers of the document commands (StudioStoreDocument.cpp) and the layer list's
    // (StudioStoreLayers.cpp).
    std::optional<int> ask(Prompts::AlertStyle style, const QString& message, const QString& informativeText,
        const QStringList& buttons);
    void refuseOverLimit();
    // An image import: what it reads and where its result goes (StudioStoreDocument.cpp).
    struct ImportRequest {
        enum class Kind { artwork, telvarMaps, depth, mask };
        Kind kind = Kind::artwork;
        std::filesystem::path path; // the image file, or the folder of maps
        laser::Uuid layer; // the layer a depth map or mask goes to
        bool operator==(const ImportRequest&) const = default;
    };
    void startImport(ImportRequest request);
    void endImport();
    // Sets the notice and answers true while an import runs.
    bool refusedDuringImport();
    void swapSelected(std::ptrdiff_t offset);
    mutable std::optional<std::optional<EngravingPreviewRequest>> engravingRequest_; // see engravingRequest()

    // The plan, the engraving preview (StudioStorePlanning.cpp) and background removal's masks
    // (StudioStoreLayers.cpp).
    std::unique_ptr<BackgroundWork> work_;
    KeyedTask<PlanInput> planTask_;
    KeyedTask<std::optional<EngravingPreviewRequest>> previewTask_;
    // Image imports, one at a time, on a thread of their own so a plan never waits for one.
    // Shared with the running import, which may end after the store (its helper killed).
    std::shared_ptr<const laser::ImageDecoder> decoder_;
    std::unique_ptr<BackgroundWork> imports_;
    std::stop_source importStop_;
    std::optional<ImportRequest> import_; // the running one
    std::pair<NoticeTopic, QString> noticeBeforeImport_{NoticeTopic::general, {}};
};

} // namespace kestrune
