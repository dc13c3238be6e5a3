#pragma once

#include <QThreadPool>

#include <future>

namespace kestrune::test {

// Keeps every thread of a pool busy until released, so the work started meanwhile waits in its
// queue: a test can then let that work run and land at a moment of its choosing. Releases on
// destruction at the latest.
class HeldPool {
public:
    explicit HeldPool(QThreadPool& pool) : released_(release_.get_future().share())
    {
        for (int thread = 0; thread < pool.maxThreadCount(); ++thread)
            pool.start([released = released_] { released.wait(); });
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void release()
    {
        if (!done_)
            release_.set_value();
        done_ = true;
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    bool done_ = false;
};

} // namespace kestrune::test
