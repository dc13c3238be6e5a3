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
#include <utility>

namespace kestrune {

// What a background computation hands back: its value, or the text of its failure.
template <typename T>
struct JobOutcome {
    std::optional<T> value; // none on failure
    QString error; // the failure as the window shows it; empty with a value
};

// The one way the application computes off the main thread: a job waits its settle time on a
// precise single-shot timer, runs on a small pool of its own with copies of its inputs and a
// stop token, and its outcome comes back on the owner's thread only while that token has not
// been stopped; the caller's apply then checks that its input is still current. A job the core
// stops (laser::Cancelled) hands back nothing; any other failure comes back as errorMessage's
// text.
//
// The destructor stops every job still waiting or running, drops what they would hand back and
// waits for them (the core answers a stop within a few scan lines). Start jobs on the owner's
// thread only; the compute function runs on the pool, apply on the owner's thread.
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

    // compute(std::stop_token) → T runs on the pool after settleMilliseconds (at once for 0);
    // apply(JobOutcome<T>) runs on this object's thread unless `stop` was stopped by then.
    template <typename Compute, typename Apply>
    void start(int settleMilliseconds, std::stop_token stop, Compute compute, Apply apply)
    {
        if (settleMilliseconds <= 0) {
            run(std::move(stop), std::move(compute), std::move(apply));
            return;
        }
        // A burst of restarts stops each wait before it ends, so only the last one computes.
        QTimer::singleShot(settleMilliseconds, Qt::PreciseTimer, &context_,
            [this, stop, compute = std::move(compute), apply = std::move(apply)]() mutable {
                if (!stop.stop_requested())
                    run(std::move(stop), std::move(compute), std::move(apply));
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

    template <typename Compute, typename Apply>
    void run(std::stop_token stop, Compute compute, Apply apply)
    {
        auto jobStop = std::make_shared<JobStop>(stop, shutdown_.get_token());
        pool_->start([this, stop = std::move(stop), jobStop, compute = std::move(compute),
                        apply = std::move(apply)]() mutable {
            using Value = decltype(compute(jobStop->token()));
            JobOutcome<Value> outcome;
            try {
                outcome.value.emplace(compute(jobStop->token()));
            } catch (const laser::Cancelled&) {
                return; // superseded or shutting down
            } catch (...) {
                outcome.error = errorMessage(std::current_exception());
            }
            QMetaObject::invokeMethod(
                &context_,
                [stop = std::move(stop), apply = std::move(apply), outcome = std::move(outcome)]() mutable {
                    if (!stop.stop_requested())
                        apply(std::move(outcome));
                },
                Qt::QueuedConnection);
        });
    }

    std::stop_source shutdown_;
    QThreadPool* pool_; // owned by the owner, idle once this is gone
    QObject context_; // receives the settle timers and the outcomes; dropped with this object
};

} // namespace kestrune
