#include "KestruneLaser/Store/ResultPoster.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <memory>
#include <thread>
#include <vector>

using kestrune::ResultPoster;

TEST(ResultPosterTest, RunsOnTheReceiversThreadInOrderUntilDisarmed)
{
    auto receiver = std::make_unique<QObject>();
    const auto poster = std::make_shared<ResultPoster>(receiver.get());
    std::vector<int> ran;
    std::vector<bool> onReceiversThread;
    std::thread worker([&] {
        for (int index = 0; index < 3; ++index) {
            poster->post([&, index] {
                ran.push_back(index);
                onReceiversThread.push_back(QThread::currentThread() == receiver->thread());
            });
        }
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "posted work waits for the receiver's event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 5000));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onReceiversThread, (std::vector<bool>{true, true, true}));

    // Queued before the disarm, delivered after it: dropped, like everything posted later.
    poster->post([&] { ran.push_back(3); });
    poster->disarm();
    poster->post([&] { ran.push_back(4); });
    receiver.reset();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(ran.size(), 3u);
}

// Whatever posted work holds goes on the receiver's thread, also when the posting thread is still
// on its way out of post() after the receiver ran the work: a controller session or a report
// must never be destroyed on the thread that reads the controller.
TEST(ResultPosterTest, WhatTheWorkHoldsGoesOnTheReceiversThread)
{
    // Counts its destructions off the receiver's thread.
    struct Witness {
        std::atomic<int>& elsewhere;
        QThread* receivers;
        ~Witness()
        {
            if (QThread::currentThread() != receivers)
                ++elsewhere;
        }
    };
    QObject receiver;
    QThread* const receivers = receiver.thread();
    const auto poster = std::make_shared<ResultPoster>(&receiver);
    constexpr int posts = 1000;
    std::atomic<int> elsewhere = 0;
    int ran = 0;
    // Both threads on one processor, the worker at the lowest priority: the receiver, asleep
    // until a post wakes it, takes the processor from the worker before the worker is out of
    // post(), so each work runs while the posting side may still hold a reference to it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    std::thread worker([&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        const sched_param lowest{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest);
        for (int index = 0; index < posts; ++index)
            poster->post([&, witness = std::make_shared<Witness>(elsewhere, receivers)] { ++ran; });
    });
    QTimer wakeUp; // so that a lost post ends the wait at the bound
    wakeUp.start(100);
    const QDeadlineTimer bound(60'000);
    while (ran < posts && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    worker.join();
    EXPECT_EQ(ran, posts);
    EXPECT_EQ(elsewhere.load(), 0);
}
