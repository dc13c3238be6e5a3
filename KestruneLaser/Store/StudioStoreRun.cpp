// Job runs, manual machine actions and the stop command. Main thread; each controller session
// runs on a detached thread of its own for minutes to hours, never on the planning pool.
#include "KestruneLaser/Store/DetachedThread.hpp"
#include "KestruneLaser/Store/ErrorMessage.hpp"
#include "KestruneLaser/Store/ResultPoster.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/GRBLStatus.hpp"
#include "LaserCore/Link/LinkFailure.hpp"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <type_traits>
#include <variant>

namespace kestrune {

namespace {

const QString stoppingStatus = QStringLiteral("Останавливаю связь со станком…");
const QString stoppedStatus = QStringLiteral("Остановка запрошена. Проверьте станок.");
const QString boundaryStatus = QStringLiteral("Выполняется обход границы");
const QString startGuardNotice = QStringLiteral("Подтвердите контроллер и дождитесь расчёта траектории.");
const QString notReadyNotice = QStringLiteral("Сначала прочитайте и подтвердите контроллер.");
const QString quitRefusal = QStringLiteral("Остановите сеанс станка и дождитесь завершения связи перед выходом.");

// What the session's thread reports back: none on success, else how it failed. Never lets an
// exception leave the thread.
template <typename Failure, typename Work>
std::optional<Failure> failureOf(Work&& work)
{
    try {
        work();
    } catch (const laser::Cancelled&) {
        return Failure{stoppedStatus, false, true};
    } catch (const laser::LaserError& error) {
        return Failure{errorMessage(std::current_exception()), laser::LinkFailure::lostController(error)};
    } catch (...) {
        return Failure{errorMessage(std::current_exception())};
    }
    return std::nullopt;
}

// The pass the status names: the one being sent once a line beyond the finished moves has gone
// out (`sending`), else the one that has just ended at them.
QString passText(const laser::Plan& plan, std::int64_t finished, bool sending)
{
    const auto& passes = plan.passes;
    const auto ended = std::find_if(passes.rbegin(), passes.rend(),
        [&](const laser::Plan::Pass& pass) { return pass.range.end == finished; });
    const auto running = std::find_if(
        passes.begin(), passes.end(), [&](const laser::Plan::Pass& pass) { return pass.range.end > finished; });
    if (running != passes.end() && (sending || ended == passes.rend())) {
        return QString::fromStdString(running->name) + QStringLiteral(" · проход ") + QString::number(running->index)
            + QStringLiteral(" из ") + QString::number(running->count);
    }
    if (ended != passes.rend()) {
        return QString::fromStdString(ended->name) + QStringLiteral(" · завершён проход ") + QString::number(ended->index)
            + QStringLiteral(" из ") + QString::number(ended->count);
    }
    return boundaryStatus;
}

QString confirmationText(const laser::Project& project, bool home)
{
    QString text;
    if (project.jobAnchor) {
        const std::string_view title = project.jobAnchor->title();
        text = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()))
            + QStringLiteral(" задания совпадёт с рабочим нулём G54.");
    } else {
        text = QStringLiteral("Координаты макета отсчитываются от рабочего нуля G54.");
    }
    text += QStringLiteral(" Проверьте поле, крепление заготовки и доступ к аппаратной остановке. ");
    text += home ? QStringLiteral("Станок выполнит базирование перед движением.")
                 : QStringLiteral("Подтвердите, что станок уже базирован.");
    return text;
}

// Message and informative text of the confirmation of an action that moves on its own; none for a jog.
struct ActionQuestion {
    QString message;
    QString informativeText;
};

