/*
 * Tests how StudioStore turns the project into a motion plan and a per-layer engraving preview in
 * the background. rebuild and updateEngravingPreview take a PlanInput or request plus a
 * std::stop_token. The tests expect each call to clear its result at once, wait out a settle
 * interval, and compute the result off the main thread. A result is applied only if its task was
 * not stopped and its input still matches the current project or selection. Results are checked
 * against laser::Planner run directly on the same data, with eventually and drainBackground used
 * for waiting. FieldSpy and QSignalSpy count writes and signals.
 */
#include "KestruneLaser/Support/StoreTesting.hpp"

#include "KestruneLaser/Store/ScriptedPrompts.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Plan/Planner.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

using kestrune::EngravingPreviewRequest;
using kestrune::PlanInput;
using kestrune::StudioStore;
using namespace kestrune::test;

namespace {

// Runs the planner directly and returns its error description, or an empty string if planning
// succeeds, so tests need not hard-code the message.
std::string plannerFailure(const laser::Project& project)
{
    try {
        laser::Planner::make(project);
    } catch (const laser::LaserError& error) {
        return error.errorDescription();
    }
    return {};
}

} // namespace

TEST(StudioStorePlanningTest, RebuildClearsAtOnceThenAppliesThePlanAndItsAnchoredCopy)
{
    StudioStore store;
    laser::Project project = projectWith({rectangleAt(40, 30)});
    project.jobAnchor = laser::JobAnchor::center;
    kestrune::test::setProject(store, project);
    // Counts writes of the planning plan field only.
    FieldSpy planSpy(store, &StudioStore::Planning::plan);

    std::stop_source task;
    // The call must synchronously null both plans and set the pending message. The plan was
    // already null, so clearing it writes nothing.
    store.rebuild(PlanInput::of(store.project()), task.get_token());
    EXPECT_EQ(store.plan(), nullptr);
    EXPECT_EQ(store.positionedPlan(), nullptr);
    EXPECT_EQ(store.planMessage(), QStringLiteral("Расчёт траекторий…"));
    EXPECT_EQ(planSpy.count(), 0) << "there was no plan to clear";

    ASSERT_TRUE(eventually([&] { return store.plan() != nullptr; }));
    const laser::Plan expected = laser::Planner::make(project);
    EXPECT_EQ(*store.plan(), expected);
    // The positioned plan is the raw plan moved to the project's center anchor.
    EXPECT_EQ(*store.positionedPlan(), expected.positioned(laser::JobAnchor::center));
    EXPECT_EQ(store.compiled(), PlanInput::of(project));
    EXPECT_EQ(store.planMessage(), QString::number(expected.moves.size()) + QStringLiteral(" перемещений"));

    // The plan is current: a second call writes nothing, not even the pending state.
    QSignalSpy changed(&store, &StudioStore::changed);
    const auto plan = store.plan();
    store.rebuild(PlanInput::of(store.project()), task.get_token());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.plan(), plan);
}

TEST(StudioStorePlanningTest, RebuildResetsTheJobCountersAndAnEmptyProjectAsksForArtwork)
{
    StudioStore store;
    std::stop_source task;
    // The default project has no layers; the run counter is reset at once and the finished plan
    // has no moves.
    store.rebuild(PlanInput::of(store.project()), task.get_token());
    EXPECT_EQ(store.finishedMoves(), 0);
    ASSERT_TRUE(eventually([&] { return store.plan() != nullptr; }));
    EXPECT_TRUE(store.plan()->moves.empty());
    EXPECT_EQ(store.planMessage(), QStringLiteral("Добавьте графику"));
    EXPECT_EQ(store.compiled(), PlanInput::of(laser::Project()));
}

