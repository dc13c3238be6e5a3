/*
 * Tests KeyedTask<int> through a Recorder, whose key function returns a settable int and whose
 * start function logs each key and stop token. start() reads the key and runs once. update()
 * restarts only on a different key, requesting stop on the previous run's token.
 * keyMayHaveChanged() and restartSoon() defer their work to the next event-loop turn. stop() or
 * destruction ends the run and drops anything pending.
 */
#include "KestruneLaser/Store/KeyedTask.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kestrune::KeyedTask;

namespace {

// Counts the starts of a task keyed by an int and keeps the token of each.
struct Recorder {
    // Read again by the task each time it checks the key, so tests change it to simulate a new
    // key.
    int key = 1;
    std::vector<int> startedWith;
    std::vector<std::stop_token> tokens;

    std::unique_ptr<KeyedTask<int>> task()
    {
        return std::make_unique<KeyedTask<int>>([this] { return key; },
            [this](const int& started, std::stop_token stop) {
                startedWith.push_back(started);
                tokens.push_back(stop);
            });
    }
};

// Delivers posted events and then processes the rest, so a restart deferred to the next turn
// happens here.
void turnEventLoop()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(KeyedTaskTest, RestartsOnlyWhenTheKeyChangesAndStopsThePreviousRun)
{
    Recorder recorder;
    auto task = recorder.task();
    task->update(5);
    EXPECT_TRUE(recorder.startedWith.empty()) << "nothing runs before start";

    task->start();
    ASSERT_EQ(recorder.startedWith, std::vector<int>{1});
    // 1 equals the key read at start, so this is no change.
    task->update(1);
    EXPECT_EQ(recorder.startedWith.size(), 1u) << "an equal key changes nothing";
    EXPECT_FALSE(recorder.tokens[0].stop_requested());

    task->update(2);
    ASSERT_EQ(recorder.startedWith, (std::vector<int>{1, 2}));
    EXPECT_TRUE(recorder.tokens[0].stop_requested());
    EXPECT_FALSE(recorder.tokens[1].stop_requested());
    EXPECT_EQ(task->key(), 2);
}

TEST(KeyedTaskTest, ChangesInOneTurnOfTheEventLoopRestartOnce)
{
    Recorder recorder;
    auto task = recorder.task();
    task->start();
    // Five changes in one turn: only the final value, 6, is read when the turn comes.
    for (int key = 2; key <= 6; ++key) {
        recorder.key = key;
        task->keyMayHaveChanged();
    }
    EXPECT_EQ(recorder.startedWith.size(), 1u) << "the key is read in the next turn";
    turnEventLoop();
    EXPECT_EQ(recorder.startedWith, (std::vector<int>{1, 6}));

    // A key that changes and comes back within one turn restarts nothing.
    recorder.key = 9;
    task->keyMayHaveChanged();
    recorder.key = 6;
    task->keyMayHaveChanged();
    turnEventLoop();
    EXPECT_EQ(recorder.startedWith.size(), 2u);
}

TEST(KeyedTaskTest, ARestartSoonComesInTheNextTurnOnceEvenForAnEqualKey)
{
    Recorder recorder;
    auto task = recorder.task();
    task->start();
    // Two forced restarts and a key check collapse into one restart next turn, with the unchanged
    // key 1.
    task->restartSoon();
    task->keyMayHaveChanged();
    task->restartSoon();
    EXPECT_EQ(recorder.startedWith.size(), 1u) << "nothing restarts before the next turn";
    EXPECT_FALSE(recorder.tokens[0].stop_requested()) << "the running one stands until then";
    turnEventLoop();
    EXPECT_EQ(recorder.startedWith, (std::vector<int>{1, 1}));
    EXPECT_TRUE(recorder.tokens[0].stop_requested());

    task->keyMayHaveChanged();
    turnEventLoop();
    EXPECT_EQ(recorder.startedWith.size(), 2u) << "a later re-reading is not forced";

    // stop() after restartSoon() cancels the pending restart.
    task->restartSoon();
    task->stop();
    turnEventLoop();
    EXPECT_EQ(recorder.startedWith.size(), 2u) << "a stopped task stays stopped";
}

TEST(KeyedTaskTest, DestroyingOrStoppingStopsTheRunAndDropsAPendingRestart)
{
    Recorder recorder;
    auto task = recorder.task();
    task->start();
    recorder.key = 3;
    task->keyMayHaveChanged();
    // Destroying the task stops run 0 and drops the restart queued by keyMayHaveChanged().
    task.reset();
    EXPECT_TRUE(recorder.tokens[0].stop_requested());
    turnEventLoop();
    EXPECT_EQ(recorder.startedWith.size(), 1u);

    task = recorder.task();
    task->start();
    task->stop();
    EXPECT_TRUE(recorder.tokens[1].stop_requested());
    recorder.key = 4;
    task->keyMayHaveChanged();
    turnEventLoop();
    EXPECT_EQ(recorder.startedWith.size(), 2u) << "a stopped task stays stopped";
}
