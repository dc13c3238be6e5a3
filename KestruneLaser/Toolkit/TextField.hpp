#pragma once

class QLineEdit;

namespace kestrune {

// Bounds a field where the user types a free text to the project's text bound, so that typing
// never cuts a text the file brought and never writes one the file may not hold. Main thread.
void boundToProjectText(QLineEdit* field);

} // namespace kestrune
