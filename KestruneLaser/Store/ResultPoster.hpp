#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace kestrune {

// Hands results of background threads to the thread of one receiver, in the order they were
// posted. Background threads hold it by shared pointer and may outlive the receiver: a
// controller reading cannot be stopped and may block for many seconds after the store is gone.
// The receiver disarms it in its destructor; from then on posts are dropped, and a post already
// queued is neither run nor able to touch the receiver.
//
// post() from any thread; disarm() on the receiver's thread. Posted work, and everything it
// holds, is destroyed on the receiver's thread: after it ran, or unrun when it arrives disarmed
// or when the receiver goes with it still queued. Only work posted after the disarm is destroyed
// on the posting thread, at once.
class ResultPoster : public std::enable_shared_from_this<ResultPoster> {
public:
    explicit ResultPoster(QObject* receiver);
    ResultPoster(const ResultPoster&) = delete;
    ResultPoster& operator=(const ResultPoster&) = delete;

    // Queues `work` to run on the receiver's thread, unless disarmed by then.
    void post(std::function<void()> work);
    // After this returns no posted work runs. Idempotent.
    void disarm();

private:
    bool armed() const;

    mutable std::mutex lock_; // guards receiver_; held while a post is queued, never while work runs
    QObject* receiver_;
};

} // namespace kestrune
