#pragma once

class QLabel;
class QLineEdit;
class QString;
class QWidget;

namespace kestrune {

// Lays out a numeric field's row on `owner`: the secondary caption on the left, the fixed-width,
// right-aligned field on the right, the field named after the title and taking the row's focus.
// `owner` filters the field's events (focus-out handling).
void layOutFieldRow(QWidget* owner, QLabel* caption, QLineEdit* field, const QString& title);

} // namespace kestrune
