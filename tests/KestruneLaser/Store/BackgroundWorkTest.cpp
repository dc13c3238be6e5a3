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

    template <typename Compute>
    void start(BackgroundWork& work, int settle, std::stop_token stop, Compute compute)
    {
        work.start(
            settle, std::move(stop), std::make_shared<const int>(held), [this]() -> const int& { return held; },
            [this, compute](const int& input, std::stop_token token) {
                ++computed;
                return compute(input, token);
            },
            [this](const int& input, JobOutcome<int> outcome) {
                EXPECT_EQ(input, held) << "applied only while its input is held";
                applied.push_back(std::move(outcome));
            },
            [this](JobEnd end) { ends.push_back(end); });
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        BackgroundWork work(&owner.object, 2);
        std::stop_source stop;
        owner.start(work, c.settle, stop.get_token(), [failWith = c.failWith](const int& input, std::stop_token) {
            if (failWith == 1)
                throw laser::LaserError::invalid("Предел");
            if (failWith == 2)
                throw std::runtime_error("сломалось");
            if (failWith == 3)
                throw laser::Cancelled();
            return input * 2;
        });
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
