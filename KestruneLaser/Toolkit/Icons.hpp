#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace kestrune {

// The window's symbols, drawn in code so they look the same on every desktop and never depend on
// an icon theme. Each glyph is drawn in the foreground colour of the widget that shows it (or in
// an explicit colour), dimmed when the control is disabled.
class Icons {
public:
    enum class Name {
        scope, // crosshair: the toolbar's title icon, work origin
        squareAndArrowDown, // import
        rectangle,
        circle, // also an unselected job anchor
        circleInsetFilled, // the selected job anchor
        textformat, // lettering
        arrowUp,
        arrowDown,
        plusSquareOnSquare, // duplicate
        trash,
        wifi,
        cableConnector,
        house, // homing
        arrowUturnBackward, // return to the work origin
        playFill,
        pauseFill,
        photoOnRectangleAngled, // the empty project's picture
    };
    static constexpr int nameCount = 17;

    // An icon that scales to any size. Without a colour it follows the palette's button text.
    static QIcon icon(Name name);
    static QIcon icon(Name name, QColor colour);

    // Draws the glyph centred in `box` (the glyph keeps a square aspect), in `colour`.
    static void draw(QPainter& painter, Name name, const QRectF& box, QColor colour);
};

} // namespace kestrune
