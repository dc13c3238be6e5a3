#pragma once

#include "LaserCore/Base/Uuid.hpp"
#include "LaserCore/Model/Layer.hpp"

#include <QWidget>

#include <cstddef>

class QCheckBox;
class QLabel;

namespace kestrune {

class ElidedLabel;
class StudioStore;

// One row of the layer list: the switch that takes the layer into the job, and two lines of
// text. The row leaves mouse presses on its labels to the list, so the whole row selects its
// layer. The switch is a check box of its own, in the keyboard's Tab order and in the tree that
// assistive technology reads; while it has the focus the row rings it in the accent. Main
// thread only.
class LayerRow : public QWidget {
    Q_OBJECT

public:
    LayerRow(StudioStore& store, QWidget* parent);

    QCheckBox* enabledBox() const { return enabled_; }

    // Texts over the selection's accent are drawn in white.
    void setHighlighted(bool highlighted);
    void show(const laser::Layer& layer, std::size_t index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    StudioStore& store_;
    laser::Uuid id_;
    QCheckBox* enabled_;
    ElidedLabel* title_;
    QLabel* detail_;
    bool highlighted_ = false;
};

} // namespace kestrune
