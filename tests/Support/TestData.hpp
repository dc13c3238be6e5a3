#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace laser::test {

// The folder of small fixture files.
inline std::filesystem::path dataPath(const std::filesystem::path& name = {})
{
    return std::filesystem::path(KESTRUNE_TEST_DATA) / name;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace laser::test
