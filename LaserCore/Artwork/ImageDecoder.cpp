#include "LaserCore/Artwork/ImageDecoder.hpp"

#include "LaserCore/Base/BoundedRead.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace laser {

namespace {

// Where the helper hears that its input is there.
constexpr int startDescriptor = 3;

// The result pipe's buffer: about a third of the largest result.
constexpr int resultPipeBytes = 1 << 20;

// Heap made ready before the file comes: a photograph's decode with some room to spare.
constexpr std::size_t heapAhead = 48 << 20;

// The helper's exit statuses besides 0.
constexpr int refusedStatus = 3; // the decoder refused the file
constexpr int brokenPipeStatus = 4; // the input could not be read or the result not written

// What the helper writes before the pixels: the grey raster's bytes follow, then, with alpha,
// as many alpha bytes, then the byte resultEnd. Both ends are this program, on this machine:
// native byte order.
struct ResultHeader {
    std::array<char, 4> magic;
    std::uint32_t columns;
    std::uint32_t rows;
    std::uint32_t hasAlpha;
};
constexpr std::array<char, 4> resultMagic = {'K', 'L', 'D', 'I'};
// The helper's last byte, written once every pixel is: the result is whole and the helper has
// nothing more to do. A helper ended by a limit or a signal mid-write never writes it.
constexpr char resultEnd = '.';

[[noreturn]] void throwErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) { }
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) { }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The helper process until it has been waited for: killed and reaped if it is left early (a stop,
// an exception), so no helper outlives its call.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) { }
    ~Child()
    {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            wait(0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool reaped() const { return reaped_; }
    void kill() const { ::kill(pid_, SIGKILL); }
    // With WNOHANG: whether it has ended (and is reaped now).
    bool wait(int options)
    {
        int status = 0;
        rusage usage{};
        pid_t waited;
        do
            waited = ::wait4(pid_, &status, options, &usage);
        while (waited < 0 && errno == EINTR);
        if (waited != pid_)
            return false;
        reaped_ = true;
        status_ = status;
        usage_ = usage;
        return true;
    }
    int status() const { return status_; }
    const rusage& usage() const { return usage_; }

private:
    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
    rusage usage_{};
};

// The result as it arrives, read straight into the rasters' own bytes: the header, then exactly
// the bytes it announces.
class Result {
public:
    enum class Read {
        more, // something was read (or the read was interrupted)
        ended, // the output's end, or nothing waiting on a descriptor that does not block
        excess, // more than a result, or a header no result has
    };

    Read readFrom(int fd)
    {
        char spare = 0;
        std::span<char> place(&spare, 1); // past the result: any byte there is one too many
        if (headerBytes_ < sizeof header_)
            place = std::span(reinterpret_cast<char*>(&header_), sizeof header_).subspan(headerBytes_);
        else if (greyBytes_ < grey_.size())
            place = std::span(reinterpret_cast<char*>(grey_.data()), grey_.size()).subspan(greyBytes_);
        else if (alphaBytes_ < alpha_.size())
            place = std::span(reinterpret_cast<char*>(alpha_.data()), alpha_.size()).subspan(alphaBytes_);
        else if (!ended_)
            place = std::span(&end_, 1);
        const ssize_t got = ::read(fd, place.data(), place.size());
        if (got < 0 && errno == EINTR)
            return Read::more;
        if (got <= 0)
            return Read::ended;
        if (place.data() == &spare)
            return Read::excess;
        const auto size = static_cast<std::size_t>(got);
        if (headerBytes_ < sizeof header_) {
            headerBytes_ += size;
            if (headerBytes_ == sizeof header_ && !start())
                return Read::excess;
        } else if (greyBytes_ < grey_.size()) {
            greyBytes_ += size;
        } else if (alphaBytes_ < alpha_.size()) {
            alphaBytes_ += size;
        } else {
            ended_ = true;
            if (end_ != resultEnd)
                return Read::excess;
        }
        return Read::more;
    }

    // Every byte of the result is here, its end too.
    bool whole() const { return ended_; }

    std::optional<DecodedImage> image()
    {
        if (!ended_)
            return std::nullopt;
        DecodedImage image;
        image.grey = Raster{header_.columns, header_.rows, std::move(grey_)};
        if (header_.hasAlpha)
            image.alpha = Raster{header_.columns, header_.rows, std::move(alpha_)};
        return image;
    }

private:
    bool start()
    {
        const auto side = [](std::uint32_t value) { return value >= 1 && value <= Raster::maxSide; };
        if (header_.magic != resultMagic || !side(header_.columns) || !side(header_.rows) || header_.hasAlpha > 1)
            return false;
        const std::size_t count = std::size_t{header_.columns} * header_.rows;
        grey_.resize(count);
        if (header_.hasAlpha)
            alpha_.resize(count);
        return true;
    }

    ResultHeader header_{};
    std::size_t headerBytes_ = 0;
    std::vector<std::uint8_t> grey_;
    std::size_t greyBytes_ = 0;
    std::vector<std::uint8_t> alpha_;
    std::size_t alphaBytes_ = 0;
    char end_ = 0;
    bool ended_ = false;
};

// The studio's environment with the helper's memory settings added to glibc's tunables, which
// glibc reads only as a program starts: its heap is backed by huge pages where the kernel offers
// them. A decode of a photograph touches some 40 MB of fresh memory; in 4 KB pages that is ten
// thousand page faults, a third of the decode's time on a virtual machine, and in 2 MB pages a
// few dozen. (The helper keeps one heap for all its threads, see serve().)
class HelperEnvironment {
public:
    HelperEnvironment()
    {
        constexpr std::string_view name = "GLIBC_TUNABLES=";
        std::string tunables = std::string(name) + "glibc.malloc.hugetlb=1";
        for (char** variable = environ; *variable; ++variable) {
            const std::string_view entry(*variable);
            if (entry.starts_with(name))
                tunables.append(":").append(entry.substr(name.size()));
            else
                pointers_.push_back(*variable);
        }
        tunables_ = std::move(tunables);
        pointers_.push_back(tunables_.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::string tunables_;
    std::vector<char*> pointers_;
};

class SpawnSettings {
public:
    SpawnSettings(int input, int start, int output)
    {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
        ::posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions_, start, startDescriptor);
        // Nothing else of the studio's reaches the helper, whatever was opened without O_CLOEXEC.
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, startDescriptor + 1);
        // The limits' signals and a broken pipe end the helper, whatever the studio ignores or
        // blocks.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings()
    {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    pid_t spawn(const std::filesystem::path& program) const
    {
        std::string name = program.string();
        char* arguments[] = {name.data(), nullptr};
        HelperEnvironment environment;
        pid_t pid = 0;
        if (const int error = ::posix_spawn(&pid, name.c_str(), &actions_, &attributes_, arguments, environment.get()))
            throw std::system_error(error, std::generic_category(), "posix_spawn " + name);
        return pid;
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

int milliseconds(std::chrono::steady_clock::duration duration)
{
    const auto count = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, 1'000'000));
}

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit value{soft, hard};
    ::setrlimit(resource, &value);
}

#ifdef __SANITIZE_ADDRESS__ // GCC and clang alike
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif

// Grows the heap by `bytes`, touching every page, and frees it again: the heap's top stays (see
// the trim threshold in serve()), so the decode's buffers land on pages that are there already.
// The kernel clears each fresh 2 MB page as it is first touched; a photograph's decode grows the
// heap by some 30 MB, and on a busy machine that clearing took up to a quarter of its processor
// time. Done while the helper waits for its file, at the cost of the waiting helper holding this
// much more memory.
void faultInHeap(std::size_t bytes)
{
    constexpr std::size_t block = 8 << 20; // below the mmap threshold: from the heap
    constexpr std::size_t page = 4096;
    std::vector<void*> blocks;
    for (std::size_t done = 0; done < bytes; done += block) {
        auto* memory = static_cast<volatile char*>(std::malloc(block));
        if (!memory)
            break;
        for (std::size_t at = 0; at < block; at += page)
            memory[at] = 0;
        blocks.push_back(const_cast<char*>(memory));
    }
    for (void* memory : blocks)
        std::free(memory);
}

} // namespace

// A helper process started and waiting for its input: a memory file it reads from its start, the
// socket whose byte tells it to, the pipe of its result and a descriptor readable once it has
// ended. Killed and waited for when dropped.
class ImageDecoder::Helper {
public:
    explicit Helper(const std::filesystem::path& program)
    {
        input_ = Descriptor(::memfd_create("image", MFD_CLOEXEC));
        if (input_.get() < 0)
            throwErrno("memfd_create");
        std::array<int, 2> ends{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0)
            throwErrno("socketpair");
        start_ = Descriptor(ends[0]);
        const Descriptor startEnd(ends[1]);
        if (::pipe2(ends.data(), O_CLOEXEC) != 0)
            throwErrno("pipe2");
        output_ = Descriptor(ends[0]);
        // A result in a few writes rather than a wake-up of each process for every 64 KB; a
        // refusal (a system's lower cap) leaves the default.
        ::fcntl(ends[0], F_SETPIPE_SZ, resultPipeBytes);
        const Descriptor outputEnd(ends[1]);
        child_.emplace(SpawnSettings(input_.get(), startEnd.get(), outputEnd.get()).spawn(program));
        // Readable once the helper has ended; without it (a kernel before 5.3) the wait looks
        // every few milliseconds.
        ended_ = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, child_->pid(), 0)));
    }

    Child& child() { return *child_; }
    int output() const { return output_.get(); }
    int ended() const { return ended_.get(); }

    // Hands the helper its input. A helper that has gone already finds out nothing, and its end
    // says what became of it.
    void begin(const std::string& bytes)
    {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t part = ::pwrite(input_.get(), bytes.data() + written, bytes.size() - written,
                static_cast<off_t>(written));
            if (part < 0 && errno == EINTR)
                continue;
            if (part <= 0)
                throwErrno("pwrite");
            written += static_cast<std::size_t>(part);
        }
        const char go = 1;
        [[maybe_unused]] const ssize_t sent = ::send(start_.get(), &go, 1, MSG_NOSIGNAL);
        start_.reset();
        input_.reset();
    }

