#pragma once

#include "LaserCore/Model/Project.hpp"

#include <string>
#include <string_view>

namespace laser {

// The JSON text of a project: compact, keys in ascending order, every "/" written as "\/",
// UUIDs in upper case, pixels in base64, absent optional fields left out.
//
// Decoding and encoding errors are LaserError::invalid with a Russian text that starts with
// "Ошибка в данных проекта: " and says where the fault is: the line and column (in characters) of
// a syntax error, or the path of the field ("layers[0].power") whose value is missing, of the
// wrong type, names no case, UUID or base64, lies out of range, is a free text longer than
// Project::maxTextLength, or (writing) is not finite or not UTF-8.
struct ProjectFile {
    // Throws LaserError::limit when the text would exceed Project::maxFileBytes; a value that
    // cannot be written (a non-finite number, text that is not UTF-8) is reported first.
    static std::string encode(const Project& project);

    // Reads the document as it stands: no version, count or range is tested here.
    static Project decode(std::string_view text);
};

} // namespace laser