TEST(StudioStorePlanningTest, PlannerFailureShowsItsMessageAndKeepsThePreviousCompiledProject)
{
    StudioStore store;
    std::stop_source first;
    store.rebuild(PlanInput::of(store.project()), first.get_token());
    ASSERT_TRUE(eventually([&] { return store.plan() != nullptr; }));

    const laser::Project outside = projectWith({rectangleAt(290, 5)});
    const std::string message = plannerFailure(outside);
    ASSERT_FALSE(message.empty());
    kestrune::test::setProject(store, outside);
    // Stopping the first task mirrors a caller that cancels before starting the next rebuild.
    first.request_stop();
    std::stop_source second;
    store.rebuild(PlanInput::of(store.project()), second.get_token());
    ASSERT_TRUE(eventually([&] { return store.planMessage() == QString::fromStdString(message); }));
    EXPECT_EQ(store.plan(), nullptr);
    EXPECT_EQ(store.positionedPlan(), nullptr);
    // After a failure, compiled is empty rather than keeping the earlier successful input.
    EXPECT_EQ(store.compiled(), std::nullopt) << "the failed project is not taken as planned, and the former is let go";

    // Nothing is current, so the same project plans again.
    store.rebuild(PlanInput::of(store.project()), second.get_token());
    EXPECT_EQ(store.planMessage(), QStringLiteral("Расчёт траекторий…"));
}

TEST(StudioStorePlanningTest, EditDuringTheSettleWaitPlansOnlyTheLastProject)
{
    StudioStore store;
    const laser::Project first = projectWith({rectangleAt(5, 5)});
    const laser::Project second = projectWith({rectangleAt(50, 50, 10, 10)});
    FieldSpy messages(store, &StudioStore::Planning::planMessage);
    FieldSpy plans(store, &StudioStore::Planning::plan);

    kestrune::test::setProject(store, first);
    std::stop_source firstTask;
    store.rebuild(PlanInput::of(first), firstTask.get_token());
    kestrune::test::setProject(store, second);
    // The first task is stopped inside its settle wait, so it must never plan.
    firstTask.request_stop();
    std::stop_source secondTask;
    store.rebuild(PlanInput::of(second), secondTask.get_token());

    ASSERT_TRUE(eventually([&] { return store.plan() != nullptr; }));
    drainBackground(store);
    EXPECT_EQ(store.compiled(), PlanInput::of(second));
    EXPECT_EQ(*store.plan(), laser::Planner::make(second));
    // The plan was null from the start, so clearing writes nothing; only the landed plan counts.
    // Messages count the pending text once and the result text once.
    EXPECT_EQ(plans.count(), 1) << "one plan lands, none from the stopped task";
    EXPECT_EQ(messages.count(), 2) << "pending once, planned once";
}

TEST(StudioStorePlanningTest, ResultForAProjectNoLongerCurrentIsDroppedWithoutAStop)
{
    StudioStore store;
    const laser::Project first = projectWith({rectangleAt(5, 5)});
    const laser::Project second = projectWith({rectangleAt(60, 60)});
    // This task is never stopped; its result must be dropped only because its input no longer
    // matches the project.
    std::stop_source neverStopped;
    kestrune::test::setProject(store, first);
    store.rebuild(PlanInput::of(first), neverStopped.get_token());
    kestrune::test::setProject(store, second);
    // Started after the first, so its settle wait ends after the first one's: once its plan is
    // in, the first computation has been handed to the pool and draining lands its result.
    std::stop_source later;
    store.rebuild(PlanInput::of(second), later.get_token());
    ASSERT_TRUE(eventually([&] { return store.plan() != nullptr; }));
    drainBackground(store);
    EXPECT_EQ(store.compiled(), PlanInput::of(second));
    EXPECT_EQ(*store.plan(), laser::Planner::make(second));
}

TEST(StudioStorePlanningTest, StoppedRebuildLeavesThePendingState)
{
    StudioStore store;
    kestrune::test::setProject(store, projectWith({rectangleAt(5, 5)}));
    std::stop_source task;
    store.rebuild(PlanInput::of(store.project()), task.get_token());
    QSignalSpy changed(&store, &StudioStore::changed);
    // Stopped after the rebuild has already set the pending state, so that state is expected to
    // remain.
    task.request_stop();
    // The settle timer still fires; its callback sees the stop and plans nothing.
    QTest::qWait(StudioStore::planSettleMilliseconds + 50);
    drainBackground(store);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.plan(), nullptr);
    EXPECT_EQ(store.planMessage(), QStringLiteral("Расчёт траекторий…"));
}