private:
    Descriptor input_;
    Descriptor start_;
    Descriptor output_;
    Descriptor ended_;
    std::optional<Child> child_; // last: killed and waited for before its descriptors close
};

std::filesystem::path ImageDecoder::besideThisProgram()
{
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return self.parent_path() / programName;
}

ImageDecoder::ImageDecoder(std::filesystem::path program) : program_(std::move(program)) { }

ImageDecoder::~ImageDecoder() = default;

std::unique_ptr<ImageDecoder::Helper> ImageDecoder::started() const
{
    return std::make_unique<Helper>(program_);
}

void ImageDecoder::prepare() const
{
    const std::lock_guard lock(mutex_);
    if (next_)
        return;
    try {
        next_ = started();
    } catch (const std::system_error&) {
        // Started when a file comes, and its failure reported then.
    }
}

ImageDecoder::Outcome ImageDecoder::run(const std::string& bytes, std::stop_token stop) const
{
    return decodeApart(bytes, std::move(stop), true);
}

void ImageDecoder::reapFinished() const
{
    const std::lock_guard lock(mutex_);
    std::erase_if(finishing_, [](const std::unique_ptr<Helper>& helper) { return helper->child().wait(WNOHANG); });
}

ImageDecoder::Outcome ImageDecoder::decodeApart(const std::string& bytes, std::stop_token stop, bool waitForEnd) const
{
    throwIfStopped(stop);
    reapFinished();
    const auto deadline = std::chrono::steady_clock::now() + wallLimit;
    std::unique_ptr<Helper> helper;
    bool prepared = false;
    {
        const std::lock_guard lock(mutex_);
        helper = std::move(next_);
        prepared = static_cast<bool>(helper);
    }
    if (!helper)
        helper = started();
    // The next file's helper starts up while this one decodes.
    if (prepared)
        prepare();
    Child& child = helper->child();
    // Wakes the wait below the moment stop is requested (on the requesting thread).
    Descriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0)
        throwErrno("eventfd");
    const std::stop_callback wakeOnStop(stop, [fd = wake.get()] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    });
    helper->begin(bytes);
    const int output = helper->output();
    const int ended = helper->ended();

    Result result;
    bool whole = true; // the output is no more than one result
    bool outputOpen = true;
    // Reads what the helper wrote; false at the output's end (or once nothing is waiting, for a
    // descriptor that does not block), and once it has written more than a result.
    const auto readOutput = [&] {
        const Result::Read read = result.readFrom(output);
        if (read == Result::Read::excess) {
            whole = false;
            child.kill();
        }
        return read == Result::Read::more;
    };
    for (;;) {
        std::array<pollfd, 3> watched{};
        watched[0] = {wake.get(), POLLIN, 0};
        watched[1] = {output, static_cast<short>(outputOpen ? POLLIN : 0), 0};
        nfds_t count = 2;
        if (ended >= 0)
            watched[count++] = {ended, POLLIN, 0};
        int timeout = milliseconds(deadline - std::chrono::steady_clock::now());
        if (ended < 0)
            timeout = std::min(timeout, 5);
        if (::poll(watched.data(), count, timeout) < 0 && errno != EINTR)
            throwErrno("poll");
        if (stop.stop_requested())
            throw Cancelled(); // the helper is killed and waited for as it is dropped
        if (std::chrono::steady_clock::now() >= deadline) {
            child.kill();
            child.wait(0);
            break;
        }
        // Everything written before the end is read before the end is looked at.
        if (outputOpen && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (readOutput()) {
                if (!waitForEnd && result.whole())
                    break;
                continue;
            }
            outputOpen = false;
        }
        if (child.wait(WNOHANG))
            break;
    }
    if (!child.reaped()) {
        // The whole result and its end are here: the helper has no more to do. Its exit (its
        // libraries' shutdown, the kernel freeing its memory) takes a few milliseconds the user
        // need not wait for; it is killed now and waited for at the next file or as the decoder
        // goes.
        child.kill();
        Outcome outcome;
        outcome.image = result.image();
        outcome.end = End::decoded;
        const std::lock_guard lock(mutex_);
        finishing_.push_back(std::move(helper));
        return outcome;
    }
    // What it wrote just before it ended; a process it started may hold the pipe open.
    if (outputOpen && ::fcntl(output, F_SETFL, O_NONBLOCK) == 0)
        while (readOutput()) { }

    Outcome outcome;
    const rusage& usage = child.usage();
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    outcome.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    outcome.peakBytes = std::int64_t{usage.ru_maxrss} * 1024;
    const int status = child.status();
    if (!whole)
        return outcome; // killed here for writing more than a result: failed
    if (WIFSIGNALED(status)) {
        outcome.end = End::signalled;
        outcome.signal = WTERMSIG(status);
        return outcome;
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (outcome.status == refusedStatus) {
        outcome.end = End::refused;
    } else if (outcome.status == 0) {
        outcome.image = result.image();
        outcome.end = outcome.image ? End::decoded : End::failed;
    }
    return outcome;
}

