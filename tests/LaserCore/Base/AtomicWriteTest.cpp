/*
 * Checks writeAtomically. A new file gets the default permissions and a replaced one keeps its
 * own; empty content and a 255-byte name are written too. Neither success nor failure may leave
 * other entries in the folder.
 */
#include "LaserCore/Base/AtomicWrite.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace laser;
using laser::test::readFile;
using laser::test::TemporaryDirectory;
using laser::test::writeFile;

namespace {

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissionsOf(const std::filesystem::path& path)
{
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mode & 0777;
}

} // namespace

TEST(AtomicWriteTest, CreatesOrReplacesTheFileAndLeavesNothingBehind)
{
    const TemporaryDirectory folder;
    const std::filesystem::path path = folder / "Проект.kslaser";

    writeAtomically(path, "first");
    EXPECT_EQ(readFile(path), "first");
    // The umask can only be read by setting it, so it is set to 0 and at once restored. A new file
    // is expected to get 0666 less that mask.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(permissionsOf(path), 0666 & ~mask);

    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    writeAtomically(path, std::string(100'000, 'x'));
    EXPECT_EQ(readFile(path), std::string(100'000, 'x'));
    // Replacing the file keeps the 0640 set on the old one instead of falling back to the default.
    EXPECT_EQ(permissionsOf(path), 0640u);

    writeAtomically(path, "");
    EXPECT_EQ(readFile(path), "");

    const std::string longest(255, 'n');
    writeAtomically(folder / longest, "long");
    EXPECT_EQ(readFile(folder / longest), "long");
    // Only the two written files are listed, so no temporary file is left beside them, even with a
    // 255-byte name.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{longest, "Проект.kslaser"}));
}

TEST(AtomicWriteTest, FailureLeavesTheFolderAsItWas)
{
    const TemporaryDirectory folder;
    std::filesystem::create_directory(folder / "taken");
    writeFile(folder / "taken" / "inside", "kept");

    const std::pair<std::filesystem::path, std::errc> cases[] = {
        {folder / "taken", std::errc::is_a_directory},
        {folder / "missing" / "file", std::errc::no_such_file_or_directory},
    };
    // Each failure must arrive as a std::filesystem::filesystem_error carrying the target path and
    // the matching errno. The folder is checked as unchanged afterwards.
    for (const auto& [path, code] : cases) {
        try {
            writeAtomically(path, "new");
            ADD_FAILURE() << path;
        } catch (const std::filesystem::filesystem_error& error) {
            EXPECT_EQ(error.code(), code) << path;
            EXPECT_EQ(error.path1(), path);
        }
    }
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(readFile(folder / "taken" / "inside"), "kept");
}