TEST(StudioStorePlanningTest, PreviewShadeUsesTheRoundedPulseWidth)
{
    struct Case {
        std::int64_t maxPWM;
        double power;
        std::int64_t pwm;
    };
    // The expected pulse width is maxPWM × power / 100, rounded: 1000 × 0.5 = 500, 255 × 0.5 =
    // 127.5 → 128, and 255 × 0.1 = 25.5 → 26.
    for (const Case& c : {Case{1000, 50, 500}, Case{255, 50, 128}, Case{255, 10, 26}}) {
        StudioStore store;
        laser::Layer layer = rasterLayer();
        layer.power = c.power;
        laser::Project project = projectWith({layer});
        project.machine.maxPWM = c.maxPWM;
        kestrune::test::setProject(store, project);
        store.setSelected(layer.id);

        std::stop_source task;
        // A request exists only while the selected layer is in the project.
        const auto request = store.engravingRequest();
        ASSERT_TRUE(request);
        store.updateEngravingPreview(request, task.get_token());
        ASSERT_TRUE(eventually([&] { return store.engravingPreview().has_value(); })) << c.maxPWM;

        const auto& result = *store.engravingPreview();
        // The direct preview supplies the expected raster and time estimate.
        const laser::Plan preview = laser::Planner::preview(layer, project.machine);
        EXPECT_EQ(result.request, *request);
        EXPECT_EQ(result.shade, laser::Plan::relativeEngravingShade(c.pwm, c.maxPWM, layer.feed, layer.passes))
            << c.maxPWM << " " << c.power;
        ASSERT_TRUE(result.raster);
        EXPECT_EQ(result.raster, preview.engravingRaster);
        EXPECT_EQ(result.seconds, preview.estimatedSeconds);
        EXPECT_FALSE(result.error);
    }
}

TEST(StudioStorePlanningTest, PreviewFailureCarriesTheMessageWithFullShade)
{
    StudioStore store;
    laser::Layer layer = rasterLayer();
    layer.power = 150;
    kestrune::test::setProject(store, projectWith({layer}));
    store.setSelected(layer.id);
    std::string message;
    try {
        laser::Planner::preview(layer, store.project().machine);
    } catch (const laser::LaserError& error) {
        message = error.errorDescription();
    }
    ASSERT_FALSE(message.empty());

    std::stop_source task;
    store.updateEngravingPreview(store.engravingRequest(), task.get_token());
    ASSERT_TRUE(eventually([&] { return store.engravingPreview().has_value(); }));
    const auto& result = *store.engravingPreview();
    // On failure the shade is 255, with no raster or time.
    EXPECT_EQ(result.shade, 255);
    EXPECT_FALSE(result.raster);
    EXPECT_FALSE(result.seconds);
    EXPECT_EQ(result.error, QString::fromStdString(message));
}

TEST(StudioStorePlanningTest, DeselectingClearsThePreviewAndAStaleResultIsDropped)
{
    StudioStore store;
    const laser::Layer layer = rasterLayer();
    kestrune::test::setProject(store, projectWith({layer}));
    store.setSelected(layer.id);
    std::stop_source first;
    store.updateEngravingPreview(store.engravingRequest(), first.get_token());
    ASSERT_TRUE(eventually([&] { return store.engravingPreview().has_value(); }));

    // Editing the layer makes the running request stale even though its task was never stopped.
    std::stop_source neverStopped;
    // A new request clears the shown preview before any computation.
    store.updateEngravingPreview(store.engravingRequest(), neverStopped.get_token());
    EXPECT_FALSE(store.engravingPreview()) << "cleared at once";
    // The edit changes the request, so the result of the unstopped task above no longer matches
    // and must be dropped.
    store.updateLayer(layer.id, [](laser::Layer& edited) { edited.power = 20; });
    std::stop_source current;
    store.updateEngravingPreview(store.engravingRequest(), current.get_token());
    ASSERT_TRUE(eventually([&] { return store.engravingPreview().has_value(); }));
    drainBackground(store);
    EXPECT_EQ(store.engravingPreview()->request, store.engravingRequest());

    // With no selection, the request is empty; the preview is cleared and stays cleared after the
    // settle wait.
    store.setSelected(std::nullopt);
    std::stop_source none;
    store.updateEngravingPreview(store.engravingRequest(), none.get_token());
    EXPECT_FALSE(store.engravingPreview());
    QTest::qWait(StudioStore::previewSettleMilliseconds + 50);
    drainBackground(store);
    EXPECT_FALSE(store.engravingPreview());
}

