#pragma once

#include "KestruneLaser/Sheets/EngravingPreset.hpp"
#include "KestruneLaser/Window/PreviewMode.hpp"
#include "KestruneLaser/Window/ViewState.hpp"

#include "LaserCore/Base/Uuid.hpp"
#include "LaserCore/Model/Project.hpp"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

class QDialog;
class QScrollArea;
class QVBoxLayout;

namespace kestrune {

class Bed;
class LayerList;
class PreviewStrip;
class RunBar;
class SegmentedControl;
class StudioStore;
class Toolbar;

// The content of the application's window: the toolbar, the layer list, the centre column with
// the bed canvas, the side panel with its three tabs and the run bar. It owns the state these
// regions share (the view state and the engraving sheet), switches the canvas mode and the tab when
// the store's project, selection or session changes, runs the simulation clock, and starts the
// store's background tasks and its USB port watch when it is first shown. Main thread only.
class Studio : public QWidget {
    Q_OBJECT

public:
    static constexpr double simulationStep = 0.02; // of the whole path, per tick
    static constexpr int simulationTickMilliseconds = 125;

    // The store outlives the window. detectHardware starts the store's USB port watch.
    Studio(StudioStore& store, bool detectHardware, QWidget* parent = nullptr);
    ~Studio() override;

    // What the canvas, the strip and the side panel show; written only through the setters below.
    const ViewState& view() const { return view_; }
    PreviewMode preview() const { return view_.mode(); }
    // A change of mode stops the simulation and shows the whole path.
    void setPreview(PreviewMode preview);
    SideTab tab() const { return view_.tab(); }
    void setTab(SideTab tab);
    // Simulation position, 0 to 1, of the toolpath view.
    double fraction() const { return view_.fraction(); }
    void setFraction(double fraction);
    bool playing() const { return view_.playing(); }
    void setPlaying(bool playing);
    // In the artwork view, the layer's own raster instead of its engraving preview.
    bool showOriginal() const { return view_.showOriginal(); }
    void setShowOriginal(bool showOriginal);

    EngravingPreset designPreset() const { return designPreset_; }
    bool designSheetShown() const { return designSheet_; }
    // Opens the engraving sheet for a new design with this preset.
    void presentEngravingSheet(EngravingPreset preset);

    // Whether the background activities have started (they start when the window is first shown).
    bool tasksRunning() const { return tasksStarted_; }

signals:
    void designSheetChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCentre();
    QWidget* buildSidePanel();
    void react();
    void refreshPickers();
    // Lays the centre column out at once, so the canvas has its new size before it paints.
    void settleCentre();
    void refreshPanel();
    void refreshBusy();
    void startTasks();
    void simulationTick();
    void editLettering(const laser::Uuid& id);
    void traceLayer(const laser::Uuid& id);
    // Shows a sheet over the window; it deletes itself when it closes.
    void openSheet(QDialog* sheet, bool design);

    StudioStore& store_;
    const bool detectHardware_;

    bool designSheet_ = false;
    EngravingPreset designPreset_ = EngravingPreset::inscription;
    ViewState view_;

    Toolbar* toolbar_ = nullptr;
    QWidget* toolbarRow_ = nullptr;
    QWidget* mainRow_ = nullptr;
    LayerList* layers_ = nullptr;
    QWidget* centre_ = nullptr;
    SegmentedControl* modePicker_ = nullptr;
    QWidget* imagePickerRow_ = nullptr;
    Bed* bed_ = nullptr;
    PreviewStrip* previewStrip_ = nullptr;
    SegmentedControl* imagePicker_ = nullptr;
    QScrollArea* sidePanel_ = nullptr;
    SegmentedControl* tabPicker_ = nullptr;
    QVBoxLayout* panelHost_ = nullptr;
    QWidget* panelContent_ = nullptr;
    // What the side panel shows: the tab, and in the layer tab the selected layer's id.
    struct PanelKey {
        SideTab tab = SideTab::layer;
        std::optional<laser::Uuid> layer;
        bool operator==(const PanelKey&) const = default;
    };
    std::optional<PanelKey> panelKey_;
    RunBar* runBar_ = nullptr;

    bool tasksStarted_ = false;
    QTimer simulationClock_;
};

} // namespace kestrune
