/*
 * Builds the window's content as one column: a toolbar row, a main row holding the layer list, the
 * centre column (two pickers, the bed canvas and the preview strip) and the side panel, then the
 * run bar. Studio holds view_, the window-side state: the bed and strip are handed it, and every
 * change to it goes through the setters here. The store's `changed` signal drives react(), which
 * turns the store's announcements into those same setters. `documentChanged` re-syncs the pickers
 * and the side panel. The single-shot simulation clock advances the toolpath fraction. The store's
 * background tasks start on the first show.
 */
#include "KestruneLaser/Window/Studio.hpp"

#include "KestruneLaser/Panels/LayerInspector.hpp"
#include "KestruneLaser/Panels/MachinePanel.hpp"
#include "KestruneLaser/Panels/MotionPanel.hpp"
#include "KestruneLaser/Sheets/EngravingSheet.hpp"
#include "KestruneLaser/Sheets/TraceSheet.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Toolkit/ScrollColumn.hpp"
#include "KestruneLaser/Toolkit/SegmentedControl.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Window/Bed.hpp"
#include "KestruneLaser/Window/LayerList.hpp"
#include "KestruneLaser/Window/PreviewStrip.hpp"
#include "KestruneLaser/Window/RunBar.hpp"
#include "KestruneLaser/Window/Toolbar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kestrune {


