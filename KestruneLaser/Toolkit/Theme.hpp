#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace kestrune {

// The look of the window in one place: named colours, text roles and metrics. Every view takes
// its colours, fonts and spacings from here, never from literals of its own.
//
// Lengths are device-independent pixels (one "point" of the layouts). Main thread only for the
// functions that touch widgets or fonts.
namespace Theme {

// Colours.
QColor accent(); // sRGB (0.17, 0.68, 0.64): tints the window content and the toolbar's title icon
// The accent of a disabled control (a checked segment, the selected row while the machine is
// busy): faded toward the window background, so it reads as disabled like everything around it.
QColor mutedAccent();
QColor gray();
QColor black();
QColor white();
QColor orange();
QColor blue();
QColor green();
QColor teal();
QColor red(); // error lines and the stop button
QColor windowBackground(); // behind the bed canvas and the window content
// An sRGB grey of `level` 0…1 at `opacity` 0…1, as the canvas and the sheets name their greys.
QColor grey(double level, double opacity = 1);
// A named colour at an opacity 0…1.
QColor withOpacity(QColor colour, double opacity);

// Foreground styles of text and glyphs over the window background.
QColor primaryText();
QColor secondaryText();
QColor tertiaryText();
QColor quaternaryText(); // the faintest: hairline borders of text editors

// Text roles. Sizes are pixels, so the layouts' point sizes hold whatever the desktop's font DPI.
enum class TextRole {
    caption2,
    caption,
    footnote,
    subheadline,
    callout,
    body,
    headline, // bold body
    title3,
    title2,
    title,
};
QFont font(TextRole role);
QFont boldFont(TextRole role);
// The role's font in its monospaced design (controller replies, GRBL parameters).
QFont monospacedFont(TextRole role);
// The role's font with digits of equal width, so a changing number does not make its row jitter.
// The bundled sans fonts of the desktop already draw tabular digits, so this is the role's font.
QFont monospacedDigitsFont(TextRole role);

// The application's palette: `base` (the desktop's) with the accent as its highlight, so the
// slider groove, focus frames, check boxes and selections all take it. Installed once by main().
QPalette palette(QPalette base);
void install();

// Puts a widget's text in the role's font and the secondary (dimmed) foreground.
void setSecondary(QWidget* widget, TextRole role = TextRole::caption);
void setForeground(QWidget* widget, QColor colour);

// Metrics.
namespace Metrics {
inline constexpr int toolbarSpacing = 12;
inline constexpr int toolbarPadding = 12;
inline constexpr int layerColumnWidth = 194;
inline constexpr int sidePanelWidth = 325;
inline constexpr int sidePanelSpacing = 15;
inline constexpr int sidePanelPadding = 14;
inline constexpr int runBarSpacing = 7;
inline constexpr int runBarPadding = 11;
inline constexpr int previewStripSpacing = 6;
inline constexpr int previewStripPadding = 10;
inline constexpr int pickerPadding = 10;
inline constexpr int sheetPadding = 20; // the engraving and tracing sheets
inline constexpr int sheetSpacing = 12;
inline constexpr int sectionSpacing = 10;
inline constexpr int listSpacing = 3;
inline constexpr int buttonStackSpacing = 7;
inline constexpr int numberFieldWidth = 70;
inline constexpr int numberFieldMinimumGap = 3;
inline constexpr int percentMinimumWidth = 42;
inline constexpr int gridHorizontalSpacing = 8;
inline constexpr int gridVerticalSpacing = 6;
inline constexpr int jogCellWidth = 36;
inline constexpr int jogCellHeight = 26;
inline constexpr int anchorCellWidth = 36;
inline constexpr int anchorCellHeight = 24;
inline constexpr int overlayIconSize = 38;
inline constexpr int cornerRadius = 6;
inline constexpr int iconSize = 16; // icons beside button texts
} // namespace Metrics

} // namespace Theme

} // namespace kestrune
