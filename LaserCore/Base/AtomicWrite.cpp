#include "LaserCore/Base/AtomicWrite.hpp"

#include "LaserCore/Base/FileDescriptor.hpp"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace laser {

namespace {

constexpr mode_t permissionBits = 0777;
constexpr mode_t newFilePermissions = 0666;
constexpr mode_t fallbackUmask = 077;
constexpr std::size_t longestNamePart = 200; // bytes of the destination's name kept in the temporary one

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error)
{
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// The process umask without changing it (calling umask() to read it would race with other
// threads creating files). Unknown counts as the most private one.
mode_t currentUmask()
{
    constexpr std::string_view label = "Umask:";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with(label))
            continue;
        const std::size_t start = line.find_first_not_of(" \t", label.size());
        unsigned mask = 0;
        if (start == std::string::npos
            || std::from_chars(line.data() + start, line.data() + line.size(), mask, 8).ec != std::errc())
            break;
        return static_cast<mode_t>(mask) & permissionBits;
    }
    return fallbackUmask;
}

// The temporary file, removed unless it has been renamed into place. Errors name the
// destination: that is the file the user knows.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& destination)
        : destination_(destination)
    {
        const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
        // A hidden name beside the destination, so that the rename stays within one file system;
        // shortened so that a destination name near the length limit still leaves room.
        std::string name(".");
        name += destination.filename().string().substr(0, longestNamePart);
        name += ".XXXXXX";
        path_ = (folder / name).string();
        file_ = FileDescriptor(::mkostemp(path_.data(), O_CLOEXEC));
        if (!file_)
            throwFileError("cannot create a temporary file", destination_, errno);
    }
    ~TemporaryFile()
    {
        file_.reset();
        if (!renamed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void setPermissions(mode_t permissions)
    {
        if (::fchmod(file_.get(), permissions) != 0)
            throwFileError("cannot set file permissions", destination_, errno);
    }
    void write(std::string_view bytes)
    {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(file_.get(), bytes.data() + written, bytes.size() - written);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                throwFileError("cannot write file", destination_, errno);
            }
            written += static_cast<std::size_t>(count);
        }
    }
    void syncAndClose()
    {
        if (::fsync(file_.get()) != 0)
            throwFileError("cannot write file", destination_, errno);
        // Closed here, checked: a delayed write error would otherwise go unseen.
        if (::close(file_.release()) != 0)
            throwFileError("cannot write file", destination_, errno);
    }
    void moveIntoPlace()
    {
        if (::rename(path_.c_str(), destination_.c_str()) != 0)
            throwFileError("cannot replace file", destination_, errno);
        renamed_ = true;
    }

private:
    std::filesystem::path destination_;
    std::string path_;
    FileDescriptor file_;
    bool renamed_ = false;
};

// Makes the rename itself durable. Best effort: the new content is already in place.
void syncFolder(const std::filesystem::path& folder)
{
    const FileDescriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle)
        ::fsync(handle.get());
}

} // namespace

void writeAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    TemporaryFile temporary(path);
    struct stat existing;
    temporary.setPermissions(::stat(path.c_str(), &existing) == 0 ? existing.st_mode & permissionBits
                                                                   : newFilePermissions & ~currentUmask());
    temporary.write(bytes);
    temporary.syncAndClose();
    temporary.moveIntoPlace();
    syncFolder(path.has_parent_path() ? path.parent_path() : ".");
}

} // namespace laser
