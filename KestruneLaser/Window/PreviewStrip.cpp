/*
 * Builds the simulation block and the status row once, then keeps them in step with the store and
 * the view state through refresh. Store changes reach refresh only when they announce the
 * document, planning or run record; the view's mode, play and original-image changes call it
 * directly, while a new simulation fraction moves only the slider and percent. The play button,
 * slider and placing button report through signals, and the view state changes only when the
 * window applies them. The status row's left part is rebuilt from statusTexts, compared with the
 * texts last shown.
 */
#include "KestruneLaser/Window/PreviewStrip.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/DisplayNumber.hpp"
#include "KestruneLaser/Toolkit/ElidedLabel.hpp"
#include "KestruneLaser/Toolkit/Icons.hpp"
#include "KestruneLaser/Toolkit/PreviewDuration.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrune {

PreviewStrip::PreviewStrip(StudioStore& store, const ViewState& view, QWidget* parent)
    : QWidget(parent), store_(store), view_(view), simulation_(new QWidget(this)), play_(new QToolButton(simulation_)),
      slider_(new QSlider(Qt::Horizontal, simulation_)), percent_(new QLabel(simulation_)),
      estimate_(new QLabel(simulation_)), statusLeft_(new QWidget(this)), statusLayout_(new QHBoxLayout(statusLeft_)),
      axisHint_(new QLabel(QStringLiteral("X →   Y ↑   мм"), this)),
      place_(new QPushButton(QStringLiteral("Разместить на поле"), this))
{
    setObjectName(QStringLiteral("previewStrip"));
    Theme::setSecondary(this, Theme::TextRole::caption);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::Metrics::previewStripPadding, Theme::Metrics::previewStripPadding,
        Theme::Metrics::previewStripPadding, Theme::Metrics::previewStripPadding);
    column->setSpacing(Theme::Metrics::previewStripSpacing);

    // The simulation block.
    simulation_->setObjectName(QStringLiteral("simulation"));
    auto* block = new QVBoxLayout(simulation_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(Theme::Metrics::previewStripSpacing);
    auto* controls = new QHBoxLayout;
    play_->setObjectName(QStringLiteral("play"));
    play_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    play_->setFocusPolicy(Qt::StrongFocus);
    // Emits the opposite of the view's current play state; the button's own text and icon change
    // only when the view's playingChanged comes back and refresh runs.
    connect(play_, &QToolButton::clicked, this, [this] { emit playingChanged(!view_.playing()); });
    slider_->setObjectName(QStringLiteral("fraction"));
    slider_->setRange(0, sliderSteps);
    slider_->setAccessibleName(QStringLiteral("Ход симуляции"));
    // The slider's integer value becomes a fraction of sliderSteps: 250 gives 0.25. valueChanged
    // also fires when the value is set in code, which is why refreshSimulation blocks the slider's
    // signals.
    connect(slider_, &QSlider::valueChanged, this,
        [this](int value) { emit fractionChanged(static_cast<double>(value) / sliderSteps); });
    percent_->setObjectName(QStringLiteral("percent"));
    percent_->setFont(Theme::monospacedDigitsFont(Theme::TextRole::caption));
    percent_->setMinimumWidth(Theme::Metrics::percentMinimumWidth);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls->addWidget(play_);
    controls->addWidget(slider_, 1);
    controls->addWidget(percent_);
    block->addLayout(controls);
    // Too long for a narrow window: it ends in "…" rather than in half a word.
    auto* legend = new ElidedLabel(simulation_);
    legend->setObjectName(QStringLiteral("legend"));
    legend->setText(QStringLiteral("Оранжевый — прожиг · синий пунктир — переезд · зелёный — завершённый прожиг"));
    block->addWidget(legend);
    estimate_->setObjectName(QStringLiteral("estimate"));
    estimate_->setTextFormat(Qt::PlainText);
    estimate_->setToolTip(PreviewDuration::detail());
    block->addWidget(estimate_);
    column->addWidget(simulation_);

    // The status row: left part, flexible space, right part.
    auto* status = new QHBoxLayout;
    statusLeft_->setObjectName(QStringLiteral("status"));
    statusLayout_->setContentsMargins(0, 0, 0, 0);
    // With the horizontal size hint ignored, the labels' widths do not push the strip wider; the
    // left part takes whatever width the axis hint and button leave it.
    statusLeft_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(statusLeft_, 1);
    axisHint_->setObjectName(QStringLiteral("axisHint"));
    axisHint_->setFont(Theme::monospacedDigitsFont(Theme::TextRole::caption));
    status->addWidget(axisHint_);
    place_->setObjectName(QStringLiteral("placeOnBed"));
    // The strip's texts are dimmed, its buttons are not: an enabled button must not look disabled.
    for (QWidget* button : {static_cast<QWidget*>(play_), static_cast<QWidget*>(place_)})
        Theme::setForeground(button, Theme::primaryText());
    // The window, not the strip, switches the view, so the click only asks for the workspace mode.
    connect(place_, &QPushButton::clicked, this, [this] { emit previewChanged(PreviewMode::workspace); });
    status->addWidget(place_);
    column->addLayout(status);

    // The document, the plan and preview, and whether a session runs.
    connect(&store_, &StudioStore::changed, this, [this] {
        // Other records, such as the notice or the connection, leave the strip as it is.
        if (store_.announces(StudioStore::Record::document, StudioStore::Record::planning, StudioStore::Record::run))
            refresh();
    });
    for (const auto changed : {&ViewState::modeChanged, &ViewState::playingChanged, &ViewState::showOriginalChanged})
        connect(&view_, changed, this, &PreviewStrip::refresh);
    // A moving fraction touches only the slider and percent, so the status row is not recomputed
    // on each change of the fraction.
    connect(&view_, &ViewState::fractionChanged, this, &PreviewStrip::refreshSimulation);
    refresh();
}

