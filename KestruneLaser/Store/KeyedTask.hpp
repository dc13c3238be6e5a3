#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace kestrune {

// A background activity of the window that belongs to a value, its key: whenever the key changes
// (by value equality) the running activity is stopped through its token and a new one starts
// with the new key. The body only starts the work (timers, pool jobs) and returns; the work
// watches its token and drops its result once the token is stopped.
//
// Changes are gathered: keyMayHaveChanged() posts one re-reading of the key to the event loop,
// so a burst of edits in one turn (typing, a drag) restarts the activity once. The destructor
// stops the running activity and drops a pending re-reading.
//
// Main thread only.
template <typename Key>
class KeyedTask {
public:
    using ReadKey = std::function<Key()>;
    using Body = std::function<void(const Key& key, std::stop_token stop)>;

    KeyedTask(ReadKey readKey, Body body) : readKey_(std::move(readKey)), body_(std::move(body)) { }
    ~KeyedTask() { stop(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // Runs the body with the current key; called once when the window is shown.
    void start()
    {
        Q_ASSERT(QThread::currentThread() == context_.thread());
        started_ = true;
        restart(readKey_());
    }

    // Stops the running activity; nothing restarts until start() is called again.
    void stop()
    {
        started_ = false;
        forced_ = false;
        key_.reset();
        source_.request_stop();
    }

    // Re-reads the key in the next turn of the event loop; calls in the same turn coalesce.
    void keyMayHaveChanged() { post(false); }

    // Restarts in the next turn of the event loop with the key read then, even when it equals the
    // running one (whose results the caller has thrown away meanwhile). Coalesces with the other
    // calls of the same turn into one restart.
    void restartSoon() { post(true); }

    // Restarts at once when the key differs from the running one; nothing when it is equal.
    void update(const Key& key)
    {
        Q_ASSERT(QThread::currentThread() == context_.thread());
        if (!started_ || (key_ && *key_ == key))
            return;
        restart(key);
    }

    bool running() const { return started_; }
    // The key of the running activity.
    const std::optional<Key>& key() const { return key_; }

private:
    void post(bool force)
    {
        if (!started_)
            return;
        forced_ = forced_ || force;
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                pending_ = false;
                const bool forced = std::exchange(forced_, false);
                if (!started_)
                    return;
                if (forced)
                    restart(readKey_());
                else
                    update(readKey_());
            },
            Qt::QueuedConnection);
    }

    void restart(const Key& key)
    {
        source_.request_stop();
        source_ = std::stop_source();
        key_ = key;
        body_(key, source_.get_token());
    }

    ReadKey readKey_;
    Body body_;
    QObject context_; // receives the posted re-reading; destroyed with the task, which drops it
    std::optional<Key> key_;
    std::stop_source source_;
    bool started_ = false;
    bool pending_ = false;
    bool forced_ = false; // the pending re-reading restarts whatever the key
};

} // namespace kestrune
