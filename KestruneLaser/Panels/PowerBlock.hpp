#pragma once

#include "KestruneLaser/Panels/LayerBinding.hpp"

#include "LaserCore/Model/Calibration.hpp"
#include "LaserCore/Model/Layer.hpp"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kestrune {

// The last block of the layer inspector: the saved successful test nearest the layer, applied to
// it on request, the layer's tonal load for raster work, and saving the layer's settings as a new
// test. Main thread only.
class PowerBlock : public QWidget {
    Q_OBJECT

public:
    explicit PowerBlock(LayerBinding layer, QWidget* parent = nullptr);

    void refresh();

    // The layer as the advisor compares it: with the relief the current plan rendered for it
    // when there is one, since that is what will burn.
    laser::Layer comparisonLayer() const;
    // "12,5% PWM · 1 500 мм/мин · 2 прох." in the current locale.
    static QString recommendationText(const laser::Calibration& test);

private:
    void apply();

    LayerBinding layer_;
    std::optional<laser::Calibration> recommendation_;
    QLabel* darkness_;
    QLabel* missing_;
    QLabel* recommended_;
    QPushButton* apply_;
};

} // namespace kestrune
