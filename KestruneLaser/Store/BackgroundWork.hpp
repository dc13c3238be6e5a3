#pragma once

#include "KestruneLaser/Store/DetachedThread.hpp"
#include "KestruneLaser/Store/ErrorMessage.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace kestrune {

// What a background computation hands back: its value, or the text of its failure.
template <typename T>
struct JobOutcome {
    std::optional<T> value; // none on failure
    QString error; // the failure as the window shows it; empty with a value
};

// How a job ended, as its caller learns on the owner's thread.
enum class JobEnd {
    done, // its value was applied
    failed, // its failure was applied
    cancelled, // stopped, stopped by the core, or its input was no longer current: nothing applied
};

// The one way the application computes off the main thread: a job waits its settle time on a
// precise single-shot timer, runs on a small pool of its own with its input and a stop token,
// and its outcome comes back on the owner's thread. There it is applied only while the token has
// not been stopped and the input the job started from is still what the owner holds; the job
// itself checks both, so no caller can apply a superseded result. A job the core stops
// (laser::Cancelled) hands back nothing; any other failure comes back as errorMessage's text.
// Whatever happens, the caller then learns how the job ended, once, on the owner's thread.
//
// The destructor stops every job still waiting or running and drops what they would hand back
// (their end included). It waits for the pool's jobs (the core answers a stop within a few scan
// lines), never for one started on a thread of its own (startOnOwnThread): that one ends when its
// computation next looks at its token, and its outcome goes nowhere.
//
// Threads. Start jobs and call whenIdle on the owner's thread only. compute runs on a worker,
// which also destroys it and its own reference to the input; everything else is called and
// destroyed on the owner's thread: current, apply and finished, and the outcome once the worker
// has handed it over (the handing over is a posted event, which only the owner's thread deletes).
// The exception: the outcome of a job that ends after this object is gone is destroyed on its
// worker.
class BackgroundWork {
public:
    // The pool is a child of owner, so it can be found and waited for as the owner's.
    BackgroundWork(QObject* owner, int threads)
        : pool_(new QThreadPool(owner)), relay_(std::make_shared<Relay>(&inbox_))
    {
        pool_->setMaxThreadCount(threads);
    }
    ~BackgroundWork()
    {
        shutdown_.request_stop();
        pool_->clear();
        pool_->waitForDone();
        // The pool's last outcomes are queued to the inbox, which deletes them here on going.
        relay_->disarm();
    }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // A caller that needs no word of how its job ended.
    struct IgnoreEnd {
        void operator()(JobEnd) const { }
    };

    // compute(const Input&, std::stop_token) → T runs on the pool after settleMilliseconds (at
    // once for 0). When it is back, apply(const Input&, JobOutcome<T>) runs unless `stop` was
    // stopped by then or `*input == current()` no longer holds: current() returns what the owner
    // holds now in place of the input (a reference is enough; it is read only then). Last,
    // finished(JobEnd) runs, also for a job that was dropped or never computed.
    template <typename Input, typename Current, typename Compute, typename Apply, typename Finished = IgnoreEnd>
    void start(int settleMilliseconds, std::stop_token stop, std::shared_ptr<const Input> input, Current current,
        Compute compute, Apply apply, Finished finished = {})
    {
        Job<Input, Current, Compute, Apply, Ended<Finished>> job{std::move(stop), std::move(input),
            std::move(current), std::move(compute), std::move(apply), ended(std::move(finished))};
        if (settleMilliseconds <= 0) {
            run(std::move(job), Where::pool);
            return;
        }
        // A burst of restarts stops each wait before it ends, so only the last one computes.
        QTimer::singleShot(settleMilliseconds, Qt::PreciseTimer, &inbox_, [this, job = std::move(job)]() mutable {
            if (job.stop.stop_requested())
                job.finished(JobEnd::cancelled);
            else
                run(std::move(job), Where::pool);
        });
    }