std::optional<ActionQuestion> question(const laser::MachineAction& action)
{
    return std::visit(
        [](const auto& kind) -> std::optional<ActionQuestion> {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, laser::MachineAction::Home>)
                return ActionQuestion{QStringLiteral("Выполнить базирование?"),
                    QStringLiteral("Каретка поедет к концевикам. Освободите путь.")};
            else if constexpr (std::is_same_v<Kind, laser::MachineAction::GoToOrigin>)
                return ActionQuestion{QStringLiteral("Перейти к рабочему нулю?"),
                    QStringLiteral("Каретка поедет к сохранённой точке G54 по X и Y. Освободите путь.")};
            else if constexpr (std::is_same_v<Kind, laser::MachineAction::SetOrigin>)
                return ActionQuestion{QStringLiteral("Сохранить здесь рабочий ноль?"),
                    QStringLiteral("Текущие X и Y станут точкой (0, 0) в G54. Предыдущий рабочий ноль будет заменён.")};
            else
                return std::nullopt;
        },
        action.value);
}

QString doneStatus(const laser::MachineAction& action)
{
    return std::visit(
        [](const auto& kind) -> QString {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, laser::MachineAction::Home>)
                return QStringLiteral("Базирование завершено · GRBL Idle");
            else if constexpr (std::is_same_v<Kind, laser::MachineAction::GoToOrigin>)
                return QStringLiteral("Каретка в рабочем нуле · GRBL Idle");
            else if constexpr (std::is_same_v<Kind, laser::MachineAction::SetOrigin>)
                return QStringLiteral("Рабочий ноль G54 сохранён");
            else
                return QStringLiteral("Перемещение завершено · GRBL Idle");
        },
        action.value);
}

} // namespace

bool StudioStore::canStart() const
{
    const auto target = endpoint();
    return target && connection_.approvedEndpoint == target && planning_.plan && !planning_.plan->moves.empty();
}

std::optional<QString> StudioStore::startRefusal(RunMode mode) const
{
    const std::optional<laser::Endpoint> target = endpoint();
    const bool ready = canStart() && !runState_.busy && !connection_.inspecting && connection_.inspection
        && connection_.inspection->endpoint == *target && planCurrent();
    if (!ready)
        return startGuardNotice;
    if (mode == RunMode::laser) {
        if (!planning_.positionedPlan->isPowered())
            return QStringLiteral("В проекте нет траекторий с ненулевой мощностью.");
        const auto watts = document_.project.machine.ratedWatts();
        if (document_.project.machine.modelName().empty() || !watts || !laser::Machine::wattsRange.contains(*watts))
            return QStringLiteral("Перед прожигом укажите модель и оптическую мощность.");
    }
    return std::nullopt;
}

