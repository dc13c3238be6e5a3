/*
 * Draws every symbol as vector strokes on a 24-unit square. draw() maps that square onto any box,
 * and GlyphEngine wraps draw() in a QIconEngine so a QIcon can render at any size, state and
 * palette. drawGlyph sets a round-capped pen once per glyph, and its cases turn on brush fills
 * only where a shape is solid.
 */
#include "KestruneLaser/Toolkit/Icons.hpp"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Glyphs are drawn on a 24 × 24 unit grid; strokes are 1.8 units wide.
constexpr double grid = 24;
constexpr double strokeWidth = 1.8;

// The brush is cleared here so a fill left by an earlier case or caller never fills the frame.
void strokeRoundedRect(QPainter& painter, QRectF rect, double radius)
{
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, radius, radius);
}

// Up: a shaft from y 20 to the tip at 4.5, plus two wings from x 5.5 and 18.5 at y 11 that meet at
// the tip. Down mirrors it, with the tip at 19.5.
void arrow(QPainter& painter, bool up)
{
    QPainterPath path;
    if (up) {
        path.moveTo(12, 20);
        path.lineTo(12, 4.5);
        path.moveTo(5.5, 11);
        path.lineTo(12, 4.5);
        path.lineTo(18.5, 11);
    } else {
        path.moveTo(12, 4);
        path.lineTo(12, 19.5);
        path.moveTo(5.5, 13);
        path.lineTo(12, 19.5);
        path.lineTo(18.5, 13);
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void drawGlyph(QPainter& painter, Icons::Name name, QColor colour)
{
    // Round caps and joins keep open path ends and corners soft at every scale.
    QPen pen(colour, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (name) {
    // The ring spans 5 to 19 on each axis. Each tick runs from near the edge across the ring and
    // stops 4 units short of the centre, leaving the middle open.
    case Icons::Name::scope: {
        painter.drawEllipse(QPointF(12, 12), 7, 7);
        painter.drawLine(QPointF(12, 1.5), QPointF(12, 8));
        painter.drawLine(QPointF(12, 16), QPointF(12, 22.5));
        painter.drawLine(QPointF(1.5, 12), QPointF(8, 12));
        painter.drawLine(QPointF(16, 12), QPointF(22.5, 12));
        break;
    }
    // The tray's top is left open between x 8 and 16, where the arrow shaft enters it.
    case Icons::Name::squareAndArrowDown: {
        QPainterPath tray;
        tray.moveTo(8, 9);
        tray.lineTo(5, 9);
        tray.lineTo(5, 21);
        tray.lineTo(19, 21);
        tray.lineTo(19, 9);
        tray.lineTo(16, 9);
        painter.drawPath(tray);
        QPainterPath arrowPath;
        arrowPath.moveTo(12, 2.5);
        arrowPath.lineTo(12, 15);
        arrowPath.moveTo(8, 11);
        arrowPath.lineTo(12, 15);
        arrowPath.lineTo(16, 11);
        painter.drawPath(arrowPath);
        break;
    }
    case Icons::Name::rectangle: strokeRoundedRect(painter, QRectF(2.5, 6, 19, 12), 2); break;
    case Icons::Name::circle: painter.drawEllipse(QPointF(12, 12), 8.5, 8.5); break;
    // The pen is turned off before the inner disc, so the disc is a pure fill of radius 5 inside
    // the stroked ring.
    case Icons::Name::circleInsetFilled: {
        painter.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(12, 12), 5, 5);
        break;
    }
    case Icons::Name::textformat: {
        // A large and a small capital A side by side.
        QPainterPath path;
        path.moveTo(2, 19);
        path.lineTo(8, 4);
        path.lineTo(14, 19);
        path.moveTo(4.4, 13.5);
        path.lineTo(11.6, 13.5);
        path.moveTo(13.5, 19);
        path.lineTo(17.5, 9.5);
        path.lineTo(21.5, 19);
        path.moveTo(15, 15.5);
        path.lineTo(20, 15.5);
        painter.drawPath(path);
        break;
    }
    case Icons::Name::arrowUp: arrow(painter, true); break;
    case Icons::Name::arrowDown: arrow(painter, false); break;
    // The back square is an open path that ends at 6 on both edges. It stops just short of the
    // front square, which starts at 7.5, so it seems to pass behind it.
    case Icons::Name::plusSquareOnSquare: {
        QPainterPath back;
        back.moveTo(6, 16.5);
        back.lineTo(3.5, 16.5);
        back.lineTo(3.5, 3.5);
        back.lineTo(16.5, 3.5);
        back.lineTo(16.5, 6);
        painter.drawPath(back);
        strokeRoundedRect(painter, QRectF(7.5, 7.5, 13, 13), 1.5);
        painter.drawLine(QPointF(14, 10.5), QPointF(14, 17.5));
        painter.drawLine(QPointF(10.5, 14), QPointF(17.5, 14));
        break;
    }
    case Icons::Name::trash: {
        painter.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
        QPainterPath lid;
        lid.moveTo(9, 6);
        lid.lineTo(9.5, 3);
        lid.lineTo(14.5, 3);
        lid.lineTo(15, 6);
        painter.drawPath(lid);
        QPainterPath can;
        can.moveTo(5.5, 6);
        can.lineTo(7, 21);
        can.lineTo(17, 21);
        can.lineTo(18.5, 6);
        painter.drawPath(can);
        painter.drawLine(QPointF(10, 10), QPointF(10.4, 17.5));
        painter.drawLine(QPointF(14, 10), QPointF(13.6, 17.5));
        break;
    }
    case Icons::Name::wifi: {
        const QPointF centre(12, 19);
        for (const double radius : {14.0, 9.5, 5.0}) {
            const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            // Qt arc angles are in sixteenths of a degree. This arc starts at 45° and spans 90°,
            // covering the top quarter of each circle around the dot at (12, 19). The largest
            // radius, 14, reaches up to y 5.
            painter.drawArc(box, 45 * 16, 90 * 16);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(centre, 1.8, 1.8);
        break;
    }
    case Icons::Name::cableConnector: {
        // A plug: body, two pins on top, the cable leaving below.
        strokeRoundedRect(painter, QRectF(6.5, 7, 11, 9), 1.5);
        painter.drawLine(QPointF(9.5, 7), QPointF(9.5, 2.5));
        painter.drawLine(QPointF(14.5, 7), QPointF(14.5, 2.5));
        QPainterPath cable;
        cable.moveTo(12, 16);
        cable.lineTo(12, 18.5);
        cable.cubicTo(12, 21.5, 16, 21.5, 17, 22);
        painter.drawPath(cable);
        break;
    }
    case Icons::Name::house: {
        QPainterPath path;
        path.moveTo(2.5, 12);
        path.lineTo(12, 3);
        path.lineTo(21.5, 12);
        path.moveTo(5.5, 9.5);
        path.lineTo(5.5, 21);
        path.lineTo(18.5, 21);
        path.lineTo(18.5, 9.5);
        path.moveTo(10, 21);
        path.lineTo(10, 15);
        path.lineTo(14, 15);
        path.lineTo(14, 21);
        painter.drawPath(path);
        break;
    }
    case Icons::Name::arrowUturnBackward: {
        QPainterPath path;
        path.moveTo(9, 4);
        path.lineTo(4, 9);
        path.lineTo(9, 14);
        path.moveTo(4, 9);
        path.lineTo(14.5, 9);
        path.cubicTo(18.5, 9, 20.5, 11.5, 20.5, 14.5);
        path.cubicTo(20.5, 17.5, 18.5, 20, 14.5, 20);
        path.lineTo(10, 20);
        painter.drawPath(path);
        break;
    }
    case Icons::Name::playFill: {
        QPainterPath path;
        path.moveTo(6.5, 3.5);
        path.lineTo(20.5, 12);
        path.lineTo(6.5, 20.5);
        // The closed triangle is filled by the brush and also stroked by the pen, so the round
        // join rounds its three corners.
        path.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(path);
        break;
    }
    case Icons::Name::pauseFill: {
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(6, 4, 4, 16), 1, 1);
        painter.drawRoundedRect(QRectF(14, 4, 4, 16), 1, 1);
        break;
    }
    case Icons::Name::photoOnRectangleAngled: {
        // The translate–rotate–translate sequence turns the back frame 8° about the grid centre
        // (12, 12). save/restore limits the rotation to that frame.
        painter.save();
        painter.translate(12, 12);
        painter.rotate(-8);
        painter.translate(-12, -12);
        strokeRoundedRect(painter, QRectF(5.5, 3, 16, 12.5), 1.5);
        painter.restore();
        // The photo in front: a frame, a sun and a mountain.
        painter.setBrush(Qt::NoBrush);
        strokeRoundedRect(painter, QRectF(2.5, 8, 16, 13), 1.5);
        // The sun and mountain are pure fills, with no outline, inside the stroked front frame.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(7, 12), 1.6, 1.6);
        QPainterPath mountain;
        mountain.moveTo(3.5, 20);
        mountain.lineTo(9, 14.5);
        mountain.lineTo(12, 17.5);
        mountain.lineTo(14, 15.5);
        mountain.lineTo(17.5, 20);
        mountain.closeSubpath();
        painter.drawPath(mountain);
        break;
    }
    }
}

// Draws on demand at the requested size; a fixed colour, or the palette's current button text.
class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(Icons::Name name, QColor colour) : name_(name), colour_(colour) { }

    // The colour is resolved on each paint, so an icon without its own colour follows a palette
    // change at its next repaint. A disabled icon keeps 35 % of its alpha, so opaque ink draws at
    // 0.35.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor colour = colour_.isValid() ? colour_ : QApplication::palette().color(QPalette::ButtonText);
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.35f);
        Icons::draw(*painter, name_, QRectF(rect), colour);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap result(size);
        // The pixmap starts transparent so only the glyph's strokes and fills cover what lies
        // under the icon.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }

    // QIcon clones its engine when a copy needs its own. The clone keeps the name and the colour,
    // including an invalid one, so it still follows the palette.
    QIconEngine* clone() const override { return new GlyphEngine(name_, colour_); }

    QString key() const override { return QStringLiteral("KestruneGlyph"); }

private:
    Icons::Name name_;
    QColor colour_;
};

} // namespace

// An invalid QColor is the sign that GlyphEngine::paint should use the palette's button text.
QIcon Icons::icon(Name name) { return QIcon(new GlyphEngine(name, QColor())); }

QIcon Icons::icon(Name name, QColor colour) { return QIcon(new GlyphEngine(name, colour)); }

// The glyph fills the largest centred square in the box. For a 32 × 48 box at the origin, side is
// 32 and the scale is 32 / 24 ≈ 1.333. The translation is (0, 8), so the glyph occupies y 8 to 40.
void Icons::draw(QPainter& painter, Name name, const QRectF& box, QColor colour)
{
    const double side = std::min(box.width(), box.height());
    // Written as a negation so that a NaN side is refused too, along with zero and negative ones.
    if (!(side > 0))
        return;
    // save/restore leave the caller's transform and antialiasing exactly as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / grid, side / grid);
    drawGlyph(painter, name, colour);
    painter.restore();
}

} // namespace kestrune
