#pragma once

#include "KestruneLaser/Window/PreviewMode.hpp"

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
// It keeps no state of its own: the main window hands down its mode, simulation position, play
// state and original-image switch through the setters (which never emit), and the strip reports
// the user's changes of them through the signals. Main thread only.
class PreviewStrip : public QWidget {
    Q_OBJECT

public:
    explicit PreviewStrip(StudioStore& store, QWidget* parent = nullptr);

    void setPreview(PreviewMode preview);
    void setPlaying(bool playing);
    void setFraction(double fraction);
    void setShowOriginal(bool showOriginal);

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
    PreviewMode preview_ = PreviewMode::artwork;
    bool playing_ = false;
    double fraction_ = 1;
    bool showOriginal_ = false;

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
