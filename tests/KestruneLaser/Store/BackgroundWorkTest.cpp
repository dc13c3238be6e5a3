#include "KestruneLaser/Store/BackgroundWork.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <future>
#include <chrono>
#include <mutex>
#include <vector>

using kestrune::BackgroundWork;
using kestrune::JobEnd;
using kestrune::JobOutcome;

namespace {

constexpr int endWait = 10'000; // ms, a generous bound for a sanitizer build

// What the owner holds and what reached it of one job.
struct Owner {
    QObject object;
    int held = 1; // the value jobs start from
    std::vector<JobOutcome<int>> applied;
    std::vector<JobEnd> ends;
    std::atomic<int> computed = 0;

    // On the pool after `settle`, or at once on a thread of its own.
    template <typename Compute>
    void start(BackgroundWork& work, int settle, std::stop_token stop, Compute compute, bool ownThread = false)
    {
        auto current = [this]() -> const int& { return held; };
        auto counted = [this, compute](const int& input, std::stop_token token) {
            ++computed;
            return compute(input, token);
        };
        auto apply = [this](const int& input, JobOutcome<int> outcome) {
            EXPECT_EQ(input, held) << "applied only while its input is held";
            applied.push_back(std::move(outcome));
        };
        auto finished = [this](JobEnd end) { ends.push_back(end); };
        if (ownThread)
            work.startOnOwnThread(std::move(stop), std::make_shared<const int>(held), current, counted, apply, finished);
        else
            work.start(settle, std::move(stop), std::make_shared<const int>(held), current, counted, apply, finished);
    }

    bool ended(std::size_t count = 1)
    {
        return QTest::qWaitFor([&] { return ends.size() >= count; }, endWait);
    }
};

} // namespace

TEST(BackgroundWorkTest, AppliesOnlyACurrentOutcomeAndAlwaysSaysHowTheJobEnded)
{
    enum class Meanwhile { nothing, inputChanges, inputChangesAndReturns, stopped };
    const struct Case {
        const char* name;
        int settle;
        Meanwhile meanwhile;
        int failWith; // 0: computes twice the input; 1: the core's error; 2: another exception; 3: the core stops
        JobEnd end;
        std::optional<int> value;
        QString error;
    } cases[] = {
        {"current", 0, Meanwhile::nothing, 0, JobEnd::done, 2, {}},
        {"current after a settle wait", 20, Meanwhile::nothing, 0, JobEnd::done, 2, {}},
        {"the core refuses", 0, Meanwhile::nothing, 1, JobEnd::failed, {}, QStringLiteral("Предел")},
        {"a foreign failure", 0, Meanwhile::nothing, 2, JobEnd::failed, {}, QStringLiteral("сломалось")},
        {"the core stops", 0, Meanwhile::nothing, 3, JobEnd::cancelled, {}, {}},
        {"input superseded", 0, Meanwhile::inputChanges, 0, JobEnd::cancelled, {}, {}},
        {"a superseded failure", 0, Meanwhile::inputChanges, 2, JobEnd::cancelled, {}, {}},
        {"input back to the start", 0, Meanwhile::inputChangesAndReturns, 0, JobEnd::done, 2, {}},
        {"stopped while computing", 0, Meanwhile::stopped, 0, JobEnd::cancelled, {}, {}},
        {"stopped while settling", 20, Meanwhile::stopped, 0, JobEnd::cancelled, {}, {}},
    };
    for (const bool ownThread : {false, true})
    for (const Case& c : cases) {
        if (ownThread && c.settle > 0)
            continue; // a job on its own thread starts at once
        SCOPED_TRACE(std::string(c.name) + (ownThread ? ", on its own thread" : ", on the pool"));
        Owner owner;
        BackgroundWork work(&owner.object, 2);
        std::stop_source stop;
        owner.start(
            work, c.settle, stop.get_token(),
            [failWith = c.failWith](const int& input, std::stop_token) {
                if (failWith == 1)
                    throw laser::LaserError::invalid("Предел");
                if (failWith == 2)
                    throw std::runtime_error("сломалось");
                if (failWith == 3)
                    throw laser::Cancelled();
                return input * 2;
            },
            ownThread);
        // No event is handled before these: whatever the job computes lands after them.
        if (c.meanwhile == Meanwhile::inputChanges || c.meanwhile == Meanwhile::inputChangesAndReturns)
            owner.held = 7;
        if (c.meanwhile == Meanwhile::inputChangesAndReturns)
            owner.held = 1;
        if (c.meanwhile == Meanwhile::stopped)
            stop.request_stop();

        ASSERT_TRUE(owner.ended());
        QCoreApplication::processEvents();
        EXPECT_EQ(owner.ends, std::vector<JobEnd>{c.end}) << "exactly one end";
        if (c.settle > 0 && c.meanwhile == Meanwhile::stopped) {
            EXPECT_EQ(owner.computed, 0) << "a wait stopped before its end computes nothing";
        }
        if (c.end == JobEnd::cancelled) {
            EXPECT_TRUE(owner.applied.empty());
            continue;
        }
        ASSERT_EQ(owner.applied.size(), 1u);
        EXPECT_EQ(owner.applied[0].value, c.value);
        EXPECT_EQ(owner.applied[0].error, c.error);
    }
}

