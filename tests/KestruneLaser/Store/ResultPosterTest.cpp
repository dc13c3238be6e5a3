#include "KestruneLaser/Store/ResultPoster.hpp"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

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