    // As start() without a settle wait, but compute runs at once on a thread of its own that
    // nobody waits for: for a computation that may go on long after a stop (a graph cut looks at
    // its token only between iterations) and that holds nothing but its input, so that quitting
    // never waits for it. compute must not reach the owner.
    template <typename Input, typename Current, typename Compute, typename Apply, typename Finished = IgnoreEnd>
    void startOnOwnThread(std::stop_token stop, std::shared_ptr<const Input> input, Current current, Compute compute,
        Apply apply, Finished finished = {})
    {
        run(Job<Input, Current, Compute, Apply, Ended<Finished>>{std::move(stop), std::move(input),
                std::move(current), std::move(compute), std::move(apply), ended(std::move(finished))},
            Where::ownThread);
    }

    // Runs `idle` once, on the owner's thread, as soon as no job is waiting or computing and
    // what the last one handed back is gone (in the next turn of the event loop when none is).
    // A later call takes the place of one still waiting. Dropped if this object goes first.
    void whenIdle(std::function<void()> idle)
    {
        idle_ = std::move(idle);
        if (unfinished_ == 0)
            checkIdleSoon();
    }

private:
    enum class Where { pool, ownThread };

    // A caller's finished, which also counts the job out.
    template <typename Finished>
    struct Ended {
        BackgroundWork* work;
        Finished finished;
        void operator()(JobEnd end)
        {
            finished(end);
            work->jobEnded();
        }
    };
    template <typename Finished>
    Ended<Finished> ended(Finished finished)
    {
        ++unfinished_;
        return {this, std::move(finished)};
    }
    void jobEnded()
    {
        if (--unfinished_ == 0 && idle_)
            checkIdleSoon();
    }
    // In the next turn: what the job handed back, and the job itself, go when the delivery that
    // ended it is deleted, after this turn.
    void checkIdleSoon()
    {
        QMetaObject::invokeMethod(
            &inbox_,
            [this] {
                if (unfinished_ == 0 && idle_)
                    std::exchange(idle_, nullptr)();
            },
            Qt::QueuedConnection);
    }

    // The token a job hands the core: stopped when the caller's token stops or this object goes.
    // The callbacks run on the thread that requests the stop.
    class JobStop {
    public:
        JobStop(const std::stop_token& caller, const std::stop_token& shutdown)
            : fromCaller_(caller, Forward{source_}), fromShutdown_(shutdown, Forward{source_})
        {
        }
        std::stop_token token() const { return source_.get_token(); }

    private:
        struct Forward {
            std::stop_source target;
            void operator()() noexcept { target.request_stop(); }
        };
        std::stop_source source_;
        std::stop_callback<Forward> fromCaller_;
        std::stop_callback<Forward> fromShutdown_;
    };

    template <typename Input, typename Current, typename Compute, typename Apply, typename Finished>
    struct Job {
        std::stop_token stop;
        std::shared_ptr<const Input> input;
        Current current;
        Compute compute;
        Apply apply;
        Finished finished;
    };

    // What the owner keeps of a computing job, until its outcome lands or this object goes.
    struct Pending {
        virtual ~Pending() = default;
    };
    template <typename Value>
    struct PendingOf : Pending {
        // none: the core stopped
        virtual void land(std::optional<JobOutcome<Value>> outcome) = 0;
    };
    template <typename Value, typename Input, typename Current, typename Apply, typename Finished>
    struct PendingJob final : PendingOf<Value> {
        PendingJob(std::stop_token stop, std::shared_ptr<const Input> input, Current current, Apply apply,
            Finished finished)
            : stop(std::move(stop)), input(std::move(input)), current(std::move(current)), apply(std::move(apply)),
              finished(std::move(finished))
        {
        }
        void land(std::optional<JobOutcome<Value>> outcome) override
        {
            if (!outcome || stop.stop_requested() || !(*input == current())) {
                finished(JobEnd::cancelled);
                return;
            }
            const JobEnd end = outcome->value ? JobEnd::done : JobEnd::failed;
            apply(*input, std::move(*outcome));
            finished(end);
        }
        std::stop_token stop;
        std::shared_ptr<const Input> input;
        Current current;
        Apply apply;
        Finished finished;
    };

    // An outcome on its way to the owner's thread. Posted, it belongs to Qt's event queue, which
    // deletes it on the receiver's thread: after its delivery, or undelivered when the inbox goes.
    class Delivery : public QEvent {
    public:
        Delivery() : QEvent(kind()) { }
        virtual void land(BackgroundWork& work) = 0;
        static QEvent::Type kind()
        {
            static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
            return registered;
        }
    };
    template <typename Value>
    class DeliveryOf final : public Delivery {
    public:
        DeliveryOf(std::uint64_t id, std::optional<JobOutcome<Value>> outcome) : id_(id), outcome_(std::move(outcome)) { }
        void land(BackgroundWork& work) override { work.land<Value>(id_, std::move(outcome_)); }

