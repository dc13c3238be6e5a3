#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace laser {

// The whole content of a regular file, refused with LaserError::limit when it holds more than
// `maximum` bytes, and with LaserError::invalid "Выберите обычный файл" when the path names a
// folder, device or pipe. At most maximum + 1 bytes are held whatever the file's size. File
// errors come as std::filesystem::filesystem_error. `maximum` lies in 0…INT64_MAX − 1.
// Any thread.
std::string readBounded(const std::filesystem::path& path, std::int64_t maximum);

} // namespace laser
