#pragma once

#include <QString>

#include <exception>

namespace kestrune {

// The text a failure shows in the window: the core's LaserError as written (the project file's
// faults included), file-system and system errors as a Russian sentence with the file's name,
// anything else by its own description. Never empty, never a type name or a library's English.
// Any thread.
QString errorMessage(std::exception_ptr error);

} // namespace kestrune
