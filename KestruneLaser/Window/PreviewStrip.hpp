#pragma once

#include "KestruneLaser/Window/ViewState.hpp"

#include <QString>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace kestrune {

class StudioStore;

// The strip under the bed canvas: in the toolpath view the simulation controls, the colour
// legend and the job's time estimate; in every view a status row with the plan state or the
// selected layer's size, operation and preview state, and on the right an axis hint or a button
// that places the artwork on the bed.
//
// It keeps no state of its own: it reads the mode, simulation position, play state and
// original-image switch from the window's view state, and reports the user's changes of them
// through the signals, for the window to apply. Main thread only.
class PreviewStrip : public QWidget {
    Q_OBJECT

public:
    // The view state outlives the strip.
    PreviewStrip(StudioStore& store, const ViewState& view, QWidget* parent = nullptr);

    // Steps of the simulation slider over 0…1.
    static constexpr int sliderSteps = 1000;

signals:
    void playingChanged(bool playing);
    void fractionChanged(double fraction);
    void previewChanged(PreviewMode preview);

private:
    // One text of the status row's left part.
    struct StatusText {
        QString name; // object name
        QString text;
        QString help;
        bool operator==(const StatusText&) const = default;
    };

    void refresh();
    void refreshSimulation();
    std::vector<StatusText> statusTexts() const;

    StudioStore& store_;
    const ViewState& view_;

    QWidget* simulation_;
    QToolButton* play_;
    QSlider* slider_;
    QLabel* percent_;
    QLabel* estimate_;
    QWidget* statusLeft_;
    QHBoxLayout* statusLayout_;
    QLabel* axisHint_;
    QPushButton* place_;
    std::vector<StatusText> shownStatus_;
};

} // namespace kestrune
