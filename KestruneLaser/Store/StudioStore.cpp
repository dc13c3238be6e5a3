#include "KestruneLaser/Store/StudioStore.hpp"

#include "KestruneLaser/Store/ResultPoster.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <limits>

namespace kestrune {

namespace {

constexpr std::uint32_t bit(auto field)
{
    return std::uint32_t{1} << static_cast<unsigned>(field);
}

} // namespace

StudioStore::StudioStore(std::shared_ptr<Prompts> prompts, std::shared_ptr<ControllerLink> link, QObject* parent)
    : QObject(parent)
    , prompts_(std::move(prompts))
    , link_(link ? std::move(link) : ControllerLink::system())
    , pool_(new QThreadPool(this))
    , poster_(std::make_shared<ResultPoster>(this))
{
    static_assert(static_cast<unsigned>(Field::count) <= 32);
    // Planning and previews: one rebuild and one preview at a time, plus a superseded one that is
    // still winding down after its stop.
    pool_->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
}

StudioStore::~StudioStore()
{
    // Controller threads outlive the store (a reading cannot be stopped); their results go nowhere.
    poster_->disarm();
    if (run_)
        run_->stop();
    // Nothing may land on a store that is gone: queued computations are dropped, running ones
    // are stopped and waited for (the planner answers a stop within 32 scan lines).
    shutdown_.request_stop();
    pool_->clear();
    pool_->waitForDone();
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

void StudioStore::markDirty(Field which)
{
    dirty_ |= bit(which);
    switch (which) {
    case Field::project:
    case Field::selected:
        engravingRequest_.reset();
        break;
    case Field::port:
    case Field::wireless:
    case Field::host:
    case Field::tcpPort:
    case Field::inspection:
    case Field::approvedEndpoint:
    case Field::busy:
    case Field::inspecting:
        connectionDirty_ = true;
        break;
    default:
        break;
    }
}

void StudioStore::emitPending()
{
    // A slot may start another operation; its own batch announces what it changes.
    while (dirty_ != 0 || connectionDirty_) {
        const std::uint32_t dirty = std::exchange(dirty_, 0);
        const bool connection = std::exchange(connectionDirty_, false);
        for (unsigned field = 0; field < static_cast<unsigned>(Field::count); ++field) {
            if (dirty & (std::uint32_t{1} << field))
                emitField(static_cast<Field>(field));
        }
        if (connection)
            emit connectionChanged();
        if (dirty != 0)
            emit changed();
    }
}

void StudioStore::emitField(Field which)
{
    switch (which) {
    case Field::project: emit projectChanged(); break;
    case Field::selected: emit selectedChanged(); break;
    case Field::plan: emit planChanged(); break;
    case Field::positionedPlan: emit positionedPlanChanged(); break;
    case Field::planMessage: emit planMessageChanged(); break;
    case Field::notice: emit noticeChanged(); break;
    case Field::finishedMoves: emit finishedMovesChanged(); break;
    case Field::accepted: emit acceptedChanged(); break;
    case Field::total: emit totalChanged(); break;
    case Field::status: emit statusChanged(); break;
    case Field::port: emit portChanged(); break;
    case Field::previewRequest: emit previewRequestChanged(); break;
    case Field::ports: emit portsChanged(); break;
    case Field::wireless: emit wirelessChanged(); break;
    case Field::host: emit hostChanged(); break;
    case Field::tcpPort: emit tcpPortChanged(); break;
    case Field::home: emit homeChanged(); break;
    case Field::inspection: emit inspectionChanged(); break;
    case Field::approvedEndpoint: emit approvedEndpointChanged(); break;
    case Field::inspectionMessage: emit inspectionMessageChanged(); break;
    case Field::busy: emit busyChanged(); break;
    case Field::powered: emit poweredChanged(); break;
    case Field::jobInProgress: emit jobInProgressChanged(); break;
    case Field::machinePosition: emit machinePositionChanged(); break;
    case Field::inspecting: emit inspectingChanged(); break;
    case Field::engravingPreview: emit engravingPreviewChanged(); break;
    case Field::count: break;
    }
}

std::optional<std::size_t> StudioStore::selectedIndex() const
{
    if (!selected_)
        return std::nullopt;
    return project_.indexOf(*selected_);
}

std::optional<laser::Endpoint> StudioStore::endpoint() const
{
    // The host goes as typed, blanks included; the link checks host and port when it connects.
    if (wireless_) {
        if (host_.isEmpty())
            return std::nullopt;
        // A typed port beyond int must not wrap into another, valid port: it becomes one the link refuses.
        const int port = tcpPort_ < 0 || tcpPort_ > std::numeric_limits<int>::max() ? -1 : static_cast<int>(tcpPort_);
        return laser::Endpoint::tcp(host_.toStdString(), port);
    }
    if (port_.isEmpty())
        return std::nullopt;
    return laser::Endpoint::usb(port_.toStdString());
}

bool StudioStore::machineReady() const
{
    const auto current = endpoint();
    return current && !busy_ && !inspecting_ && approvedEndpoint_ == current && inspection_
        && inspection_->endpoint == *current;
}

QString StudioStore::connectionTitle() const
{
    const QString prefix = wireless_ ? QStringLiteral("Wi‑Fi") : QStringLiteral("USB");
    const auto current = endpoint();
    if (current && approvedEndpoint_ == current)
        return prefix + QStringLiteral(" · готов");
    if (inspecting_)
        return prefix + QStringLiteral(" · опрос");
    if (current && inspection_ && inspection_->endpoint == *current)
        return prefix + QStringLiteral(" · подтвердите");
    if (!current)
        return prefix + QStringLiteral(" · не подключён");
    return prefix + QStringLiteral(" · проверьте");
}

const std::optional<EngravingPreviewRequest>& StudioStore::engravingRequest() const
{
    // Every write of the project or the selection passes markDirty, which drops the kept value.
    if (!engravingRequest_) {
        const auto index = selectedIndex();
        if (index)
            engravingRequest_.emplace(EngravingPreviewRequest{project_.layers[*index], project_.machine});
        else
            engravingRequest_.emplace(std::nullopt);
    }
    return *engravingRequest_;
}

void StudioStore::setProject(laser::Project project)
{
    assign(project_, std::move(project), Field::project);
}

void StudioStore::setSelected(std::optional<laser::Uuid> selected)
{
    assign(selected_, std::move(selected), Field::selected);
}

void StudioStore::setNotice(QString notice)
{
    assign(notice_, std::move(notice), Field::notice);
}

void StudioStore::setStatus(QString status)
{
    assign(status_, std::move(status), Field::status);
}

void StudioStore::setWireless(bool wireless)
{
    assign(wireless_, wireless, Field::wireless);
}

void StudioStore::setHost(QString host)
{
    if (static_cast<std::size_t>(host.size()) > laser::Project::maxTextLength)
        return;
    assign(host_, std::move(host), Field::host);
}

void StudioStore::setTcpPort(std::int64_t port)
{
    assign(tcpPort_, port, Field::tcpPort);
}

void StudioStore::setHome(bool home)
{
    assign(home_, home, Field::home);
}

void StudioStore::updateLayer(const laser::Uuid& id, const std::function<void(laser::Layer&)>& mutate)
{
    laser::Layer* found = project_.find(id);
    if (!found)
        return;
    // The layer is edited where it stands: copying the project would copy every other layer too.
    laser::Layer edited = *found;
    mutate(edited);
    if (edited == *found || !laser::Project::textsFit(edited))
        return;
    ChangeBatch batch(*this);
    *found = std::move(edited);
    markDirty(Field::project);
}

void StudioStore::updateMachine(const std::function<void(laser::Machine&)>& mutate)
{
    laser::Machine edited = project_.machine;
    mutate(edited);
    if (edited == project_.machine || !laser::Project::textsFit(edited))
        return;
    ChangeBatch batch(*this);
    project_.machine = std::move(edited);
    markDirty(Field::project);
}

void StudioStore::setJobAnchor(std::optional<laser::JobAnchor> anchor)
{
    if (project_.jobAnchor == anchor)
        return;
    ChangeBatch batch(*this);
    project_.jobAnchor = anchor;
    markDirty(Field::project);
}

void StudioStore::replace(laser::Project project)
{
    {
        ChangeBatch batch(*this);
        std::optional<laser::Uuid> first;
        if (!project.layers.empty())
            first = project.layers.front().id;
        checkpoint_ = project;
        assign(project_, std::move(project), Field::project);
        assign(selected_, std::move(first), Field::selected);
        assign(previewRequest_, laser::Uuid::random(), Field::previewRequest);
        assign(status_, QStringLiteral("Готов к подготовке"), Field::status);
    }
#ifdef __GLIBC__
    // The former project (up to the 32 MiB of its file in rasters and texts, and the read buffer)
    // is free now; the allocator would otherwise keep it for the life of the process.
    malloc_trim(0);
#endif
}

} // namespace kestrune
