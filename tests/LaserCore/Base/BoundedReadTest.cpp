/*
 * Checks readBounded. Files up to the maximum come back whole, while one byte more throws
 * LaserError::limit. Anything but a regular file, or a symlink to one, throws an invalid-file
 * error. A missing path throws a filesystem_error, and an oversized sparse file is refused by its
 * size.
 */
#include "LaserCore/Base/BoundedRead.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace laser;
using laser::test::TemporaryDirectory;
using laser::test::writeFile;

TEST(BoundedReadTest, ReadsUpToTheMaximumAndRefusesOneByteMore)
{
    const TemporaryDirectory folder;
    struct Case {
        std::size_t size;
        std::int64_t maximum;
        bool refused;
    };
    // Each maximum is tried at exactly its size and one byte over. With a maximum of zero, an
    // empty file passes and even one byte is refused.
    const Case cases[] = {
        {0, 0, false},
        {1, 0, true},
        {10, 10, false},
        {11, 10, true},
        {4'194'304, 4'194'304, false},
        {4'194'305, 4'194'304, true},
        {3'000'000, 100, true},
        {100, 3'000'000, false},
    };
    for (const Case& c : cases) {
        std::string bytes(c.size, 'a');
        // Every seventh byte is set to its index modulo 251, so bytes returned out of order or
        // shifted fail the comparison.
        for (std::size_t index = 0; index < bytes.size(); index += 7)
            bytes[index] = static_cast<char>(index % 251);
        writeFile(folder / "file", bytes);
        if (c.refused) {
            try {
                readBounded(folder / "file", c.maximum);
                ADD_FAILURE() << c.size << " bytes read with maximum " << c.maximum;
            } catch (const LaserError& error) {
                EXPECT_EQ(error, LaserError::limit());
            }
        } else {
            EXPECT_EQ(readBounded(folder / "file", c.maximum), bytes) << c.size;
        }
    }
}

TEST(BoundedReadTest, RefusesWhatIsNotARegularFile)
{
    const TemporaryDirectory folder;
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    writeFile(folder / "target", "bytes");
    std::filesystem::create_symlink(folder / "target", folder / "link");

    // A directory, a FIFO and the /dev/null character device must each be refused, while the
    // symlink below is followed to its regular target.
    for (const std::filesystem::path& path : {folder.path(), folder / "pipe", std::filesystem::path("/dev/null")}) {
        try {
            readBounded(path, 100);
            ADD_FAILURE() << path;
        } catch (const LaserError& error) {
            EXPECT_EQ(error, LaserError::invalid("Выберите обычный файл")) << path;
        }
    }
    EXPECT_EQ(readBounded(folder / "link", 100), "bytes");

    try {
        readBounded(folder / "missing", 100);
        ADD_FAILURE();
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), folder / "missing");
    }
}

TEST(BoundedReadTest, FileLargerThanTheMaximumIsRefusedBeforeAnyOfItIsRead)
{
    // A sparse terabyte: reading it up to a maximum one byte short would take a terabyte of
    // memory and minutes; its size alone refuses it.
    const TemporaryDirectory folder;
    constexpr std::int64_t terabyte = std::int64_t{1} << 40;
    writeFile(folder / "huge", "");
    std::filesystem::resize_file(folder / "huge", terabyte);
    try {
        // The maximum is terabyte − 1, one byte short of the size, matching the one-over cases of
        // the first test.
        readBounded(folder / "huge", terabyte - 1);
        ADD_FAILURE() << "a terabyte was read";
    } catch (const LaserError& error) {
        EXPECT_EQ(error, LaserError::limit());
    }
}