// Steps run in order: widgets first, then the connections, then the three refreshes. The refreshes
// need the pickers and panelHost_ to exist, so they come last and bring the new widgets in line
// with view_'s defaults and the store's busy flag.
Studio::Studio(StudioStore& store, bool detectHardware, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , detectHardware_(detectHardware)
{
    setObjectName(QStringLiteral("studio"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toolbar sits in its own row widget so that refreshBusy can disable the whole row in one
    // call.
    toolbarRow_ = new QWidget(this);
    toolbarRow_->setObjectName(QStringLiteral("toolbarRow"));
    auto* toolbarLayout = new QHBoxLayout(toolbarRow_);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    toolbar_ = new Toolbar(store_, toolbarRow_);
    toolbarLayout->addWidget(toolbar_);
    column->addWidget(toolbarRow_);
    column->addWidget(PanelLayout::divider(this));

    mainRow_ = new QWidget(this);
    mainRow_->setObjectName(QStringLiteral("mainRow"));
    auto* row = new QHBoxLayout(mainRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    layers_ = new LayerList(store_, mainRow_);
    layers_->setFixedWidth(Theme::Metrics::layerColumnWidth);
    row->addWidget(layers_);
    row->addWidget(PanelLayout::divider(mainRow_, Qt::Vertical));
    // Only the centre gets stretch 1: the layer list and the side panel have fixed widths, so all
    // spare width goes to the canvas.
    row->addWidget(buildCentre(), 1);
    row->addWidget(PanelLayout::divider(mainRow_, Qt::Vertical));
    row->addWidget(buildSidePanel());
    column->addWidget(mainRow_, 1);
    column->addWidget(PanelLayout::divider(this));

    runBar_ = new RunBar(store_, this);
    runBar_->setObjectName(QStringLiteral("runBar"));
    column->addWidget(runBar_);

    // The signal carries an EngravingPreset::Value, and presentEngravingSheet takes an
    // EngravingPreset, so the lambda passes one to the other.
    connect(toolbar_, &Toolbar::designRequested, this,
        [this](EngravingPreset::Value preset) { presentEngravingSheet(preset); });
    connect(runBar_, &RunBar::tabRequested, this, &Studio::setTab);

    // The reactions see a whole store operation at once: `changed` follows the records' signals.
    connect(&store_, &StudioStore::changed, this, &Studio::react);

    // A single-shot timer is re-armed by each tick only while the fraction is below 1, so reaching
    // the end needs no separate stop. Each tick is 125 ms.
    simulationClock_.setSingleShot(true);
    simulationClock_.setTimerType(Qt::PreciseTimer);
    simulationClock_.setInterval(simulationTickMilliseconds);
    connect(&simulationClock_, &QTimer::timeout, this, &Studio::simulationTick);

    // panelKey_ starts empty, so this refreshPanel call always builds the first panel.
    refreshPickers();
    refreshPanel();
    refreshBusy();
}

Studio::~Studio()
{
    simulationClock_.stop();
}

QWidget* Studio::buildCentre()
{
    auto* centre = new QWidget(mainRow_);
    // Kept so that settleCentre can activate this column's layout.
    centre_ = centre;
    centre->setObjectName(QStringLiteral("centre"));
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const int padding = Theme::Metrics::pickerPadding;
    modePicker_ = new SegmentedControl(QStringLiteral("Предпросмотр"), centre);
    modePicker_->setObjectName(QStringLiteral("modePicker"));
    // Each segment's tag is the enum's int value, and the `chosen` handler casts it back.
    for (const PreviewMode mode : allPreviewModes)
        modePicker_->addSegment(previewModeText(mode), static_cast<int>(mode));
    auto* modeRow = new QWidget(centre);
    auto* modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setContentsMargins(padding, padding, padding, padding);
    modeLayout->addWidget(modePicker_);
    column->addWidget(modeRow);
    connect(modePicker_, &SegmentedControl::chosen, this,
        [this](const QVariant& tag) { setPreview(static_cast<PreviewMode>(tag.toInt())); });

    imagePicker_ = new SegmentedControl(QStringLiteral("Изображение"), centre);
    imagePicker_->setObjectName(QStringLiteral("imagePicker"));
    // Tags are bools here, so the handler reads them with toBool: false for the engraving, true
    // for the original.
    imagePicker_->addSegment(QStringLiteral("Гравировка"), false);
    imagePicker_->addSegment(QStringLiteral("Исходник"), true);
    imagePickerRow_ = new QWidget(centre);
    auto* imageLayout = new QHBoxLayout(imagePickerRow_);
    imageLayout->setContentsMargins(padding, 0, padding, 8);
    imageLayout->addWidget(imagePicker_);
    column->addWidget(imagePickerRow_);
    connect(imagePicker_, &SegmentedControl::chosen, this, [this](const QVariant& tag) { setShowOriginal(tag.toBool()); });

    // The bed and the strip read view_; they do not write it.
    bed_ = new Bed(store_, view_, centre);
    bed_->setObjectName(QStringLiteral("bed"));
    column->addWidget(bed_, 1);

    previewStrip_ = new PreviewStrip(store_, view_, centre);
    previewStrip_->setObjectName(QStringLiteral("previewStrip"));
    column->addWidget(previewStrip_);
    // The strip's play, mode and slider controls route through Studio's setters, so they get the
    // same side effects as the pickers, such as stopping playback on a mode change.
    connect(previewStrip_, &PreviewStrip::previewChanged, this, &Studio::setPreview);
    connect(previewStrip_, &PreviewStrip::playingChanged, this, &Studio::setPlaying);
    connect(previewStrip_, &PreviewStrip::fractionChanged, this, &Studio::setFraction);

    // The image picker row depends on the selection as well as the mode, so a document change must
    // re-check its visibility.
    connect(&store_, &StudioStore::documentChanged, this, &Studio::refreshPickers);
    return centre;
}

QWidget* Studio::buildSidePanel()
{
    sidePanel_ = new ScrollColumn(mainRow_);
    sidePanel_->setObjectName(QStringLiteral("sidePanel"));
    sidePanel_->setFixedWidth(Theme::Metrics::sidePanelWidth);

    auto* content = new QWidget(sidePanel_);
    // Never squeezed below what the panel asks for: a long panel scrolls instead.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(content);
    const int padding = Theme::Metrics::sidePanelPadding;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(Theme::Metrics::sidePanelSpacing);

    tabPicker_ = new SegmentedControl(QStringLiteral("Панель"), content);
    tabPicker_->setObjectName(QStringLiteral("tabPicker"));
    for (const SideTab tab : allSideTabs)
        tabPicker_->addSegment(sideTabText(tab), static_cast<int>(tab));
    column->addWidget(tabPicker_);
    connect(tabPicker_, &SegmentedControl::chosen, this,
        [this](const QVariant& tag) { setTab(static_cast<SideTab>(tag.toInt())); });

    // A nested layout between the tab picker and the stretch: the current panel is placed here,
    // and the stretch below keeps it at the top of the scroll column.
    panelHost_ = new QVBoxLayout;
    panelHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(panelHost_);
    column->addStretch(1);
    sidePanel_->setWidget(content);

    // In the layer tab, selecting another layer changes the panel key, so document changes must
    // reach refreshPanel.
    connect(&store_, &StudioStore::documentChanged, this, &Studio::refreshPanel);
    return sidePanel_;
}

// Returns early on the same mode, so a repeated request neither stops playback nor resets the
// fraction. Otherwise the pickers are updated, playback stops and the fraction goes to 1, the
// whole path.
void Studio::setPreview(PreviewMode preview)
{
    if (view_.mode() == preview)
        return;
    view_.setMode(preview);
    refreshPickers();
    setPlaying(false);
    setFraction(1);
    // The image picker above the canvas and the simulation rows below it came or went. Left to
    // the event loop, the canvas would paint at its old size first and again once laid out: with
    // a plan of 250,000 moves a second paint costs as much as the first.
    settleCentre();
}

void Studio::settleCentre()
{
    // The strip's rows first, then the column, which hands the canvas what is left.
    previewStrip_->layout()->activate();
    centre_->layout()->activate();
}

// An unchanged tab keeps the current panel and whatever is typed in it.
void Studio::setTab(SideTab tab)
{
    if (view_.tab() == tab)
        return;
    view_.setTab(tab);
    refreshPanel();
}

// Nothing is clamped here; callers keep the value between 0 and 1, and ViewState signals only if
// the value differs.
void Studio::setFraction(double fraction) { view_.setFraction(fraction); }

// Before the first show (tasksStarted_ false) the flag is stored but the clock stays off;
// startTasks starts it later. Pressing play at the end (fraction ≥ 1) rewinds to 0 first, so
// playback does not stop on its first tick.
void Studio::setPlaying(bool playing)
{
    if (view_.playing() == playing)
        return;
    view_.setPlaying(playing);
    // The simulation clock is keyed by `playing`: every change stops it and starts it anew.
    simulationClock_.stop();
    if (playing && tasksStarted_) {
        if (view_.fraction() >= 1)
            setFraction(0);
        simulationClock_.start();
    }
}

void Studio::setShowOriginal(bool showOriginal)
{
    if (view_.showOriginal() == showOriginal)
        return;
    view_.setShowOriginal(showOriginal);
    refreshPickers();
}

void Studio::presentEngravingSheet(EngravingPreset preset)
{
    // Stored so that designPreset() can report which preset the open sheet uses.
    designPreset_ = preset;
    auto save = [this](std::vector<laser::Layer> layers) {
        // The count is taken before `layers` is moved into the store. Saving one layer shows the
        // artwork view; saving three shows the workspace.
        const std::size_t added = layers.size();
        // A refusal throws back to the sheet, which shows it and stays open; nothing here changes.
        store_.addDesign(std::move(layers));
        setPreview(added > 1 ? PreviewMode::workspace : PreviewMode::artwork);
    };
    openSheet(new EngravingSheet(designPreset_, std::nullopt, std::move(save), this), true);
}

void Studio::editLettering(const laser::Uuid& id)
{
    // An id that no longer names a layer opens nothing.
    if (const laser::Layer* layer = store_.project().find(id))
        openSheet(new EngravingSheet(store_, *layer, this), false);
}

void Studio::traceLayer(const laser::Uuid& id)
{
    if (const laser::Layer* layer = store_.project().find(id))
        openSheet(new TraceSheet(store_, *layer, this), false);
}

void Studio::openSheet(QDialog* sheet, bool design)
{
    // The sheet deletes itself on close, and WindowModal blocks only this window. open() returns
    // at once, so the caller does not wait for an answer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Only the new-design sheet touches designSheet_. It signals once when the sheet opens and
    // again when it finishes; the edit and trace sheets leave the flag alone.
    if (design) {
        designSheet_ = true;
        connect(sheet, &QDialog::finished, this, [this] {
            designSheet_ = false;
            emit designSheetChanged();
        });
        emit designSheetChanged();
    }
    sheet->open();
}

// Each announcement is checked on its own, in this order, and one store operation can trigger
// several of them. The busy check runs last, so when a job starts in the same operation as a
// selection change, the toolpath view replaces the artwork view set above.
void Studio::react()
{
    using Document = StudioStore::Document;
    if (store_.announces(&Document::previewRequest)) {
        setPreview(PreviewMode::artwork);
        setTab(SideTab::layer);
    }
    if (store_.announces(&Document::selected)) {
        // Picking or dragging a layer on the bed keeps the bed in view.
        if (view_.mode() != PreviewMode::workspace)
            setPreview(PreviewMode::artwork);
        setShowOriginal(false);
        setTab(SideTab::layer);
    }
    if (store_.announces(&Document::project)) {
        // A new or edited project makes the old simulation position meaningless, so the view shows
        // the whole path, stopped.
        setPlaying(false);
        setFraction(1);
    }
    if (store_.announces(&StudioStore::Run::busy)) {
        refreshBusy();
        // A manual action sets busy without a job and leaves the view alone.
        if (store_.busy() && store_.jobInProgress()) {
            setPlaying(false);
            setFraction(1);
            setPreview(PreviewMode::toolpath);
        }
    }
}

void Studio::refreshPickers()
{
    modePicker_->setValue(static_cast<int>(view_.mode()));
    imagePicker_->setValue(view_.showOriginal());
    // The original/engraving switch appears only in the artwork view and only with a layer
    // selected. For example, selecting nothing, or switching to the toolpath view, hides the row.
    imagePickerRow_->setVisible(view_.mode() == PreviewMode::artwork && store_.selectedIndex().has_value());
}

void Studio::refreshPanel()
{
    tabPicker_->setValue(static_cast<int>(view_.tab()));
    // The key combines the tab with, in the layer tab only, the selected layer's id. In the
    // machine or motion tab, the layer stays nullopt, so a selection change does not rebuild those
    // panels.
    PanelKey key{view_.tab(), std::nullopt};
    if (key.tab == SideTab::layer) {
        if (const auto index = store_.selectedIndex())
            key.layer = store_.project().layers[*index].id;
    }
    // Panels keep what the user is typing: a panel is made anew only for another tab or layer.
    if (panelKey_ == key)
        return;
    panelKey_ = key;
    if (panelContent_) {
        // The change may come from inside the old panel (a button of it changed the store), so it
        // leaves the side panel now and is deleted once its slot has returned, or with the window.
        panelContent_->hide();
        // Reparenting to the window takes the widget out of panelHost_ at once, so the new panel
        // never stands beside it.
        panelContent_->setParent(this);
        panelContent_->deleteLater();
    }
    if (key.tab == SideTab::machine) {
        panelContent_ = new MachinePanel(store_, this);
        panelContent_->setObjectName(QStringLiteral("machinePanel"));
    } else if (key.tab == SideTab::motion) {
        panelContent_ = new MotionPanel(store_, this);
        panelContent_->setObjectName(QStringLiteral("motionPanel"));
    } else if (key.layer) {
        auto* inspector = new LayerInspector(store_, this);
        inspector->setObjectName(QStringLiteral("layerInspector"));
        connect(inspector, &LayerInspector::editLetteringRequested, this, &Studio::editLettering);
        connect(inspector, &LayerInspector::traceRequested, this, &Studio::traceLayer);
        panelContent_ = inspector;
    } else {
        auto* hint = new QLabel(QStringLiteral("Выберите слой или импортируйте изображение."), this);
        hint->setObjectName(QStringLiteral("noLayerHint"));
        hint->setWordWrap(true);
        Theme::setForeground(hint, Theme::secondaryText());
        panelContent_ = hint;
    }
    // Adding the widget to the host layout moves it into the scroll column's content widget.
    panelHost_->addWidget(panelContent_);
}

void Studio::refreshBusy()
{
    // The run bar stays enabled: its stop button must work while the controller runs.
    const bool busy = store_.busy();
    // Disabling the two rows disables every child control in them.
    toolbarRow_->setEnabled(!busy);
    mainRow_->setEnabled(!busy);
}

void Studio::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // showEvent runs on every show, but the flag limits startTasks to the first one.
    if (!tasksStarted_)
        startTasks();
}

void Studio::startTasks()
{
    // The flag is set first, so a later setPlaying(true) starts the clock itself.
    tasksStarted_ = true;
    // A `playing` set before the first show only takes effect here, with the same rewind from the
    // end as in setPlaying.
    if (view_.playing()) {
        if (view_.fraction() >= 1)
            setFraction(0);
        simulationClock_.start();
    }
    store_.startTasks();
    // Watching the ports only when asked keeps a run without hardware detection away from the
    // ports.
    if (detectHardware_)
        store_.watchPorts();
}

void Studio::simulationTick()
{
    // The position is read afresh: a slider moved while playing continues from there.
    setFraction(std::min(view_.fraction() + simulationStep, 1.0));
    if (view_.fraction() < 1)
        simulationClock_.start();
    else
        setPlaying(false);
}

} // namespace kestrune
