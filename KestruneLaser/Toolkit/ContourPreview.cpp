/*
 * Draws one layer's contours scaled to fit the widget. setLayer copies the contours and the box
 * size, and each setter asks for a repaint. paintEvent builds the path with path() and either
 * strokes it or fills it under the even-odd rule, so inner contours come out as holes.
 */
#include "KestruneLaser/Toolkit/ContourPreview.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

ContourPreview::ContourPreview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ContourPreview::setLayer(const std::optional<laser::Layer>& layer)
{
    if (layer)
        shape_ = Shape{layer->contours, layer->width, layer->height};
    else
        shape_.reset();
    update();
}

void ContourPreview::setOutlineOnly(bool outlineOnly)
{
    outlineOnly_ = outlineOnly;
    update();
}

void ContourPreview::setInk(QColor ink)
{
    ink_ = ink;
    update();
}

QPainterPath ContourPreview::path(
    const std::vector<laser::Contour>& contours, double width, double height, QSizeF canvas)
{
    QPainterPath result;
    result.setFillRule(Qt::OddEvenFill);
    // A box with a side of 0 (or not a number) cannot be scaled to fit: nothing is drawn rather
    // than points at infinity.
    if (!(width > 0) || !(height > 0))
        return result;
    // One scale for both axes keeps the proportions. With 100×50 of room inside the margins and a
    // 4×2 box, min(25, 25) = 25.
    const double scale = std::min((canvas.width() - 2 * margin) / width, (canvas.height() - 2 * margin) / height);
    // A very small but positive side can still overflow the division to infinity; such a scale
    // draws nothing.
    if (!std::isfinite(scale))
        return result;
    const double w = width * scale;
    const double h = height * scale;
    // Centres the scaled box by splitting the leftover space equally on both sides.
    const double ox = (canvas.width() - w) * 0.5;
    const double oy = (canvas.height() - h) * 0.5;
    for (const laser::Contour& contour : contours) {
        if (contour.points.empty())
            continue;
        bool first = true;
        for (const laser::Point& point : contour.points) {
            // Points are in units of the box, and y is flipped so 0 lies at the bottom: (0, 0)
            // maps to the box's lower-left corner (ox, oy + h).
            const QPointF mapped(point.x * w + ox, (1 - point.y) * h + oy);
            if (first)
                result.moveTo(mapped);
            else
                result.lineTo(mapped);
            first = false;
        }
        // Open contours stay open. A fill still joins their ends, but the outline does not.
        if (contour.closed)
            result.closeSubpath();
    }
    return result;
}

void ContourPreview::paintEvent(QPaintEvent*)
{
    if (!shape_)
        return;
    const QPainterPath drawn = path(shape_->contours, shape_->width, shape_->height, QSizeF(size()));
    // Empty when the box has no usable size or no contour has points.
    if (drawn.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (outlineOnly_) {
        painter.setPen(QPen(ink_, outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(drawn);
    } else {
        painter.fillPath(drawn, ink_);
    }
}

} // namespace kestrune
