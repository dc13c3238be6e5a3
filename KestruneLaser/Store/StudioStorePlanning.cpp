// The plan of the project and the engraving preview of the selected layer, computed in the
// background after a settle wait and applied on the main thread only while the calling task
// still runs and its input is still the store's current one (the background work checks both; for
// the plan the input is the project's plan input, so an edit the planner never reads leaves it alone).

#include "KestruneLaser/Store/BackgroundWork.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Plan/Planner.hpp"

namespace kestrune {

namespace {

QString movesText(std::size_t moves)
{
    if (moves == 0)
        return QStringLiteral("Добавьте графику");
    // Plain digits, no grouping, one word form for every count.
    return QString::number(moves) + QStringLiteral(" перемещений");
}

struct Planned {
    StudioStore::PlanPointer plan;
    StudioStore::PlanPointer positioned;
};

// What the main thread needs of a preview plan; its moves stay on the worker.
struct Previewed {
    std::optional<laser::Raster> raster;
    double seconds = 0;
};

} // namespace

void StudioStore::rebuild(const PlanInput& input, std::stop_token stop)
{
    if (planning_.plan && compiled_ == input)
        return;
    {
        ChangeBatch batch(*this);
        assign(planning_.plan, PlanPointer());
        assign(planning_.positionedPlan, PlanPointer());
        compiled_.reset(); // the layers it was made from go with it
        assign(planning_.planMessage, QStringLiteral("Расчёт траекторий…"));
        resetJobProgress();
        // A file exported before holds a plan that is no longer the project's.
        endNotice(NoticeTopic::exportedPlan);
    }
    // One copy of the input, shared by the worker and the test of whether it is still current (a
    // plan input compares with the project without copying its layers).
    work_->start(
        planSettleMilliseconds, std::move(stop), std::make_shared<const PlanInput>(input),
        [this]() -> const laser::Project& { return document_.project; },
        [](const PlanInput& planned, std::stop_token planning) {
            auto plan = std::make_shared<const laser::Plan>(laser::Planner::make(planned.project(), planning));
            // Without an anchor the positioned plan is the plan itself: share it, not a copy.
            PlanPointer positioned = planned.jobAnchor
                ? std::make_shared<const laser::Plan>(plan->positioned(planned.jobAnchor))
                : plan;
            return Planned{std::move(plan), std::move(positioned)};
        },
        [this](const PlanInput& planned, JobOutcome<Planned> outcome) {
            ChangeBatch batch(*this);
            if (!outcome.value) {
                assign(planning_.planMessage, outcome.error);
                return;
            }
            assign(planning_.plan, outcome.value->plan);
            assign(planning_.positionedPlan, outcome.value->positioned);
            compiled_ = planned;
            assign(planning_.planMessage, movesText(outcome.value->plan->moves.size()));
        });
}

bool StudioStore::planCurrent() const
{
    return planning_.positionedPlan && compiled_ && compiled_->matches(document_.project)
        && !planning_.positionedPlan->moves.empty();
}

void StudioStore::updateEngravingPreview(const std::optional<EngravingPreviewRequest>& request, std::stop_token stop)
{
    assign(planning_.engravingPreview, std::optional<EngravingPreviewResult>());
    if (!request)
        return;
    work_->start(
        previewSettleMilliseconds, std::move(stop), std::make_shared<const EngravingPreviewRequest>(*request),
        [this]() -> const std::optional<EngravingPreviewRequest>& { return engravingRequest(); },
        [](const EngravingPreviewRequest& previewed, std::stop_token previewing) {
            laser::Plan plan = laser::Planner::preview(previewed.layer, previewed.machine, previewing);
            return Previewed{std::move(plan.engravingRaster), plan.estimatedSeconds};
        },
        [this](const EngravingPreviewRequest& previewed, JobOutcome<Previewed> outcome) {
            EngravingPreviewResult result;
            result.request = previewed;
            if (outcome.value) {
                // The planner has refused a power outside 0…100 and an invalid maxPWM already.
                const laser::Machine& machine = previewed.machine;
                const laser::Layer& layer = previewed.layer;
                result.raster = std::move(outcome.value->raster);
                result.shade = laser::Plan::relativeEngravingShade(
                    machine.pwm(layer.power), machine.maxPWM, layer.feed, layer.passes);
                result.seconds = outcome.value->seconds;
            } else {
                result.error = outcome.error;
            }
            assign(planning_.engravingPreview, std::optional<EngravingPreviewResult>(std::move(result)));
        });
}

} // namespace kestrune
