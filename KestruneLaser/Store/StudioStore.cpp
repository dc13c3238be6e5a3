#include "KestruneLaser/Store/StudioStore.hpp"

#include "KestruneLaser/Store/BackgroundWork.hpp"
#include "KestruneLaser/Store/ProcessHeap.hpp"
#include "KestruneLaser/Store/ResultPoster.hpp"

#include "LaserCore/Artwork/ImageDecoder.hpp"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

namespace kestrune {

StudioStore::StudioStore(std::shared_ptr<Prompts> prompts, std::shared_ptr<ControllerLink> link, QObject* parent)
    : QObject(parent)
    , prompts_(std::move(prompts))
    , link_(link ? std::move(link) : ControllerLink::system())
    , poster_(std::make_shared<ResultPoster>(this))
    // The plan and the engraving preview share the pool, and superseded jobs wind down there
    // after their stop: half the cores, so the window keeps the rest, but at least two threads,
    // so a plan and a preview always run side by side. Background removals run beside it.
    , work_(std::make_unique<BackgroundWork>(this, std::max(2, QThread::idealThreadCount() / 2)))
    , planTask_([this] { return PlanInput::of(document_.project); },
          [this](const PlanInput& input, std::stop_token stop) { rebuild(input, std::move(stop)); })
    , previewTask_([this] { return engravingRequest(); },
          [this](const std::optional<EngravingPreviewRequest>& request, std::stop_token stop) {
              updateEngravingPreview(request, std::move(stop));
          })
    , decoder_(std::make_shared<const laser::ImageDecoder>(laser::ImageDecoder::besideThisProgram()))
    , imports_(std::make_unique<BackgroundWork>(this, 1))
{
}

StudioStore::~StudioStore()
{
    // Controller threads outlive the store (a reading cannot be stopped); their results go nowhere.
    poster_->disarm();
    if (run_)
        run_->stop();
    // Nothing may land on a store that is gone: waiting computations are dropped, running ones
    // are stopped, and the pool's are waited for (the planner answers a stop within 32 scan
    // lines); a background removal ends on its own thread at its next look at the stop.
    planTask_.stop();
    previewTask_.stop();
    work_.reset();
    // A running import ends with its helper, killed at once.
    imports_.reset();
}

void StudioStore::startTasks()
{
    if (planTask_.running())
        return;
    planTask_.start();
    previewTask_.start();
}

bool StudioStore::tasksRunning() const
{
    return planTask_.running();
}

StudioStore::ChangeBatch::ChangeBatch(StudioStore& store) : store_(store)
{
    Q_ASSERT(QThread::currentThread() == store.thread());
    ++store_.batchDepth_;
}

StudioStore::ChangeBatch::~ChangeBatch()
{
    if (--store_.batchDepth_ == 0)
        store_.emitPending();
}

namespace {

// Whether `at` lies in the size bytes from begin (pointers of unrelated objects compare through
// std::less, which orders every pointer).
bool within(const void* at, const void* begin, std::size_t size)
{
    const auto* first = static_cast<const char*>(begin);
    const auto* point = static_cast<const char*>(at);
    return !std::less<>()(point, first) && std::less<>()(point, first + size);
}

} // namespace

std::array<StudioStore::RecordEntry, 5> StudioStore::records() const
{
    return {{
        {&document_, sizeof document_, &StudioStore::documentChanged},
        {&planning_, sizeof planning_, &StudioStore::planningChanged},
        {&connection_, sizeof connection_, &StudioStore::connectionChanged},
        {&runState_, sizeof runState_, &StudioStore::runChanged},
        {&noticeState_, sizeof noticeState_, &StudioStore::noticeChanged},
    }};
}

void StudioStore::touchAt(const void* field)
{
    // The record is found by where the field lies, so no list of fields is kept anywhere.
    const auto all = records();
    for (std::size_t record = 0; record < all.size(); ++record) {
        if (within(field, all[record].begin, all[record].size))
            dirty_ |= std::uint8_t(1u << record);
    }
    Q_ASSERT(dirty_ != 0);
    if (within(field, &document_, sizeof document_))
        engravingRequest_.reset();
    touched_.push_back(field);
    // Also an edit the planner never reads, which keeps the plan: the last job's progress was
    // shown for the project as it was.
    if (field == &document_.project)
        resetJobProgress();
}

void StudioStore::resetJobProgress()
{
    ChangeBatch batch(*this);
    assign(runState_.finishedMoves, std::int64_t{0});
    assign(runState_.accepted, std::int64_t{0});
    assign(runState_.total, std::int64_t{0});
}

bool StudioStore::announcesWithin(const void* begin, std::size_t size) const
{
    return std::any_of(announcing_.begin(), announcing_.end(), [&](const void* field) { return within(field, begin, size); });
}

bool StudioStore::announcesName(Record record) const
{
    const RecordEntry entry = records()[static_cast<std::size_t>(record)];
    return announcesWithin(entry.begin, entry.size);
}

void StudioStore::emitPending()
{
    // A slot may start another operation; its own batch announces what it changes, and the
    // announcement going out here is restored around it.
    while (dirty_ != 0) {
        const std::uint8_t dirty = std::exchange(dirty_, 0);
        std::vector<const void*> outer;
        outer.swap(announcing_);
        announcing_.swap(touched_);
        // The store's own tasks first: they only note that their keys may have changed.
        if (dirty & 1u) {
            if (announces(&Document::project))
                planTask_.keyMayHaveChanged();
            previewTask_.keyMayHaveChanged();
        }
        const auto all = records();
        for (std::size_t record = 0; record < all.size(); ++record) {
            if (dirty & (1u << record))
                emit(this->*all[record].signal)();
        }
        emit changed();
        // This announcement's buffer collects the next one's fields, so a batch allocates nothing.
        std::vector<const void*> done = std::exchange(announcing_, std::move(outer));
        if (touched_.empty()) {
            done.clear();
            touched_.swap(done);
        }
    }
}

std::optional<std::size_t> StudioStore::selectedIndex() const
{
    if (!document_.selected)
        return std::nullopt;
    return document_.project.indexOf(*document_.selected);
}

std::optional<laser::Endpoint> StudioStore::endpoint() const
{
    // The host goes as typed, blanks included; the link checks host and port when it connects.
    if (connection_.wireless) {
        if (connection_.host.isEmpty())
            return std::nullopt;
        // A typed port beyond int must not wrap into another, valid port: it becomes one the link refuses.
        const int port = connection_.tcpPort < 0 || connection_.tcpPort > std::numeric_limits<int>::max() ? -1 : static_cast<int>(connection_.tcpPort);
        return laser::Endpoint::tcp(connection_.host.toStdString(), port);
    }
    if (connection_.port.isEmpty())
        return std::nullopt;
    return laser::Endpoint::usb(connection_.port.toStdString());
}

bool StudioStore::machineReady() const
{
    const auto current = endpoint();
    return current && !runState_.busy && !connection_.inspecting && connection_.approvedEndpoint == current && connection_.inspection
        && connection_.inspection->endpoint == *current;
}

QString StudioStore::connectionTitle() const
{
    const QString prefix = connection_.wireless ? QStringLiteral("Wi‑Fi") : QStringLiteral("USB");
    const auto current = endpoint();
    if (current && connection_.approvedEndpoint == current)
        return prefix + QStringLiteral(" · готов");
    if (connection_.inspecting)
        return prefix + QStringLiteral(" · опрос");
    if (current && connection_.inspection && connection_.inspection->endpoint == *current)
        return prefix + QStringLiteral(" · подтвердите");
    if (!current)
        return prefix + QStringLiteral(" · не подключён");
    return prefix + QStringLiteral(" · проверьте");
}

const std::optional<EngravingPreviewRequest>& StudioStore::engravingRequest() const
{
    // Every write of the document record passes touch(), which drops the kept value.
    if (!engravingRequest_) {
        const auto index = selectedIndex();
        if (index)
            engravingRequest_.emplace(EngravingPreviewRequest{document_.project.layers[*index], document_.project.machine});
        else
            engravingRequest_.emplace(std::nullopt);
    }
    return *engravingRequest_;
}

void StudioStore::setProject(laser::Project project)
{
    assign(document_.project, std::move(project));
}

void StudioStore::setSelected(std::optional<laser::Uuid> selected)
{
    assign(document_.selected, std::move(selected));
}

void StudioStore::setNotice(QString notice)
{
    tellNotice(NoticeTopic::document, std::move(notice));
}

void StudioStore::tellNotice(NoticeTopic topic, QString notice)
{
    noticeTopic_ = topic;
    assign(noticeState_.notice, std::move(notice));
}

void StudioStore::endNotice(NoticeTopic topic)
{
    if (noticeTopic_ != topic)
        return;
    noticeTopic_ = NoticeTopic::general;
    assign(noticeState_.notice, QString());
}

void StudioStore::setStatus(QString status)
{
    assign(runState_.status, std::move(status));
}

void StudioStore::setWireless(bool wireless)
{
    if (connection_.wireless == wireless)
        return;
    ChangeBatch batch(*this);
    assign(connection_.wireless, wireless);
    if (!wireless)
        choosePortAgain();
}

void StudioStore::setHost(QString host)
{
    if (static_cast<std::size_t>(host.size()) > laser::Project::maxTextLength)
        return;
    assign(connection_.host, std::move(host));
}

void StudioStore::setTcpPort(std::int64_t port)
{
    assign(connection_.tcpPort, port);
}

void StudioStore::setHome(bool home)
{
    assign(connection_.home, home);
}

void StudioStore::updateLayer(const laser::Uuid& id, const std::function<void(laser::Layer&)>& mutate)
{
    laser::Layer* found = document_.project.find(id);
    if (!found)
        return;
    // The layer is edited where it stands: copying the project would copy every other layer too.
    laser::Layer edited = *found;
    mutate(edited);
    if (edited == *found || !laser::Project::textsFit(edited))
        return;
    ChangeBatch batch(*this);
    *found = std::move(edited);
    touch(document_.project);
}

void StudioStore::updateMachine(const std::function<void(laser::Machine&)>& mutate)
{
    laser::Machine edited = document_.project.machine;
    mutate(edited);
    if (edited == document_.project.machine || !laser::Project::textsFit(edited))
        return;
    ChangeBatch batch(*this);
    document_.project.machine = std::move(edited);
    touch(document_.project);
}

void StudioStore::chooseLaser(std::optional<laser::LaserModel> model)
{
    if (document_.project.machine.laser == model)
        return;
    updateMachine([&](laser::Machine& machine) {
        machine.customWatts = std::nullopt;
        machine.laser = model;
    });
}

void StudioStore::setOpticalWatts(double watts)
{
    updateMachine([&](laser::Machine& machine) {
        machine.customWatts = watts > 0 ? std::optional<double>(watts) : std::nullopt;
    });
}

void StudioStore::setJobAnchor(std::optional<laser::JobAnchor> anchor)
{
    if (document_.project.jobAnchor == anchor)
        return;
    ChangeBatch batch(*this);
    document_.project.jobAnchor = anchor;
    touch(document_.project);
}

void StudioStore::replace(laser::Project project)
{
    {
        ChangeBatch batch(*this);
        std::optional<laser::Uuid> first;
        if (!project.layers.empty())
            first = project.layers.front().id;
        checkpoint_ = project;
        assign(document_.project, std::move(project));
        assign(document_.selected, std::move(first));
        assign(document_.previewRequest, laser::Uuid::random());
        assign(runState_.status, QStringLiteral("Готов к подготовке"));
        // What the notice said was about the document that goes (its save, its imports, its
        // refused commands); only the first line, about none, stays.
        if (noticeTopic_ != NoticeTopic::general)
            endNotice(noticeTopic_);
    }
    // What was made from the former project goes now, not in the next turn of the event loop:
    // the tasks take their new keys at once, which drops the plan and the preview of the former
    // project unless the new one reads the same, and the canvas lets go of its paths with them.
    planTask_.update(PlanInput::of(document_.project));
    previewTask_.update(engravingRequest());
    // The former project (up to the 32 MiB of its file in rasters and texts, and the read buffer)
    // is free now; the allocator would otherwise keep it for the life of the process. What jobs
    // still under way for it hand back, and the pages the next products touch only to free them
    // again, go once the background work is idle: after the new project's first plan and preview.
    ProcessHeap::giveBack();
    work_->whenIdle([] { ProcessHeap::giveBack(); });
}

} // namespace kestrune
