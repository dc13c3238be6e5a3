#pragma once

#include <QString>

#include <exception>

namespace kestrune {

// The text a failure shows in the window: the core's LaserError as written, file-system and
// system errors as a Russian sentence with the file's name, project decoding and encoding errors
// with the field they name, anything else by its own description. Never empty and never a type
// name. Any thread.
QString errorMessage(std::exception_ptr error);

} // namespace kestrune