void PreviewStrip::refresh()
{
    const StudioStore::PlanPointer& plan = store_.plan();
    const PreviewMode preview = view_.mode();
    const bool playing = view_.playing();
    // The simulation block shows only in the toolpath view with a plan that has moves, and hides
    // whenever the store is busy.
    simulation_->setVisible(preview == PreviewMode::toolpath && plan && !plan->moves.empty() && !store_.busy());
    play_->setText(playing ? QStringLiteral("Пауза") : QStringLiteral("Проиграть"));
    play_->setIcon(Icons::icon(playing ? Icons::Name::pauseFill : Icons::Name::playFill));
    refreshSimulation();
    // Without a plan the previous estimate text stays, but the block holding it is hidden then by
    // the rule above.
    if (plan)
        estimate_->setText(QStringLiteral("Прогноз задания ") + PreviewDuration::text(plan->estimatedSeconds));

    axisHint_->setVisible(preview == PreviewMode::workspace);
    // The place button appears only in the artwork view and only when the project has at least one
    // layer; the axis hint only in the workspace view.
    place_->setVisible(preview == PreviewMode::artwork && !store_.project().layers.empty());

    // The left part is rebuilt only when its texts change, so a hovered help text survives the
    // store's unrelated changes.
    std::vector<StatusText> texts = statusTexts();
    if (texts == shownStatus_)
        return;
    // Empties the left layout, including the stretch added last time; that item has no widget, and
    // deleting its null widget pointer does nothing.
    while (QLayoutItem* item = statusLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Texts that do not fit side by side shrink and end in "…", never cut mid-word.
    for (const StatusText& text : texts) {
        auto* label = new ElidedLabel(statusLeft_);
        label->setText(text.text);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        label->setObjectName(text.name);
        label->setToolTip(text.help);
        statusLayout_->addWidget(label);
        // Shown now rather than by the layout on the next turn of the event loop, so the row
        // has its height before the window lays the canvas out and paints it.
        label->show();
    }
    // The trailing stretch keeps the labels packed to the left and takes the leftover width.
    statusLayout_->addStretch(1);
    shownStatus_ = std::move(texts);
}

void PreviewStrip::refreshSimulation()
{
    {
        // Blocked so that setting the slider from the view does not emit fractionChanged back to
        // the window.
        const QSignalBlocker blocker(slider_);
        // NaN becomes 0 and other values are clamped to 0…1 before rounding to a step: 0.4567
        // gives 456.7, rounded to 457; 1.3 gives 1000.
        const double fraction = std::isnan(view_.fraction()) ? 0 : std::clamp(view_.fraction(), 0.0, 1.0);
        slider_->setValue(static_cast<int>(std::lround(fraction * sliderSteps)));
    }
    percent_->setText(DisplayNumber::percent(view_.fraction()));
}

std::vector<PreviewStrip::StatusText> PreviewStrip::statusTexts() const
{
    const std::optional<std::size_t> index = store_.selectedIndex();
    // Outside the artwork view, or with no layer selected, the left part holds a single text: the
    // store's plan message.
    if (view_.mode() != PreviewMode::artwork || !index)
        return {{QStringLiteral("planMessage"), store_.planMessage(), {}}};

    // The store's selected index is taken to point into the project's layers.
    const laser::Layer& layer = store_.project().layers[*index];
    std::vector<StatusText> texts;
    texts.push_back({QStringLiteral("layerSize"),
        DisplayNumber::decimal(layer.width) + QStringLiteral(" × ") + DisplayNumber::decimal(layer.height)
            + QStringLiteral(" мм"),
        {}});
    // The operation's title, with the exposure help as its tooltip, is left out while the original
    // image is shown.
    if (!view_.showOriginal()) {
        const std::string_view title = layer.operation.title();
        texts.push_back({QStringLiteral("operation"), QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
            PreviewDuration::exposure()});
    }
    const std::optional<EngravingPreviewResult>& preview = store_.engravingPreview();
    const std::optional<EngravingPreviewRequest> request = store_.engravingRequest();
    // A preview result counts only if it was computed for the current request; when the request
    // has changed, or no result or request exists yet, the row says the preview is being
    // calculated instead.
    if (preview && request && preview->request == *request) {
        // Duration and error are separate optionals, so one result can add both texts, either, or
        // neither.
        if (preview->seconds)
            texts.push_back({QStringLiteral("previewDuration"), PreviewDuration::text(*preview->seconds),
                PreviewDuration::detail()});
        if (preview->error)
            texts.push_back({QStringLiteral("original"), QStringLiteral("Показан исходник"), *preview->error});
    } else {
        texts.push_back({QStringLiteral("previewPending"), QStringLiteral("Расчёт предпросмотра…"), {}});
    }
    // A disabled layer gets its note last, after the preview texts.
    if (!layer.enabled)
        texts.push_back({QStringLiteral("layerDisabled"), QStringLiteral("Слой выключен"), {}});
    return texts;
}

} // namespace kestrune