    private:
        std::uint64_t id_;
        std::optional<JobOutcome<Value>> outcome_;
    };

    // Receives the settle timers and the deliveries; its going drops both.
    class Inbox : public QObject {
    public:
        explicit Inbox(BackgroundWork& work) : work_(work) { }

    protected:
        bool event(QEvent* event) override
        {
            if (event->type() != Delivery::kind())
                return QObject::event(event);
            static_cast<Delivery*>(event)->land(work_);
            return true;
        }

    private:
        BackgroundWork& work_;
    };

    // The way from the workers to the inbox, which a worker on a thread of its own may outlive.
    // post() from any thread; disarm() on the owner's thread, before the inbox goes.
    class Relay {
    public:
        explicit Relay(Inbox* inbox) : inbox_(inbox) { }
        void post(std::unique_ptr<Delivery> delivery)
        {
            {
                std::lock_guard guard(lock_);
                if (inbox_ != nullptr)
                    QCoreApplication::postEvent(inbox_, delivery.release());
            }
            // Disarmed: the outcome goes here, outside the lock.
        }
        void disarm()
        {
            std::lock_guard guard(lock_);
            inbox_ = nullptr;
        }

    private:
        std::mutex lock_;
        Inbox* inbox_; // null once disarmed
    };

    // What a worker holds: the computation, its input and the way back.
    template <typename Value, typename Input, typename Compute>
    struct Work {
        std::uint64_t id;
        std::shared_ptr<const Input> input;
        Compute compute;
        std::shared_ptr<JobStop> stop;
        std::shared_ptr<Relay> relay;

        void operator()()
        {
            std::optional<JobOutcome<Value>> outcome; // none once the core stopped
            try {
                outcome.emplace().value.emplace(compute(*input, stop->token()));
            } catch (const laser::Cancelled&) {
                outcome.reset(); // superseded or shutting down
            } catch (...) {
                outcome.emplace().error = errorMessage(std::current_exception());
            }
            input.reset();
            relay->post(std::make_unique<DeliveryOf<Value>>(id, std::move(outcome)));
        }
    };

    template <typename Input, typename Current, typename Compute, typename Apply, typename Finished>
    void run(Job<Input, Current, Compute, Apply, Finished> job, Where where)
    {
        using Value = std::decay_t<decltype(job.compute(*job.input, std::stop_token()))>;
        const std::uint64_t id = ++lastId_;
        Work<Value, Input, Compute> work{id, job.input, std::move(job.compute),
            std::make_shared<JobStop>(job.stop, shutdown_.get_token()), relay_};
        pending_.emplace(id,
            std::make_unique<PendingJob<Value, Input, Current, Apply, Finished>>(std::move(job.stop),
                std::move(job.input), std::move(job.current), std::move(job.apply), std::move(job.finished)));
        if (where == Where::pool) {
            pool_->start(std::move(work));
            return;
        }
        if (const std::optional<QString> unstarted = kestrune::startDetached(std::move(work))) {
            JobOutcome<Value> failure;
            failure.error = *unstarted;
            relay_->post(std::make_unique<DeliveryOf<Value>>(id, std::move(failure)));
        }
    }

    template <typename Value>
    void land(std::uint64_t id, std::optional<JobOutcome<Value>> outcome)
    {
        const auto found = pending_.find(id);
        if (found == pending_.end())
            return;
        // Out of the table first: apply may start jobs of its own.
        const std::unique_ptr<Pending> job = std::move(found->second);
        pending_.erase(found);
        static_cast<PendingOf<Value>&>(*job).land(std::move(outcome));
    }

    std::stop_source shutdown_;
    QThreadPool* pool_; // owned by the owner, idle once this is gone
    std::uint64_t lastId_ = 0;
    int unfinished_ = 0; // jobs started whose finished has not run yet
    std::function<void()> idle_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Pending>> pending_;
    Inbox inbox_{*this};
    std::shared_ptr<Relay> relay_;
};

} // namespace kestrune
