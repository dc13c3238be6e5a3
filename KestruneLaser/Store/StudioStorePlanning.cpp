// The plan of the project and the engraving preview of the selected layer, computed on the
// store's thread pool after a settle wait and applied on the main thread only while the calling
// task still runs and its input is still the store's current one.

#include "KestruneLaser/Store/ErrorMessage.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Plan/Planner.hpp"

#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>


namespace kestrune {

struct StudioStore::PlanOutcome {
    PlanPointer plan;
    PlanPointer positioned;
    std::optional<QString> error; // none with a plan, and after a stop
};

// What the main thread needs of a preview plan; its moves stay on the worker.
struct StudioStore::PreviewOutcome {
    bool planned = false;
    std::optional<laser::Raster> raster;
    double seconds = 0;
    std::optional<QString> error;
};

namespace {

// The token a pool job hands the core: stopped when the calling task stops or the store goes.
// The callbacks run on the thread that requests the stop.
class JobStop {
public:
    JobStop(const std::stop_token& caller, const std::stop_token& shutdown)
        : fromCaller_(caller, Forward{source_}), fromShutdown_(shutdown, Forward{source_})
    {
    }

    std::stop_token token() const { return source_.get_token(); }

private:
    struct Forward {
        std::stop_source target;
        void operator()() noexcept { target.request_stop(); }
    };

    std::stop_source source_;
    std::stop_callback<Forward> fromCaller_;
    std::stop_callback<Forward> fromShutdown_;
};

QString movesText(std::size_t moves)
{
    if (moves == 0)
        return QStringLiteral("Добавьте графику");
    // Plain digits, no grouping, one word form for every count.
    return QString::number(moves) + QStringLiteral(" перемещений");
}

} // namespace

void StudioStore::rebuild(const laser::Project& project, std::stop_token stop)
{
    if (plan_ && compiled_ == project)
        return;
    {
        ChangeBatch batch(*this);
        assign(plan_, PlanPointer(), Field::plan);
        assign(positionedPlan_, PlanPointer(), Field::positionedPlan);
        assign(planMessage_, QStringLiteral("Расчёт траекторий…"), Field::planMessage);
        assign(finishedMoves_, std::int64_t{0}, Field::finishedMoves);
        assign(accepted_, std::int64_t{0}, Field::accepted);
        assign(total_, std::int64_t{0}, Field::total);
    }
    // A burst of edits stops each wait before it ends, so only the last edit plans.
    QTimer::singleShot(planSettleMilliseconds, Qt::PreciseTimer, this,
        [this, project = laser::Project(project), stop]() mutable {
            if (stop.stop_requested())
                return;
            startPlanning(std::move(project), std::move(stop));
        });
}

void StudioStore::startPlanning(laser::Project project, std::stop_token stop)
{
    auto jobStop = std::make_shared<JobStop>(stop, shutdown_.get_token());
    pool_->start([this, project = std::move(project), stop = std::move(stop), jobStop]() mutable {
        PlanOutcome outcome;
        try {
            auto plan = std::make_shared<const laser::Plan>(laser::Planner::make(project, jobStop->token()));
            // Without an anchor the positioned plan is the plan itself: share it, not a copy.
            outcome.positioned = project.jobAnchor
                ? std::make_shared<const laser::Plan>(plan->positioned(project.jobAnchor))
                : plan;
            outcome.plan = std::move(plan);
        } catch (const laser::Cancelled&) {
            // Superseded or shutting down: the main thread drops it by its token.
        } catch (...) {
            outcome.error = errorMessage(std::current_exception());
        }
        QMetaObject::invokeMethod(
            this,
            [this, project = std::move(project), stop = std::move(stop), outcome = std::move(outcome)] {
                finishPlanning(project, stop, outcome);
            },
            Qt::QueuedConnection);
    });
}

void StudioStore::finishPlanning(const laser::Project& project, const std::stop_token& stop, const PlanOutcome& outcome)
{
    if (stop.stop_requested() || !(project_ == project))
        return;
    ChangeBatch batch(*this);
    if (!outcome.plan) {
        // A stop that came from elsewhere than the caller leaves the pending state.
        if (outcome.error)
            assign(planMessage_, *outcome.error, Field::planMessage);
        return;
    }
    assign(plan_, outcome.plan, Field::plan);
    assign(positionedPlan_, outcome.positioned, Field::positionedPlan);
    compiled_ = project;
    assign(planMessage_, movesText(outcome.plan->moves.size()), Field::planMessage);
}

void StudioStore::updateEngravingPreview(const std::optional<EngravingPreviewRequest>& request, std::stop_token stop)
{
    assign(engravingPreview_, std::optional<EngravingPreviewResult>(), Field::engravingPreview);
    if (!request)
        return;
    QTimer::singleShot(previewSettleMilliseconds, Qt::PreciseTimer, this,
        [this, request = *request, stop]() mutable {
            if (stop.stop_requested())
                return;
            startPreview(std::move(request), std::move(stop));
        });
}

void StudioStore::startPreview(EngravingPreviewRequest request, std::stop_token stop)
{
    auto jobStop = std::make_shared<JobStop>(stop, shutdown_.get_token());
    pool_->start([this, request = std::move(request), stop = std::move(stop), jobStop]() mutable {
        PreviewOutcome outcome;
        try {
            laser::Plan plan = laser::Planner::preview(request.layer, request.machine, jobStop->token());
            outcome.raster = std::move(plan.engravingRaster);
            outcome.seconds = plan.estimatedSeconds;
            outcome.planned = true;
        } catch (const laser::Cancelled&) {
        } catch (...) {
            outcome.error = errorMessage(std::current_exception());
        }
        QMetaObject::invokeMethod(
            this,
            [this, request = std::move(request), stop = std::move(stop), outcome = std::move(outcome)] {
                finishPreview(request, stop, outcome);
            },
            Qt::QueuedConnection);
    });
}

void StudioStore::finishPreview(const EngravingPreviewRequest& request, const std::stop_token& stop,
    const PreviewOutcome& outcome)
{
    const auto& current = engravingRequest();
    if (stop.stop_requested() || !current || !(*current == request))
        return;
    EngravingPreviewResult result;
    result.request = request;
    if (outcome.planned) {
        // The planner has refused a power outside 0…100 and an invalid maxPWM already.
        const laser::Machine& machine = request.machine;
        result.raster = outcome.raster;
        result.shade = laser::Plan::relativeEngravingShade(
            machine.pwm(request.layer.power), machine.maxPWM, request.layer.feed, request.layer.passes);
        result.seconds = outcome.seconds;
    } else if (outcome.error) {
        result.error = outcome.error;
    } else {
        return;
    }
    assign(engravingPreview_, std::optional<EngravingPreviewResult>(std::move(result)), Field::engravingPreview);
}

} // namespace kestrune