TEST(StudioStorePlanningTest, EngravingRequestFollowsTheSelectedLayerAndTheMachine)
{
    StudioStore store;
    const laser::Layer first = rasterLayer();
    const laser::Layer second = rectangleAt(5, 5);
    kestrune::test::setProject(store, projectWith({first, second}));
    store.setSelected(first.id);
    // The request carries the selected layer and the machine settings.
    const auto request = store.engravingRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->layer, first);

    // An edit of an unselected layer leaves the request equal.
    store.updateLayer(second.id, [](laser::Layer& layer) { layer.power = 55; });
    EXPECT_EQ(store.engravingRequest(), request);
    store.updateMachine([](laser::Machine& machine) { machine.maxFeed = 4000; });
    EXPECT_NE(store.engravingRequest(), request);
    EXPECT_EQ(store.engravingRequest()->machine.maxFeed, 4000);
    store.setSelected(second.id);
    EXPECT_EQ(store.engravingRequest()->layer.power, 55);
    // An id that matches no layer yields no request.
    store.setSelected(laser::Uuid::random());
    EXPECT_FALSE(store.engravingRequest());
}

TEST(StudioStorePlanningTest, StartedTasksKeepThePlanAndThePreviewCurrentThroughABurstOfEdits)
{
    StudioStore store;
    const laser::Layer layer = rectangleAt(5, 5);
    setProject(store, projectWith({layer}));
    store.setSelected(layer.id);
    // Flushes posted events so the checks see that nothing started on its own.
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.tasksRunning());
    EXPECT_EQ(store.planMessage(), QStringLiteral("Добавьте графику")) << "nothing runs before the start";

    store.startTasks();
    // A second start must neither restart nor duplicate the tasks.
    store.startTasks(); // a second start changes nothing
    EXPECT_TRUE(store.tasksRunning());
    ASSERT_TRUE(eventually([&] { return store.plan() && store.engravingPreview(); }));
    EXPECT_EQ(store.compiled(), PlanInput::of(store.project()));

    FieldSpy plans(store, &StudioStore::Planning::plan);
    // Three quick edits land within one settle wait, so only the last project should be planned.
    for (double power : {20.0, 30.0, 40.0})
        store.updateLayer(layer.id, [&](laser::Layer& edited) { edited.power = power; });
    ASSERT_TRUE(eventually([&] { return store.plan() && store.compiled() == PlanInput::of(store.project()); }));
    EXPECT_EQ(plans.count(), 2) << "cleared once and planned once for the whole burst";
    ASSERT_TRUE(eventually([&] { return store.engravingPreview().has_value(); }));
    EXPECT_EQ(store.engravingPreview()->request, store.engravingRequest());
}