void StudioStore::start(RunMode mode)
{
    if (const auto refusal = startRefusal(mode)) {
        tellNotice(NoticeTopic::session, *refusal);
        return;
    }
    // Everything the run depends on, as the user confirms it.
    const std::optional<laser::Endpoint> target = endpoint();
    const PlanPointer positioned = planning_.positionedPlan;
    const laser::ControllerReport expected = *connection_.inspection;
    PlanPointer sent = positioned;
    if (mode == RunMode::frame)
        sent = std::make_shared<const laser::Plan>(positioned->frame());
    else if (mode == RunMode::dry)
        sent = std::make_shared<const laser::Plan>(positioned->dryRun());

    const QString message = mode == RunMode::laser ? QStringLiteral("Запустить обработку с излучением?")
                                                   : QStringLiteral("Запустить движение без излучения?");
    const QStringList buttons{QStringLiteral("Отмена"), QStringLiteral("Запустить")};
    if (!prompts_
        || prompts_->alert(Prompts::AlertStyle::warning, message, confirmationText(document_.project, connection_.home), buttons) != 1)
        return;
    // The alert ran a nested event loop: polls, readings, plans and edits may have landed
    // meanwhile. What was confirmed must still be what would run.
    auto refusal = startRefusal(mode);
    if (!refusal && !(endpoint() == target && connection_.inspection == expected && planning_.positionedPlan == positioned))
        refusal = startGuardNotice;
    if (refusal) {
        tellNotice(NoticeTopic::session, *refusal);
        return;
    }

    const std::shared_ptr<ControllerSession> session = link_->session();
    const bool homeFirst = connection_.home;
    {
        ChangeBatch batch(*this);
        run_ = session;
        stopRequested_ = false;
        // Before busy, so that whoever reacts to busy already sees a job.
        assign(runState_.jobInProgress, true);
        assign(runState_.busy, true);
        assign(runState_.machinePosition, {});
        assign(runState_.powered, mode == RunMode::laser);
        assign(runState_.accepted, std::int64_t{0});
        assign(runState_.total, std::int64_t{0});
        assign(runState_.finishedMoves, std::int64_t{0});
        reported_ = {};
        assign(runState_.status, QStringLiteral("Проверка контроллера"));
        endNotice(NoticeTopic::session);
    }

    // The thread owns everything it uses; `this` is only reached through the poster, which the
    // store disarms before it goes.
    const auto unstarted = startDetached([this, session, sent, mode, homeFirst, expected, poster = poster_,
                                             endpoint = *target] {
        const laser::GRBLRun::Progress progress = [&](std::int64_t lines, std::int64_t totalLines, std::int64_t done) {
            poster->post([this, session, sent, mode, lines, totalLines, done] {
                applyProgress(session, mode, *sent, lines, totalLines, done);
            });
        };
        const auto failure
            = failureOf<SessionFailure>([&] { session->run(*sent, endpoint, homeFirst, expected, progress); });
        const auto moves = static_cast<std::int64_t>(sent->moves.size());
        poster->post([this, mode, endpoint, moves, state = session->lastStatus(), failure] {
            finishRun(mode, endpoint, moves, state, failure);
        });
    });
    if (unstarted)
        finishRun(mode, *target, 0, std::string(), SessionFailure{*unstarted});
}

void StudioStore::applyProgress(const std::shared_ptr<ControllerSession>& session, RunMode mode,
    const laser::Plan& sent, std::int64_t lines, std::int64_t totalLines, std::int64_t movesDone)
{
    if (run_ != session)
        return;
    ChangeBatch batch(*this);
    assign(runState_.accepted, std::max(runState_.accepted, lines));
    assign(runState_.total, totalLines);
    if (mode != RunMode::frame)
        assign(runState_.finishedMoves, std::max(runState_.finishedMoves, movesDone));
    // A block's end reports new finished moves; any later line belongs to the next pass.
    if (movesDone != reported_.moves)
        reported_ = {movesDone, lines};
    // After a stop the stop text stays until the session has ended.
    if (!stopRequested_)
        assign(runState_.status, passText(sent, movesDone, lines > reported_.lines));
}

void StudioStore::finishRun(RunMode mode, const laser::Endpoint& endpoint, std::int64_t sentMoves,
    const std::string& state, const std::optional<SessionFailure>& failure)
{
    ChangeBatch batch(*this);
    assign(runState_.busy, false);
    assign(runState_.jobInProgress, false);
    run_.reset();
    stopRequested_ = false;
    // On failure the counters keep their last values: the canvas still shows how far the job came.
    sessionEnded(endpoint, state, failure);
    if (failure)
        return;
    if (mode != RunMode::frame)
        assign(runState_.finishedMoves, sentMoves);
    assign(runState_.accepted, runState_.total);
    assign(runState_.status,
        mode == RunMode::laser ? QStringLiteral("Обработка завершена · GRBL Idle")
                               : QStringLiteral("Движение завершено · GRBL Idle"));
}

