#pragma once

#include "KestruneLaser/Sheets/TraceOptions.hpp"
#include "KestruneLaser/Store/BackgroundWork.hpp"
#include "KestruneLaser/Store/KeyedTask.hpp"
#include "KestruneLaser/Toolkit/Sheet.hpp"

#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Machine.hpp"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace kestrune {

class ContourPreview;
class LaserSettingsForm;
class NumberField;
class Stepper;
class StudioStore;

// The window-modal sheet that traces a raster layer into a layer of closed contours. Every change
// of the settings restarts, after 0.16 s of rest, a trace and a plan of the traced layer on a
// worker thread (a running one is stopped); a result is shown, and can be created, only while
// the settings still equal those it was computed with.
//
// The sheet keeps copies of the source layer and the machine as they were when it opened. Main
// thread, apart from the trace itself. It does not delete itself when it closes.
class TraceSheet : public Sheet {
    Q_OBJECT

public:
    // Receives the traced layer with the settings shown when it was created; cannot fail.
    using SaveAction = std::function<void(laser::Layer)>;

    static constexpr int traceSettleMilliseconds = 160;

    // What one background round gives: the traced layer with the laser settings applied, or the
    // tracer's refusal; and, for a traced layer, its predicted job time or the planner's refusal.
    // Refusals are worded by errorMessage.
    struct Round {
        std::optional<laser::Layer> layer;
        QString error;
        std::optional<double> seconds;
        QString estimateError;
    };

    TraceSheet(laser::Layer source, laser::Machine machine, SaveAction save, QWidget* parent = nullptr);
    // The traced layer added to the store's project with `source` switched off (StudioStore::addTrace).
    TraceSheet(StudioStore& store, const laser::Layer& source, QWidget* parent = nullptr);
    ~TraceSheet() override;

    // One round, synchronous; throws laser::Cancelled once stop is requested. Any thread.
    static Round traced(const laser::Layer& source, const laser::Machine& machine, const TraceOptions& options,
        std::stop_token stop = {});

    const TraceOptions& options() const { return options_; }
    const std::optional<laser::Layer>& trace() const { return trace_; }
    const std::optional<TraceOptions>& renderedOptions() const { return renderedOptions_; }
    const QString& error() const { return error_; }
    const std::optional<double>& estimate() const { return estimate_; }
    const std::optional<QString>& estimateError() const { return estimateError_; }
    // The fill colour of the preview for the current settings: the predicted burn shade, or white.
    QColor engravingTone() const;

signals:
    // A round's result (or refusal) was applied.
    void roundApplied();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void build();
    QWidget* buildPictures();
    void optionsEdited();
    void clearRound();
    void refresh();
    void refreshStatus();
    void create();
    void startRound(const TraceOptions& options, std::stop_token stop);
    void apply(const TraceOptions& snapshot, Round round);

    std::shared_ptr<const laser::Layer> source_; // shared with the rounds: rasters are large
    const laser::Machine machine_;
    SaveAction save_;
    TraceOptions options_;
    std::optional<laser::Layer> trace_;
    std::optional<TraceOptions> renderedOptions_;
    QString error_;
    std::optional<double> estimate_;
    std::optional<QString> estimateError_;
    bool showContours_ = false;

    QLabel* previewCaption_ = nullptr;
    ContourPreview* preview_ = nullptr;
    QCheckBox* showContoursToggle_ = nullptr;
    NumberField* threshold_ = nullptr;
    QSlider* thresholdSlider_ = nullptr;
    Stepper* minimum_ = nullptr;
    QCheckBox* silhouette_ = nullptr;
    LaserSettingsForm* laserSettings_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QPushButton* createButton_ = nullptr;

    // A stopped round may still be finishing its current step while the next one starts.
    BackgroundWork work_{this, 2};
    KeyedTask<TraceOptions> round_;
};

} // namespace kestrune
