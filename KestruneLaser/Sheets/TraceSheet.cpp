/*
 * Runs the tracing sheet: the source raster beside a preview of its vector trace, controls for the
 * threshold, the smallest spot, the silhouette and the laser settings, and a button that hands the
 * traced layer to the save action. Every edit goes through optionsEdited, which clears the shown
 * result and asks round_ to restart; round_ calls startRound, which gives work_ a snapshot of the
 * options and a worker running traced() on a shared copy of the source and a copy of the machine.
 * The result handler calls apply, which records the snapshot in renderedOptions_; refreshStatus
 * and create treat the trace as usable only while that snapshot equals options_. showEvent starts
 * rounds, and done and the destructor stop them.
 */
#include "KestruneLaser/Sheets/TraceSheet.hpp"

#include "KestruneLaser/Store/ErrorMessage.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/ContourPreview.hpp"
#include "KestruneLaser/Toolkit/GreyImage.hpp"
#include "KestruneLaser/Toolkit/LaserSettingsForm.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Toolkit/PreviewDuration.hpp"
#include "KestruneLaser/Toolkit/Stepper.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include "LaserCore/Artwork/ImageTrace.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Plan/Planner.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <type_traits>
#include <utility>

namespace kestrune {

namespace {

// points
constexpr int picturesSpacing = 12;
constexpr int pictureWidth = 240;
constexpr int pictureHeight = 170;
constexpr int picturePadding = 9;
// Fractions of white passed to Theme::grey for the two picture backgrounds.
constexpr double sourceBackground = 0.96; // sRGB grey levels
constexpr double previewBackground = 0.98;

constexpr int sliderMinimum = 0;
constexpr int sliderMaximum = 255;
// Bounds of the minimum spot stepper: 1 to 100 grid pixels.
constexpr std::int64_t minimumRange[] = {1, 100}; // grid pixels

// A picture box of the sheet: fixed size on a grey of its own.
QFrame* pictureBox(const QString& objectName, double background, QWidget* parent)
{
    // The stylesheet uses an id selector on the object name, so the grey applies to this box and
    // not to the labels inside it.
    auto* box = new QFrame(parent);
    box->setObjectName(objectName);
    box->setFixedSize(pictureWidth, pictureHeight);
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; }").arg(objectName, Theme::grey(background).name()));
    return box;
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(Theme::TextRole::caption));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// The laser settings start from the source's own; round_ gets a getter of the current options and
// a starter that runs startRound. build comes before refresh because refresh writes into the
// widgets it creates; no round starts until showEvent.
TraceSheet::TraceSheet(laser::Layer source, laser::Machine machine, SaveAction save, QWidget* parent)
    : Sheet(Theme::Metrics::sheetPadding, Theme::Metrics::sheetSpacing, parent),
      source_(std::make_shared<const laser::Layer>(std::move(source))), machine_(std::move(machine)),
      save_(std::move(save)), options_(TraceOptions::from(*source_)),
      round_([this] { return options_; },
          [this](const TraceOptions& options, std::stop_token stop) { startRound(options, stop); })
{
    build();
    refresh();
}

// The save action adds the trace to the store tied to the source's id; it holds the store by
// reference, so the store has to outlive any save.
TraceSheet::TraceSheet(StudioStore& store, const laser::Layer& source, QWidget* parent)
    : TraceSheet(source, store.project().machine,
          [&store, id = source.id](laser::Layer traced) { store.addTrace(std::move(traced), id); }, parent)
{
}

TraceSheet::~TraceSheet()
{
    // The tracer and the planner stop at their next test of the token; the work waits for them.
    round_.stop();
}

// Runs on the worker. A trace that throws LaserError ends the round with only an error message. A
// planner Cancelled is rethrown so a stopped round ends as a cancellation, while any other planner
// failure keeps the layer and records estimateError.
TraceSheet::Round TraceSheet::traced(const laser::Layer& source, const laser::Machine& machine,
    const TraceOptions& options, std::stop_token stop)
{
    Round round;
    try {
        round.layer = options.applied(
            laser::ImageTrace::layer(source, options.threshold, options.minimum, options.silhouette, stop));
    } catch (const laser::LaserError&) {
        round.error = errorMessage(std::current_exception());
        return round;
    }
    // A plan the planner refuses still leaves a layer that can be created.
    try {
        round.seconds = laser::Planner::preview(*round.layer, machine, stop).estimatedSeconds;
    } catch (const laser::Cancelled&) {
        throw;
    } catch (...) {
        round.estimateError = errorMessage(std::current_exception());
    }
    return round;
}

QColor TraceSheet::engravingTone() const
{
    // Maps a shade of 0…255 to a grey fraction, e.g. 128 gives about 0.5; with no prediction the
    // ink is white.
    const std::optional<std::uint8_t> shade = options_.engravingShade(machine_);
    return shade ? Theme::grey(*shade / 255.0) : Theme::white();
}

void TraceSheet::build()
{
    setObjectName(QStringLiteral("TraceSheet"));
    setWindowModality(Qt::WindowModal);
    // The same text serves as the window title and the heading.
    const QString title = QStringLiteral("Векторизация растра");
    setWindowTitle(title);

    QVBoxLayout* sheet = content();

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFont(Theme::font(Theme::TextRole::headline));
    sheet->addWidget(heading);
    auto* explanation = new QLabel(
        QStringLiteral("Выделяет тёмные области замкнутыми контурами. Подходит для логотипов, узоров и силуэтов."), this);
    explanation->setWordWrap(true);
    Theme::setSecondary(explanation, Theme::TextRole::body);
    sheet->addWidget(explanation);
    sheet->addWidget(buildPictures());

    showContoursToggle_ = new QCheckBox(QStringLiteral("Показать контуры вместо гравировки"), this);
    showContoursToggle_->setObjectName(QStringLiteral("showContours"));
    // Showing contours only changes how the preview draws, so it calls refresh rather than
    // optionsEdited and starts no new round.
    connect(showContoursToggle_, &QCheckBox::toggled, this, [this](bool on) {
        showContours_ = on;
        refresh();
    });
    sheet->addWidget(showContoursToggle_);

    // Typed values go straight into options_ and may lie outside 0…255; the slider only mirrors
    // them.
    threshold_ = new NumberField(QStringLiteral("Порог (0–255)"),
        {[this] { return options_.threshold; },
            [this](double value) {
                options_.threshold = value;
                optionsEdited();
            }},
        this);
    threshold_->setObjectName(QStringLiteral("threshold"));
    sheet->addWidget(threshold_);

    auto* sliderRow = new QHBoxLayout;
    auto* sliderLabel = new QLabel(QStringLiteral("Порог векторизации"), this);
    thresholdSlider_ = new QSlider(Qt::Horizontal, this);
    thresholdSlider_->setObjectName(QStringLiteral("thresholdSlider"));
    thresholdSlider_->setAccessibleName(sliderLabel->text());
    thresholdSlider_->setRange(sliderMinimum, sliderMaximum);
    thresholdSlider_->setSingleStep(1);
    sliderLabel->setBuddy(thresholdSlider_);
    // The slider writes whole grey levels; refresh blocks its signals while setting it, so a
    // programmatic move does not come back here and restart the round.
    connect(thresholdSlider_, &QSlider::valueChanged, this, [this](int value) {
        options_.threshold = value;
        optionsEdited();
    });
    sliderRow->addWidget(sliderLabel);
    sliderRow->addWidget(thresholdSlider_, 1);
    sheet->addLayout(sliderRow);

    minimum_ = new Stepper(QStringLiteral("Отсев мелких пятен, пиксели · "), minimumRange[0], minimumRange[1], 1, this);
    minimum_->setObjectName(QStringLiteral("minimum"));
    connect(minimum_, &Stepper::stepped, this, [this](std::int64_t value) {
        options_.minimum = value;
        optionsEdited();
    });
    sheet->addWidget(minimum_);

    silhouette_ = new QCheckBox(QStringLiteral("Только силуэт по маске"), this);
    silhouette_->setObjectName(QStringLiteral("silhouette"));
    // The silhouette choice is offered only when the source has a mask.
    silhouette_->setVisible(source_->mask.has_value());
    connect(silhouette_, &QCheckBox::toggled, this, [this](bool on) {
        options_.silhouette = on;
        optionsEdited();
    });
    sheet->addWidget(silhouette_);

    // Binds one laser setting of the layer to be created.
    const auto option = [this](auto TraceOptions::*member) {
        using Value = std::remove_reference_t<decltype(options_.*member)>;
        return Binding<Value>{[this, member] { return options_.*member; },
            [this, member](Value value) {
                options_.*member = std::move(value);
                optionsEdited();
            }};
    };
    laserSettings_ = new LaserSettingsForm(
        {QStringLiteral("Обработка вектора"), QStringLiteral("Подача, мм/мин"), QStringLiteral("Шаг заливки, мм")},
        {option(&TraceOptions::operation), option(&TraceOptions::feed), option(&TraceOptions::power),
            option(&TraceOptions::passes), option(&TraceOptions::interval)},
        LaserSettingsForm::Arrangement::feedBesidePower, this);
    laserSettings_->setObjectName(QStringLiteral("laserSettings"));
    // Only line and fill are offered for the traced layer.
    laserSettings_->setOperations({laser::Operation::line, laser::Operation::fill});
    sheet->addWidget(laserSettings_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    // Plain text keeps messages from being read as rich text markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    sheet->addWidget(status_);

    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(QStringLiteral("error"));
    errorLine_->setTextFormat(Qt::PlainText);
    errorLine_->setWordWrap(true);
    errorLine_->setFont(Theme::font(Theme::TextRole::caption));
    Theme::setForeground(errorLine_, Theme::red());
    sheet->addWidget(errorLine_);

    QHBoxLayout* buttons = buttonRow();
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // With auto-default off, Return goes to the create button, the default.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    createButton_ = new QPushButton(QStringLiteral("Создать контуры"), this);
    createButton_->setObjectName(QStringLiteral("create"));
    createButton_->setDefault(true);
    connect(createButton_, &QPushButton::clicked, this, &TraceSheet::create);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(createButton_);
}

QWidget* TraceSheet::buildPictures()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(picturesSpacing);

    auto* sourceColumn = new QVBoxLayout;
    sourceColumn->addWidget(captionLabel(QStringLiteral("Исходник"), row));
    // Without a raster, or when it yields a null image, only the caption shows in the source
    // column.
    const QImage image = source_->raster ? GreyImage::image(*source_->raster) : QImage();
    if (!image.isNull()) {
        QFrame* box = pictureBox(QStringLiteral("sourceBox"), sourceBackground, row);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(picturePadding, picturePadding, picturePadding, picturePadding);
        auto* picture = new QLabel(box);
        picture->setObjectName(QStringLiteral("source"));
        picture->setAlignment(Qt::AlignCenter);
        const QSize room(pictureWidth - 2 * picturePadding, pictureHeight - 2 * picturePadding);
        // The raster is stretched over the layer's box on the bed: show it in that aspect.
        QSize shown = room;
        // The room inside the padding is 222 × 152; a 100 × 50 mm layer is shown at 222 × 111, and
        // a layer with no size fills the whole room.
        if (source_->width > 0 && source_->height > 0)
            shown = QSizeF(source_->width, source_->height).scaled(QSizeF(room), Qt::KeepAspectRatio).toSize();
        picture->setPixmap(QPixmap::fromImage(
            image.scaled(shown.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        inside->addWidget(picture);
        sourceColumn->addWidget(box, 0, Qt::AlignHCenter);
    }
    sourceColumn->addStretch(1);
    layout->addLayout(sourceColumn);

    auto* previewColumn = new QVBoxLayout;
    previewCaption_ = captionLabel(QString(), row);
    previewCaption_->setObjectName(QStringLiteral("previewCaption"));
    previewColumn->addWidget(previewCaption_);
    QFrame* box = pictureBox(QStringLiteral("previewBox"), previewBackground, row);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(0, 0, 0, 0);
    preview_ = new ContourPreview(box);
    preview_->setObjectName(QStringLiteral("preview"));
    inside->addWidget(preview_);
    previewColumn->addWidget(box, 0, Qt::AlignHCenter);
    previewColumn->addStretch(1);
    layout->addLayout(previewColumn);
    return row;
}

// Nothing of the last round shows beside the new settings, not even for a turn. The next round
// starts in the next turn of the event loop, once for a burst of edits, and also when the settings
// are back at those of the running round (its result is cleared here). A round landing before
// then is dropped unless its settings are the ones shown.
void TraceSheet::optionsEdited()
{
    // The old result is cleared before the restart is requested and before refresh, so the status
    // reads as calculating while the next round waits.
    clearRound();
    round_.restartSoon();
    refresh();
}

void TraceSheet::clearRound()
{
    // renderedOptions_ is kept; with trace_ empty, create stays disabled whatever it holds.
    trace_.reset();
    error_.clear();
    estimate_.reset();
    estimateError_.reset();
    preview_->setLayer(std::nullopt);
}

// Shows the sheet's values in its controls without writing anything back.
void TraceSheet::refresh()
{
    threshold_->refresh();
    {
        // The slider shows a typed 300 at its end without writing the 255 back.
        const QSignalBlocker blocker(thresholdSlider_);
        // A non-finite typed value leaves the slider where it was; finite values are clamped and
        // rounded, so 300 shows as 255 and −4 as 0.
        if (std::isfinite(options_.threshold))
            thresholdSlider_->setValue(static_cast<int>(std::lround(
                std::clamp(options_.threshold, static_cast<double>(sliderMinimum), static_cast<double>(sliderMaximum)))));
    }
    minimum_->setValue(options_.minimum);
    laserSettings_->refresh();
    {
        const QSignalBlocker silhouetteBlocker(silhouette_);
        const QSignalBlocker contoursBlocker(showContoursToggle_);
        silhouette_->setChecked(options_.silhouette);
        showContoursToggle_->setChecked(showContours_);
    }

    previewCaption_->setText(showContours_ ? QStringLiteral("Контуры") : QStringLiteral("Предпросмотр гравировки"));
    // The line operation and the contour view draw outlines; fill draws filled shapes in the
    // predicted engraving tone.
    preview_->setOutlineOnly(showContours_ || options_.operation == laser::Operation::line);
    preview_->setInk(showContours_ ? Theme::blue() : engravingTone());
    refreshStatus();
}

void TraceSheet::refreshStatus()
{
    // A result counts only when it was computed for exactly the settings now shown.
    const bool current = renderedOptions_ && *renderedOptions_ == options_;
    status_->setToolTip(QString());
    // Order of precedence: the estimate for current settings, then an estimate error, then the
    // calculating note while there is no trace error; a trace error hides the status and shows in
    // red below.
    if (estimate_ && current) {
        status_->setText(QStringLiteral("Прогноз обработки ") + PreviewDuration::text(*estimate_));
        status_->setFont(Theme::boldFont(Theme::TextRole::callout));
        Theme::setForeground(status_, Theme::primaryText());
        status_->setToolTip(PreviewDuration::detail());
        status_->show();
    } else if (estimateError_) {
        status_->setText(*estimateError_);
        Theme::setSecondary(status_, Theme::TextRole::caption);
        status_->show();
    } else if (error_.isEmpty()) {
        status_->setText(QStringLiteral("Расчёт предпросмотра и времени…"));
        Theme::setSecondary(status_, Theme::TextRole::caption);
        status_->show();
    } else {
        status_->hide();
    }
    errorLine_->setText(error_);
    errorLine_->setVisible(!error_.isEmpty());
    // Create is enabled only with a trace for the current settings.
    createButton_->setEnabled(trace_ && current);
}

void TraceSheet::create()
{
    // Checked again at the press: Return reaches here even while the button looks disabled.
    if (!trace_ || !renderedOptions_ || !(*renderedOptions_ == options_))
        return;
    // The save action runs before accept, so the sheet closes only after it has returned.
    save_(*trace_);
    accept();
}

void TraceSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // After done stopped the rounds, showing the sheet again starts them anew.
    if (!round_.running())
        round_.start();
}

// Closing, however it happens, stops the background work; showing the sheet again restarts it.
void TraceSheet::done(int result)
{
    // The rounds stop before the dialog itself finishes closing.
    round_.stop();
    QDialog::done(result);
}

// Clears and refreshes again because a round can start without an edit, as on the first show.
// work_ gets the settle delay, the stop token, the snapshot and a getter of the current options to
// set it against; the worker captures only the shared source and a machine copy, so it reads
// nothing of the sheet while it runs.
void TraceSheet::startRound(const TraceOptions& options, std::stop_token stop)
{
    clearRound();
    refreshStatus();

    work_.start(
        traceSettleMilliseconds, std::move(stop), std::make_shared<const TraceOptions>(options),
        [this]() -> const TraceOptions& { return options_; },
        [source = source_, machine = machine_](const TraceOptions& traceOptions, std::stop_token tracing) {
            return traced(*source, machine, traceOptions, tracing);
        },
        [this](const TraceOptions& traceOptions, JobOutcome<Round> outcome) {
            Round round;
            // A failed job carries no Round, so its error becomes the round's error and apply
            // shows it.
            if (outcome.value)
                round = std::move(*outcome.value);
            else
                round.error = outcome.error;
            apply(traceOptions, std::move(round));
        });
}

void TraceSheet::apply(const TraceOptions& snapshot, Round round)
{
    // Only a round with a layer updates renderedOptions_, the trace, the estimate or its error,
    // and the preview; a failed round sets only the error.
    if (round.layer) {
        renderedOptions_ = snapshot;
        trace_ = std::move(round.layer);
        if (round.seconds)
            estimate_ = round.seconds;
        else
            estimateError_ = round.estimateError;
        preview_->setLayer(trace_);
    } else {
        error_ = round.error;
    }
    refreshStatus();
    // Emitted after every applied round, whether it brought a layer or an error.
    emit roundApplied();
}

} // namespace kestrune