TEST(BackgroundWorkTest, NothingLandsOnceTheWorkIsGone)
{
    Owner owner;
    {
        BackgroundWork work(&owner.object, 1);
        owner.start(work, 0, {}, [](const int& input, std::stop_token) { return input; });
        owner.start(work, 10'000, {}, [](const int& input, std::stop_token) { return input; });
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.applied.empty());
    EXPECT_TRUE(owner.ends.empty());
    EXPECT_LE(owner.computed, 1) << "the waiting job never computes";
}

namespace {

// Notes the thread that destroys it.
struct Sentinel {
    Sentinel(std::mutex* lock, std::vector<std::thread::id>* destroyedOn) : lock(lock), destroyedOn(destroyedOn) { }
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;
    std::mutex* lock;
    std::vector<std::thread::id>* destroyedOn;
    ~Sentinel()
    {
        std::lock_guard guard(*lock);
        destroyedOn->push_back(std::this_thread::get_id());
    }
};

} // namespace

// What the owner gave a job besides its computation (what it holds now, what to apply, what to
// do at the end) and what the job handed back are let go on the owner's thread: when the job
// lands, and when the owner goes before it does.
TEST(BackgroundWorkTest, TheOwnersPartsOfAJobGoOnTheOwnersThread)
{
    const std::thread::id ownersThread = std::this_thread::get_id();
    std::mutex lock;
    std::vector<std::thread::id> destroyedOn;
    const auto sentinel = [&] { return std::make_shared<Sentinel>(&lock, &destroyedOn); };
    for (const bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "on its own thread" : "on the pool");
        destroyedOn.clear();
        QObject owner;
        BackgroundWork work(&owner, 1);
        int ended = 0;
        // Each of the owner's callables holds a sentinel, and so does the value handed back.
        auto current = [held = sentinel()] { return 1; };
        auto compute = [&sentinel](const int&, std::stop_token) { return sentinel(); };
        auto apply = [held = sentinel()](const int&, JobOutcome<std::shared_ptr<Sentinel>>) { };
        auto finished = [held = sentinel(), &ended](JobEnd) { ++ended; };
        if (ownThread) {
            work.startOnOwnThread(
                {}, std::make_shared<const int>(1), std::move(current), compute, std::move(apply), std::move(finished));
        } else {
            work.start(
                0, {}, std::make_shared<const int>(1), std::move(current), compute, std::move(apply), std::move(finished));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1; }, endWait));
        std::lock_guard guard(lock);
        EXPECT_EQ(destroyedOn, std::vector<std::thread::id>(4, ownersThread));
    }
}

