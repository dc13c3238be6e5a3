#include "LaserCore/Base/BoundedRead.hpp"

#include "LaserCore/Base/FileDescriptor.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace laser {

namespace {

constexpr const char* notRegularMessage = "Выберите обычный файл";
constexpr std::size_t smallestBuffer = 64 * 1024;

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path)
{
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

} // namespace

std::string readBounded(const std::filesystem::path& path, std::int64_t maximum)
{
    if (!(0 <= maximum && maximum < std::numeric_limits<std::int64_t>::max()))
        throw std::invalid_argument("readBounded: maximum out of range");

    // Asked before opening: opening a serial device can reset the controller behind it.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        throwFileError("cannot read file attributes", path);
    if (!S_ISREG(status.st_mode))
        throw LaserError::invalid(notRegularMessage);

    // The path may have been swapped for a pipe or device since: open without blocking and
    // without taking a controlling terminal, then test what was actually opened.
    // A failed close cannot spoil bytes already read, so the owner's unchecked close will do.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        throwFileError("cannot open file", path);
    if (::fstat(file.get(), &status) != 0)
        throwFileError("cannot read file attributes", path);
    if (!S_ISREG(status.st_mode))
        throw LaserError::invalid(notRegularMessage);

    // A file already larger than the maximum is refused before any of it is read. It may still
    // grow while being read, so the read itself holds the bound too: one byte beyond the maximum
    // tells an oversized file apart, and the reported size only sizes the first buffer.
    if (status.st_size > maximum)
        throw LaserError::limit();
    const std::size_t wanted = static_cast<std::size_t>(maximum) + 1;
    const std::size_t reported = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    std::string bytes(std::min(wanted, std::max(reported, smallestBuffer - 1) + 1), '\0');
    std::size_t filled = 0;
    while (filled < wanted) {
        if (filled == bytes.size())
            bytes.resize(std::min(wanted, bytes.size() * 2));
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("cannot read file", path);
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > static_cast<std::size_t>(maximum))
        throw LaserError::limit();
    bytes.resize(filled);
    return bytes;
}

} // namespace laser
