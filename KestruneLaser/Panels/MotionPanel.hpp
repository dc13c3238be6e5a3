#pragma once

#include "LaserCore/Link/JogDirection.hpp"
#include "LaserCore/Model/JobAnchor.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace kestrune {

class ChoiceGroup;
class SegmentedControl;
class StudioStore;

// The side panel's "Движение" tab: homing, the G54 work zero, jogging by hand with a step and a
// feed of the panel's own, the carriage position after a manual move, and where the job is placed
// relative to the work zero. Every machine command goes to the store's move(); the panel checks
// and clamps no number. The window creates it anew each time the tab is shown, so the step and
// feed start again at 1 mm and 300 mm/min. Main thread only.
class MotionPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr double initialStep = 1.0; // mm
    static constexpr double initialFeed = 300.0; // mm/min

    explicit MotionPanel(StudioStore& store, QWidget* parent = nullptr);

    void refresh();

    double step() const { return step_; }
    double feed() const { return feed_; }

private:
    QWidget* buildCarriage();
    QWidget* buildJog();
    QWidget* buildAnchor();
    QToolButton* jogButton(laser::JogDirection direction, QWidget* parent);
    QToolButton* anchorButton(laser::JobAnchor anchor, QWidget* parent);

    StudioStore& store_;
    double step_ = initialStep;
    double feed_ = initialFeed;

    QLabel* notReady_ = nullptr;
    QWidget* machineButtons_ = nullptr;
    QWidget* jogGrid_ = nullptr;
    QLabel* position_ = nullptr;
    SegmentedControl* placement_ = nullptr;
    QLabel* fieldCaption_ = nullptr;
    QWidget* anchorGrid_ = nullptr;
    std::vector<std::pair<laser::JobAnchor, QToolButton*>> anchors_;
    ChoiceGroup* anchorChoice_ = nullptr;
    QLabel* anchorCaption_ = nullptr;
};

} // namespace kestrune