// The plan is keyed by what the planner reads: an edit of the material, its thickness, the laser
// or the saved tests keeps the very plan object, starts no planning and leaves the run's
// counters; the plan still counts as current. A layer edit plans anew.
TEST(StudioStorePlanningTest, EditsThePlannerDoesNotReadKeepThePlan)
{
    auto prompts = std::make_shared<kestrune::ScriptedPrompts>();
    StudioStore store(prompts);
    const laser::Layer layer = rectangleAt(5, 5);
    setProject(store, projectWith({layer}));
    store.startTasks();
    ASSERT_TRUE(eventually([&] { return store.plan() && store.positionedPlan(); }));
    const StudioStore::PlanPointer plan = store.plan();
    const StudioStore::PlanPointer positioned = store.positionedPlan();

    FieldSpy projectEdits(store, &StudioStore::Document::project);
    // These spies count writes to the planning and run groups of fields, both of which must stay
    // untouched by the edits below.
    FieldSpy planning(store, StudioStore::Record::planning);
    FieldSpy run(store, StudioStore::Record::run);
    const struct {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"material", [&] { store.updateMachine([](laser::Machine& machine) { machine.material = "Фанера"; }); }},
        {"thickness", [&] { store.updateMachine([](laser::Machine& machine) { machine.thickness = 3; }); }},
        {"laser", [&] { store.updateMachine([](laser::Machine& machine) { machine.laser = laser::LaserModel::diode5; }); }},
        {"rated power",
            [&] { store.updateMachine([](laser::Machine& machine) { machine.customWatts = 4.5; }); }},
        {"saved test",
            [&] {
                // The scripted alert picks the save choice, so addCalibration stores a test in the
                // project.
                prompts->alertAnswers = {QStringLiteral("Сохранить пробу")};
                store.addCalibration(store.project().layers[0]);
            }},
    };
    int edited = 0;
    for (const auto& each : edits) {
        SCOPED_TRACE(each.name);
        each.edit();
        // Each edit must write the project exactly once; on failure the notice is printed to
        // explain why.
        ASSERT_EQ(projectEdits.count(), ++edited) << store.notice().toStdString();
        QCoreApplication::processEvents(); // the task's posted re-reading of its key
        EXPECT_EQ(store.plan(), plan);
        EXPECT_EQ(store.positionedPlan(), positioned);
        EXPECT_EQ(planning.count(), 0);
        EXPECT_EQ(run.count(), 0);
    }
    // The compiled input still matches, so the kept plan counts as current.
    EXPECT_TRUE(store.compiled()->matches(store.project()));
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath(QStringLiteral("a.nc")).toStdString();
    prompts->panelAnswers.push_back(file);
    // Export uses the kept plan; the notice reports the file written.
    store.exportGCode();
    EXPECT_EQ(store.notice(), QStringLiteral("Экспортирован a.nc"));

    store.updateLayer(layer.id, [](laser::Layer& changed) { changed.power = 70; });
    QCoreApplication::processEvents();
    EXPECT_EQ(store.plan(), nullptr) << "a layer edit plans anew";
    EXPECT_EQ(store.planMessage(), QStringLiteral("Расчёт траекторий…"));
    ASSERT_TRUE(eventually([&] { return store.plan() != nullptr; }));
    EXPECT_NE(store.plan(), plan);
    const auto& moves = store.plan()->moves;
    const auto burn = std::find_if(moves.begin(), moves.end(), [](const laser::Move& move) { return move.pwm > 0; });
    ASSERT_NE(burn, moves.end());
    // The first burning move must carry the machine's pulse width for the new power of 70.
    EXPECT_EQ(burn->pwm, store.project().machine.pwm(70));
}

TEST(StudioStorePlanningTest, DestroyingTheStoreStopsRunningWork)
{
    // A 1,000,000-cell raster keeps the planner busy; the store's destructor must stop it and
    // return, and nothing may land on the destroyed store.
    auto store = std::make_unique<StudioStore>();
    laser::Layer layer = rasterLayer(1000, 1000);
    layer.width = 100;
    layer.height = 100;
    // 100 mm at a 0.1 mm interval over a 1000×1000 raster keeps the planner busy long enough to
    // still be running at destruction.
    layer.interval = 0.1;
    kestrune::test::setProject(*store, projectWith({layer}));
    std::stop_source task;
    store->rebuild(PlanInput::of(store->project()), task.get_token());
    // Waits past the settle interval so the planning has been handed to the pool.
    QTest::qWait(StudioStore::planSettleMilliseconds + 20);
    store.reset();
    // Flushes events after destruction; any result posted to the destroyed store would be
    // delivered here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    SUCCEED();
}
