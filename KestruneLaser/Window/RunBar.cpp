/*
 * Builds the status lines, the row of buttons and the progress bar, and keeps them in step with
 * the store through refresh. Refresh runs on store changes announcing the run, notice, connection
 * or planning record, and once more when the quiet timer, started as a session ends, runs out. The
 * stop button calls the store's requestStop, the run buttons its start with a run mode, and the
 * connection and motion buttons ask the window for a side tab. Progress appears only while the
 * store reports a total of one command or more.
 */
#include "KestruneLaser/Window/RunBar.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Icons.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Toolkit/ElidedLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

// A filled button: the accent for the job start, red for the stop.
void makeProminent(QPushButton* button, QColor fill)
{
    // %1 is the fill; %2, the fill darkened by the factor 125, serves both as the border and as
    // the pressed fill; %3 is the corner radius. A focused button takes the highlight border, and
    // a disabled one drops the fill for the palette's plain colours.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border: 1px solid %2; border-radius: %3px;"
        " padding: 4px 12px; }"
        "QPushButton:pressed { background: %2; }"
        "QPushButton:focus { border-color: palette(highlight); }"
        "QPushButton:disabled { background: palette(button); color: palette(mid); border-color: palette(mid); }")
                              .arg(fill.name(), fill.darker(125).name())
                              .arg(Theme::Metrics::cornerRadius));
}

// Creates the button with its object name, converting the name from Latin-1.
QPushButton* button(const QString& title, const char* name, QWidget* parent)
{
    auto* result = new QPushButton(title, parent);
    result->setObjectName(QString::fromLatin1(name));
    return result;
}

} // namespace

RunBar::RunBar(StudioStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , quiet_(new QTimer(this))
    , status_(new ElidedLabel(this))
    , notice_(new ElidedLabel(this))
    , stop_(button(QStringLiteral("Стоп"), "stop", this))
    , connection_(button(QString(), "connection", this))
    , motion_(button(QStringLiteral("Движение"), "motion", this))
    , frame_(button(QStringLiteral("Обход"), "frameRun", this))
    , dry_(button(QStringLiteral("Холостой прогон"), "dryRun", this))
    , laser_(button(QStringLiteral("Обработка…"), "laserRun", this))
    , progress_(new QProgressBar(this))
    , progressLine_(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::Metrics::runBarPadding, Theme::Metrics::runBarPadding,
        Theme::Metrics::runBarPadding, Theme::Metrics::runBarPadding);
    column->setSpacing(Theme::Metrics::runBarSpacing);

    auto* row = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    lines->setSpacing(Theme::Metrics::listSpacing);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFont(Theme::boldFont(Theme::TextRole::callout));
    notice_->setObjectName(QStringLiteral("notice"));
    Theme::setSecondary(notice_, Theme::TextRole::caption);
    lines->addWidget(status_);
    lines->addWidget(notice_);
    row->addLayout(lines, 1);

    makeProminent(stop_, Theme::red());
    connection_->setToolTip(QStringLiteral("Подключение и профиль станка"));
    makeProminent(laser_, Theme::accent());
    for (QPushButton* each : {stop_, connection_, motion_, frame_, dry_, laser_})
        row->addWidget(each);
    column->addLayout(row);

    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    // A thin bar, as the line under it says what it counts.
    progress_->setFixedHeight(6);
    QPalette palette = progress_->palette();
    palette.setColor(QPalette::Highlight, Theme::accent());
    progress_->setPalette(palette);
    progressLine_->setObjectName(QStringLiteral("progressLine"));
    Theme::setSecondary(progressLine_, Theme::TextRole::caption);
    column->addWidget(progress_);
    column->addWidget(progressLine_);

    quiet_->setObjectName(QStringLiteral("quiet"));
    // Single shot: when it runs out, refresh finds it inactive and, unless a session runs, leaves
    // the run buttons to canStart again.
    quiet_->setSingleShot(true);
    quiet_->setInterval(quietMilliseconds);
    connect(quiet_, &QTimer::timeout, this, &RunBar::refresh);

    // Stop goes to the store only as a request.
    connect(stop_, &QPushButton::clicked, this, [this] { store_.requestStop(); });
    // These two only ask the window for a side tab; the bar itself opens nothing.
    connect(connection_, &QPushButton::clicked, this, [this] { emit tabRequested(SideTab::machine); });
    connect(motion_, &QPushButton::clicked, this, [this] { emit tabRequested(SideTab::motion); });
    connect(frame_, &QPushButton::clicked, this, [this] { store_.start(StudioStore::RunMode::frame); });
    connect(dry_, &QPushButton::clicked, this, [this] { store_.start(StudioStore::RunMode::dry); });
    connect(laser_, &QPushButton::clicked, this, [this] { store_.start(StudioStore::RunMode::laser); });
    // All but the document: the run, the notice, the connection and the plan (what may start).
    connect(&store_, &StudioStore::changed, this, [this] {
        using Record = StudioStore::Record;
        if (store_.announces(Record::run, Record::notice, Record::connection, Record::planning))
            refresh();
    });
    refresh();
}

void RunBar::refresh()
{
    status_->setText(store_.status());
    notice_->setText(store_.notice());

    const bool busy = store_.busy();
    // Only the change from busy to idle starts the quiet period; wasBusy_ then records the state
    // for the next refresh to compare against.
    if (wasBusy_ && !busy)
        quiet_->start();
    wasBusy_ = busy;
    // Stop is visible and enabled only while busy; every other button is hidden and disabled then,
    // so no hidden button stays pressable.
    stop_->setVisible(busy);
    stop_->setEnabled(busy);
    // The connection button is built with no title; its text and icon come from the store on each
    // refresh.
    connection_->setText(store_.connectionTitle());
    connection_->setIcon(Icons::icon(store_.wireless() ? Icons::Name::wifi : Icons::Name::cableConnector));
    for (QPushButton* each : {connection_, motion_, frame_, dry_, laser_})
        each->setVisible(!busy);
    connection_->setEnabled(!busy);
    motion_->setEnabled(!busy);
    // Example: a session ends at time t; busy is false but the timer runs, so the run buttons stay
    // disabled until t + 1000 ms, when the timeout's refresh finds quiet false and leaves the
    // choice to canStart.
    const bool quiet = busy || quiet_->isActive();
    const bool startable = !quiet && store_.canStart();
    for (QPushButton* each : {frame_, dry_, laser_})
        each->setEnabled(startable);

    const std::int64_t total = store_.total();
    const std::int64_t accepted = store_.accepted();
    // A total below one, zero included, hides both the bar and its line.
    progress_->setVisible(total >= 1);
    progressLine_->setVisible(total >= 1);
    if (total >= 1) {
        // The bar counts in steps of a ten-thousandth, so any line count fits its int range.
        constexpr int steps = 10'000;
        progress_->setRange(0, steps);
        // The share is clamped to 0…1 and truncated to a step: 1234 accepted of 5000 gives 0.2468,
        // so 2468; an accepted count above the total stays at 10000. The line below shows the raw
        // counts.
        const double share = std::clamp(static_cast<double>(accepted) / static_cast<double>(total), 0.0, 1.0);
        progress_->setValue(static_cast<int>(share * steps));
        progressLine_->setText(QStringLiteral("Контроллер принял ") + QString::number(accepted)
            + QStringLiteral(" из ") + QString::number(total)
            + QStringLiteral(" команд. На холсте выделены завершённые проходы."));
    }
}

} // namespace kestrune