void StudioStore::move(const laser::MachineAction& action)
{
    if (!machineReady()) {
        tellNotice(NoticeTopic::session, notReadyNotice);
        return;
    }
    const std::optional<laser::Endpoint> target = endpoint();
    if (const auto asked = question(action)) {
        const QStringList buttons{QStringLiteral("Отмена"), QStringLiteral("Выполнить")};
        if (!prompts_
            || prompts_->alert(Prompts::AlertStyle::warning, asked->message, asked->informativeText, buttons) != 1)
            return;
        // The alert ran a nested event loop; the controller may have changed meanwhile.
        if (!machineReady() || endpoint() != target) {
            tellNotice(NoticeTopic::session, notReadyNotice);
            return;
        }
    }

    const std::shared_ptr<ControllerSession> session = link_->session();
    const laser::ControllerReport expected = *connection_.inspection;
    {
        ChangeBatch batch(*this);
        run_ = session;
        stopRequested_ = false;
        assign(runState_.busy, true);
        assign(runState_.machinePosition, {});
        assign(runState_.status, QStringLiteral("Ручное управление станком…"));
        endNotice(NoticeTopic::session);
    }

    const auto unstarted = startDetached([this, session, action, expected, poster = poster_, endpoint = *target] {
        std::optional<laser::MachinePosition> position;
        const auto failure = failureOf<SessionFailure>([&] { position = session->move(action, endpoint, expected); });
        poster->post([this, action, endpoint, position, state = session->lastStatus(), failure] {
            finishMove(action, endpoint, position, state, failure);
        });
    });
    if (unstarted)
        finishMove(action, *target, std::nullopt, std::string(), SessionFailure{*unstarted});
}

void StudioStore::finishMove(const laser::MachineAction& action, const laser::Endpoint& endpoint,
    const std::optional<laser::MachinePosition>& position, const std::string& state,
    const std::optional<SessionFailure>& failure)
{
    ChangeBatch batch(*this);
    assign(runState_.busy, false);
    run_.reset();
    stopRequested_ = false;
    sessionEnded(endpoint, state, failure);
    if (failure)
        return;
    assign(runState_.machinePosition, position);
    assign(runState_.status, doneStatus(action));
}

void StudioStore::sessionEnded(const laser::Endpoint& endpoint, const std::string& state,
    const std::optional<SessionFailure>& failure)
{
    ChangeBatch batch(*this);
    endNotice(NoticeTopic::session);
    // The machine panel shows the controller as this session last saw it, not as it was read.
    if (!state.empty() && connection_.inspection && connection_.inspection->endpoint == endpoint) {
        laser::ControllerReport seen = *connection_.inspection;
        seen.state = state;
        assign(connection_.inspection, std::optional<laser::ControllerReport>(std::move(seen)));
    }
    if (failure) {
        assign(runState_.status, failure->text);
        // The machine panel, the connection button and the run buttons now agree with the status.
        if (failure->lostController) {
            // The controller is to be read again; a later successful reading ends this status.
            lostControllerStatus_ = failure->text;
            forgetController(endpoint);
            assign(connection_.inspectionMessage, failure->text);
        } else if (!failure->stopped && !state.empty()
            && laser::GRBLStatus::parse(state).state != laser::GRBLStatus::State::idle) {
            // Refused in Alarm, say: the controller is not as it was approved, nor ready; the user
            // approves it again as it is now (and homes or unlocks it).
            withdrawApproval(endpoint);
            assign(connection_.inspectionMessage, failure->text);
        }
    }
    choosePortAgain();
}

bool StudioStore::canQuit()
{
    // Quitting in the middle of a controller session would leave the machine in an unknown
    // state: the user stops it first and waits for the session to end.
    if (runState_.busy) {
        tellNotice(NoticeTopic::session, quitRefusal);
        return false;
    }
    return canReplaceProject();
}

void StudioStore::requestStop()
{
    // Only a running session can be stopped; a stop pressed after it ended must not claim one.
    if (!runState_.busy)
        return;
    ChangeBatch batch(*this);
    // The session sees the request within one 50 ms poll tick and brings the machine to rest.
    if (run_) {
        run_->stop();
        stopRequested_ = true;
    }
    assign(runState_.status, stoppingStatus);
}

} // namespace kestrune
