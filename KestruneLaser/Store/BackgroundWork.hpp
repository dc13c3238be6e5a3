#pragma once

#include "KestruneLaser/Store/ErrorMessage.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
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
// The destructor stops every job still waiting or running, drops what they would hand back
// (their end included) and waits for them (the core answers a stop within a few scan lines).
// Start jobs on the owner's thread only; compute runs on the pool, everything else on the
// owner's thread.
class BackgroundWork {
public:
    // The pool is a child of owner, so it can be found and waited for as the owner's.
    BackgroundWork(QObject* owner, int threads) : pool_(new QThreadPool(owner)) { pool_->setMaxThreadCount(threads); }
    ~BackgroundWork()
    {
        shutdown_.request_stop();
        pool_->clear();
        pool_->waitForDone();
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
        Job<Input, Current, Compute, Apply, Finished> job{std::move(stop), std::move(input), std::move(current),
            std::move(compute), std::move(apply), std::move(finished)};
        if (settleMilliseconds <= 0) {
            run(std::move(job));
            return;
        }
        // A burst of restarts stops each wait before it ends, so only the last one computes.
        QTimer::singleShot(settleMilliseconds, Qt::PreciseTimer, &context_, [this, job = std::move(job)]() mutable {
            if (job.stop.stop_requested())
                job.finished(JobEnd::cancelled);
            else
                run(std::move(job));
        });
    }

private:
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

    template <typename Input, typename Current, typename Compute, typename Apply, typename Finished>
    void run(Job<Input, Current, Compute, Apply, Finished> job)
    {
        using Value = std::decay_t<decltype(job.compute(*job.input, std::stop_token()))>;
        auto jobStop = std::make_shared<JobStop>(job.stop, shutdown_.get_token());
        pool_->start([this, jobStop, job = std::move(job)]() mutable {
            std::optional<JobOutcome<Value>> outcome; // none once the core stopped
            try {
                outcome.emplace().value.emplace(job.compute(*job.input, jobStop->token()));
            } catch (const laser::Cancelled&) {
                outcome.reset(); // superseded or shutting down
            } catch (...) {
                outcome.emplace().error = errorMessage(std::current_exception());
            }
            QMetaObject::invokeMethod(
                &context_,
                [job = std::move(job), outcome = std::move(outcome)]() mutable {
                    if (!outcome || job.stop.stop_requested() || !(*job.input == job.current())) {
                        job.finished(JobEnd::cancelled);
                        return;
                    }
                    const JobEnd end = outcome->value ? JobEnd::done : JobEnd::failed;
                    job.apply(*job.input, std::move(*outcome));
                    job.finished(end);
                },
                Qt::QueuedConnection);
        });
    }

    std::stop_source shutdown_;
    QThreadPool* pool_; // owned by the owner, idle once this is gone
    QObject context_; // receives the settle timers and the outcomes; dropped with this object
};

} // namespace kestrune
