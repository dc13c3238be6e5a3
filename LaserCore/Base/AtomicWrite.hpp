#pragma once

#include <filesystem>
#include <string_view>

namespace laser {

// Replaces the file at `path` with `bytes` so that it holds either its former content or the
// complete new one: the bytes go to a fresh temporary file in the same folder, are flushed to
// the disk, and the temporary file is then renamed over the destination. On any failure the
// temporary file is removed and std::filesystem::filesystem_error is thrown. An existing
// destination keeps its permission bits; a new one gets the usual 0666 less the umask.
// Any thread.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace laser