// A job on its own thread holds up neither the owner nor its going: the destructor returns while
// the computation still runs, having let go of everything of the owner's, and the computation's
// outcome then goes nowhere.
TEST(BackgroundWorkTest, TheGoingDoesNotWaitForAJobOnItsOwnThread)
{
    const std::thread::id ownersThread = std::this_thread::get_id();
    std::mutex lock;
    std::vector<std::thread::id> destroyedOn;
    std::promise<void> began;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> computing = true;
    Owner owner;
    {
        auto work = std::make_unique<BackgroundWork>(&owner.object, 1);
        const auto sentinel = [&] { return std::make_shared<Sentinel>(&lock, &destroyedOn); };
        work->startOnOwnThread(
            {}, std::make_shared<const int>(1), [held = sentinel()] { return 1; },
            [&began, released, &computing](const int& input, std::stop_token) {
                began.set_value();
                released.wait();
                computing = false;
                return input;
            },
            [held = sentinel(), &owner](const int&, JobOutcome<int> outcome) {
                owner.applied.push_back(std::move(outcome));
            },
            [held = sentinel(), &owner](JobEnd end) { owner.ends.push_back(end); });
        ASSERT_EQ(began.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);

        // Had the destructor waited, this would let the computation go, a minute late.
        std::promise<void> gone;
        auto watchdog = std::async(std::launch::async, [&release, going = gone.get_future()] {
            if (going.wait_for(std::chrono::minutes(1)) == std::future_status::ready)
                return false;
            release.set_value();
            return true;
        });
        work.reset();
        const bool stillComputing = computing;
        gone.set_value();
        const bool releasedByWatchdog = watchdog.get();
        EXPECT_TRUE(stillComputing && !releasedByWatchdog) << "the destructor waited for the computation";
        {
            std::lock_guard guard(lock);
            EXPECT_EQ(destroyedOn, std::vector<std::thread::id>(3, ownersThread))
                << "the owner's callables outlived the owner, or went on another thread";
        }
        if (!releasedByWatchdog)
            release.set_value();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !computing; }, endWait));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.applied.empty());
    EXPECT_TRUE(owner.ends.empty());
}

// The idle call comes once no job waits or computes and what the last one handed back is gone,
// however the jobs ended; with nothing under way, in the next turn of the event loop.
TEST(BackgroundWorkTest, IdleComesWhenEveryJobHasEndedAndLetGo)
{
    QObject owner;
    BackgroundWork work(&owner, 1);
    int idles = 0;
    work.whenIdle([&] { ++idles; });
    EXPECT_EQ(idles, 0) << "called from inside whenIdle";
    ASSERT_TRUE(QTest::qWaitFor([&] { return idles == 1; }, endWait));

    std::promise<void> releaseOwn;
    std::promise<void> release;
    const std::shared_future<void> ownReleased = releaseOwn.get_future().share();
    const std::shared_future<void> released = release.get_future().share();
    std::mutex lock; // guards handedBack, written on the pool
    std::weak_ptr<int> handedBack;
    std::vector<JobEnd> ends;
    const auto input = std::make_shared<const int>(1);
    const auto current = [] { return 1; };
    const auto apply = [](const int&, JobOutcome<std::shared_ptr<int>>) { };
    const auto finished = [&](JobEnd end) { ends.push_back(end); };
    // Computing until released and superseded meanwhile, so its outcome is dropped as it lands
    // (last); stopped in its settle wait; on a thread of its own.
    std::stop_source superseded;
    work.start(
        0, superseded.get_token(), input, current,
        [&, released](const int&, std::stop_token) {
            released.wait();
            auto value = std::make_shared<int>(7);
            std::lock_guard guard(lock);
            handedBack = value;
            return value;
        },
        apply, finished);
    std::stop_source waiting;
    work.start(
        1, waiting.get_token(), input, current, [](const int&, std::stop_token) { return std::make_shared<int>(8); },
        apply, finished);
    work.startOnOwnThread(
        {}, input, current,
        [ownReleased](const int&, std::stop_token) {
            ownReleased.wait();
            return std::make_shared<int>(9);
        },
        apply, finished);
    std::size_t endsAtIdle = 0;
    bool goneAtIdle = false;
    work.whenIdle([&] {
        ++idles;
        endsAtIdle = ends.size();
        std::lock_guard guard(lock);
        goneAtIdle = handedBack.expired();
    });
    superseded.request_stop();
    waiting.request_stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == 1; }, endWait)) << "the settle wait ends";
    QCoreApplication::processEvents();
    EXPECT_EQ(idles, 1) << "idle while two jobs compute";
    releaseOwn.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == 2; }, endWait));
    QCoreApplication::processEvents();
    EXPECT_EQ(idles, 1) << "idle while a job computes";

    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idles == 2; }, endWait));
    EXPECT_EQ(endsAtIdle, 3u);
    EXPECT_TRUE(goneAtIdle) << "the dropped outcome was still there";
}
