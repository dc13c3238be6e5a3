#pragma once

#include <QString>
#include <Qt>

class QBoxLayout;
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace kestrune {

// The building blocks every side-panel tab and sheet repeats: its vertical stack, headings, dimmed
// captions and dividers. Labels show their text as plain text, never as markup. Main thread only.
namespace PanelLayout {

// A leading-aligned vertical stack without margins on `widget`.
QVBoxLayout* stack(QWidget* widget, int spacing);

QLabel* headline(const QString& text, QWidget* parent = nullptr);
// Subheadline, bold: the inspector's section titles.
QLabel* heading(const QString& text, QWidget* parent = nullptr);
// Caption font in the secondary style, wrapping.
QLabel* caption(const QString& text, QWidget* parent = nullptr);
// A hairline between regions of the window or sections of a panel.
QFrame* divider(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

// A pop-up picker's row: its visible label on the left (also the picker's accessible name and
// buddy) and the picker on the right.
QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent = nullptr);

} // namespace PanelLayout

} // namespace kestrune
