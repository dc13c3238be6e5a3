#include "KestruneLaser/Store/ResultPoster.hpp"

#include <QMetaObject>

namespace kestrune {

ResultPoster::ResultPoster(QObject* receiver) : receiver_(receiver) { }

void ResultPoster::post(std::function<void()> work)
{
    std::lock_guard guard(lock_);
    if (receiver_ == nullptr)
        return;
    // The receiver is alive while the lock is held and the poster is armed: disarm() takes the
    // lock first. Work queued before the disarm is checked again when it is delivered.
    // Qt keeps a reference of its own to the queued call until invokeMethod returns, and the
    // receiver may run the call before that. The lock is held over both, and the call takes it
    // (armed()) before it does anything, so Qt's reference is gone by then and the posted event,
    // which the receiver's thread deletes, holds the last one; likewise disarm() waits for a post
    // in progress before the receiver can go and delete what is still queued.
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), work = std::move(work)] {
            if (self->armed())
                work();
        },
        Qt::QueuedConnection);
}

void ResultPoster::disarm()
{
    std::lock_guard guard(lock_);
    receiver_ = nullptr;
}

bool ResultPoster::armed() const
{
    std::lock_guard guard(lock_);
    return receiver_ != nullptr;
}

} // namespace kestrune