std::string ImageDecoder::failureMessage(const std::filesystem::path& path)
{
    const std::filesystem::path name = path.filename();
    return "Изображение «" + validUtf8((name.empty() ? path : name).string())
        + "» не удалось прочитать: файл повреждён или слишком сложен";
}

Layer ImageDecoder::image(const std::filesystem::path& path, std::stop_token stop) const
{
    throwIfStopped(stop);
    const std::string bytes = readBounded(path, Artwork::maxImageBytes);
    Outcome outcome = decodeApart(bytes, std::move(stop), false);
    if (!outcome.image)
        throw LaserError::invalid(failureMessage(path));
    return Artwork::imageLayer(path, std::move(*outcome.image));
}

int ImageDecoder::serve(int input, int start, int output)
{
    // No core file of a crash, no file larger than the memory limit, then the limits themselves.
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_FSIZE, memoryBytes, memoryBytes);
    if (!addressSanitizer)
        limit(RLIMIT_DATA, memoryBytes, memoryBytes);
    // Last: once the processor limit shows, every limit holds.
    limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1);
    // A process that lives for one picture: memory the decoder frees is kept for its next buffer
    // rather than handed back and faulted in afresh (glibc's defaults suit long-lived processes).
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // One heap for the decoder's threads: the huge pages of the main heap serve them all, where
    // each thread's own heap would start afresh in small pages.
    ::mallopt(M_ARENA_MAX, 1);
    // Ready before the file comes: the libraries start while the studio waits for the user.
    Artwork::prepareDecoding();
    faultInHeap(heapAhead);
    char go = 0;
    ssize_t heard;
    do
        heard = ::read(start, &go, 1);
    while (heard < 0 && errno == EINTR);
    if (heard != 1)
        return 0; // no file for this one

    // Read in place, in one piece when the input says its size: a byte more than that shows its
    // end.
    std::string bytes;
    try {
        constexpr std::size_t largest = Artwork::maxImageBytes;
        struct stat status {};
        std::size_t room = 1 << 16;
        if (::fstat(input, &status) == 0 && status.st_size > 0)
            room = std::min(static_cast<std::size_t>(status.st_size), largest) + 1;
        bytes.resize(room);
        std::size_t size = 0;
        for (;;) {
            if (size == bytes.size()) {
                if (size > largest)
                    return refusedStatus;
                bytes.resize(std::min(2 * size, largest + 1));
            }
            const ssize_t got = ::pread(input, bytes.data() + size, bytes.size() - size, static_cast<off_t>(size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return brokenPipeStatus;
            if (got == 0)
                break;
            size += static_cast<std::size_t>(got);
        }
        if (size > largest)
            return refusedStatus;
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return refusedStatus;
    }

    DecodedImage image;
    try {
        image = Artwork::decode(std::move(bytes));
    } catch (...) {
        return refusedStatus;
    }
    const ResultHeader header{resultMagic, static_cast<std::uint32_t>(image.grey.columns),
        static_cast<std::uint32_t>(image.grey.rows), image.alpha ? 1u : 0u};
    const bool written = writeAll(output, &header, sizeof header)
        && writeAll(output, image.grey.pixels.data(), image.grey.pixels.size())
        && (!image.alpha || writeAll(output, image.alpha->pixels.data(), image.alpha->pixels.size()))
        && writeAll(output, &resultEnd, 1);
    return written ? 0 : brokenPipeStatus;
}

} // namespace laser
