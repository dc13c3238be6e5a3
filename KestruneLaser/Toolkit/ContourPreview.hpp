#pragma once

#include "LaserCore/Model/Contour.hpp"
#include "LaserCore/Model/Layer.hpp"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

namespace kestrune {

// A thumbnail of a layer's contours, scaled to fit with 9 points of margin on each side and
// centred; filled with the even-odd rule (so the counters of letters stay open) or, for outlines,
// stroked 1.25 points wide. Transparent where nothing is drawn. Main thread only.
class ContourPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double margin = 9; // points on each side
    static constexpr double outlineWidth = 1.25;

    explicit ContourPreview(QWidget* parent = nullptr);

    // Keeps the layer's box and contours only (never its rasters). Nothing is drawn without one.
    void setLayer(const std::optional<laser::Layer>& layer);
    void setOutlineOnly(bool outlineOnly);
    void setInk(QColor ink);
    bool hasLayer() const { return shape_.has_value(); }

    // The path of the contours of a `width` × `height` mm layer in a canvas of `canvas` points,
    // y turned downward. Empty when the layer box cannot be fitted (a side not above 0).
    static QPainterPath path(const std::vector<laser::Contour>& contours, double width, double height, QSizeF canvas);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shape {
        std::vector<laser::Contour> contours;
        double width;
        double height;
    };
    std::optional<Shape> shape_;
    bool outlineOnly_ = false;
    QColor ink_ = Qt::black;
};

} // namespace kestrune
