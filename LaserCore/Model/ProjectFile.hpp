#pragma once

#include "LaserCore/Model/Project.hpp"

#include <string>
#include <string_view>

namespace laser {

// The JSON text of a project: compact, keys in ascending order, every "/" written as "\/",
// UUIDs in upper case, pixels in base64, absent optional fields left out.
//
// Decoding and encoding errors are nlohmann::json exceptions whose text names the field:
// parse_error for malformed JSON; type_error for a value of the wrong JSON type, text that names
// no case, UUID or base64, and (writing) text that is not UTF-8; out_of_range for a missing key,
// an integer outside its range, and (writing) a number that is not finite.
struct ProjectFile {
    // Throws LaserError::limit when the text would exceed Project::maxFileBytes; a value that
    // cannot be written (a non-finite number, text that is not UTF-8) is reported first.
    static std::string encode(const Project& project);

    // Reads the document as it stands: no version, count or range is tested here.
    static Project decode(std::string_view text);
};

} // namespace laser
