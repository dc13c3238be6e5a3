#include "LaserCore/Link/SerialDevice.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"
#include "LaserCore/Link/GRBLStatus.hpp"
#include "LaserCore/Link/LinkFailure.hpp"
#include "LaserCore/Link/LocalSocket.hpp"
#include "LaserCore/Link/Serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace laser {

namespace {

LaserError lostLink()
{
    return LinkFailure::error(LinkFailure::lost);
}

LaserError timedOut()
{
    return LinkFailure::error(LinkFailure::timedOut);
}

FileDescriptor openSerialPort(const std::string& path, const std::vector<std::string>& ports)
{
    if (std::find(ports.begin(), ports.end(), path) == ports.end())
        throw LinkFailure::error(LinkFailure::usbUnavailable);
    FileDescriptor port(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!port)
        throw LinkFailure::error(LinkFailure::usbOpenFailed, std::system_category().message(errno));
    if (::flock(port.get(), LOCK_EX | LOCK_NB) != 0 || ::ioctl(port.get(), TIOCEXCL) != 0)
        throw LinkFailure::error(LinkFailure::usbBusy);
    termios attributes { };
    if (::tcgetattr(port.get(), &attributes) != 0)
        throw LinkFailure::error(LinkFailure::noTermios);
    ::cfmakeraw(&attributes);
    // glibc's raw mode keeps software flow control of the input that another program may have
    // left on; the kernel would then slip XOFF/XON bytes into what the controller receives.
    attributes.c_iflag &= ~tcflag_t(IXOFF);
    attributes.c_cflag &= ~tcflag_t(CSTOPB | PARENB | HUPCL | CRTSCTS);
    attributes.c_cflag |= CLOCAL | CREAD;
    if (::cfsetspeed(&attributes, B115200) != 0 || ::tcsetattr(port.get(), TCSANOW, &attributes) != 0
        || ::tcflush(port.get(), TCIFLUSH) != 0)
        throw LinkFailure::error(LinkFailure::usbSettings);
    return port;
}

} // namespace

SerialDevice::SerialDevice(const Endpoint& endpoint, std::stop_token stop)
    : SerialDevice(endpoint, std::move(stop), Options())
{
}

SerialDevice::SerialDevice(const Endpoint& endpoint, std::stop_token stop, Options options)
    : stop_(std::move(stop))
    , options_(std::move(options))
{
    if (const auto* usb = std::get_if<Endpoint::USB>(&endpoint.value)) {
        isUSB_ = true;
        fd_ = openSerialPort(usb->path, options_.ports ? options_.ports() : Serial::ports());
    } else {
        const auto& tcp = std::get<Endpoint::TCP>(endpoint.value);
        fd_ = LocalSocket::connect(tcp.host, tcp.port, options_.connectWait);
    }
}

SerialDevice::~SerialDevice()
{
    // A pseudo-terminal outlives its user's close and would keep the exclusive mode.
    if (isUSB_)
        ::ioctl(fd_.get(), TIOCNXCL);
}

void SerialDevice::throwIfCancelled() const
{
    throwIfStopped(stop_);
}

bool SerialDevice::await(short events, Clock::time_point until, bool allowCancelled)
{
    if (Clock::now() >= until)
        return false;
    while (true) {
        if (!allowCancelled)
            throwIfCancelled();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        const auto tick = std::clamp(left, std::chrono::milliseconds(0), pollTick);
        pollfd entry{fd_.get(), events, 0};
        const int count = ::poll(&entry, 1, static_cast<int>(tick.count()));
        if (count < 0 && errno != EINTR)
            throw lostLink();
        if (count > 0) {
            if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
                throw lostLink();
            if (entry.revents & events)
                return true;
        }
        if (Clock::now() >= until)
            return false;
    }
}

void SerialDevice::ready(short events, Clock::time_point deadline, bool allowCancelled)
{
    if (!await(events, deadline, allowCancelled))
        throw timedOut();
}

void SerialDevice::transmit(std::string_view bytes, Clock::time_point deadline, bool allowCancelled)
{
    while (!bytes.empty()) {
        ready(POLLOUT, deadline, allowCancelled);
        // Sockets send with MSG_NOSIGNAL so that a dropped peer never raises SIGPIPE.
        const ssize_t written = isUSB_ ? ::write(fd_.get(), bytes.data(), bytes.size())
                                       : ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (written <= 0)
            throw LinkFailure::error(LinkFailure::transmission);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string SerialDevice::line(Clock::time_point deadline)
{
    std::optional<std::string> text = nextLine(deadline);
    if (!text)
        throw timedOut();
    return std::move(*text);
}

std::optional<std::string> SerialDevice::nextLine(Clock::time_point until)
{
    throwIfCancelled();
    while (true) {
        const std::size_t end = incoming_.find('\n');
        if (end != std::string::npos) {
            std::string text = trimmed(validUtf8(std::string_view(incoming_).substr(0, end)));
            incoming_.erase(0, end + 1);
            if (!text.empty())
                return text;
            throwIfCancelled();
            continue;
        }
        if (incoming_.size() > maxUnterminatedReply)
            throw LaserError::invalid("Слишком длинный ответ контроллера");
        if (!await(POLLIN, until, false))
            return std::nullopt;
        char chunk[readChunk];
        const ssize_t count = ::read(fd_.get(), chunk, sizeof chunk);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (count <= 0)
            throw LinkFailure::error(LinkFailure::disconnected);
        incoming_.append(chunk, static_cast<std::size_t>(count));
        throwIfCancelled();
    }
}

void SerialDevice::putBack(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes.append(line).push_back('\n');
    incoming_.insert(0, bytes);
}

std::vector<std::string> SerialDevice::command(std::string_view text, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::string bytes(text);
    bytes += '\n';
    transmit(bytes, deadline);
    if (std::exchange(settling_, false))
        return settledReply(bytes, deadline);
    return reply(deadline);
}

std::vector<std::string> SerialDevice::reply(Clock::time_point deadline, std::optional<std::string> first)
{
    std::vector<std::string> replies;
    while (true) {
        std::string text = first ? std::move(*first) : line(deadline);
        first.reset();
        if (text == "ok")
            return replies;
        rejectError(text);
        if (replies.size() == maxReplyLines)
            throw LaserError::invalid("Контроллер отправил слишком много данных");
        replies.push_back(std::move(text));
    }
}

// A session that stops the machine ends with feed hold and soft reset and closes its connection
// at once. GRBL answers a reset during motion with "ALARM:3" (during homing "ALARM:6" and then
// the "ok" of the interrupted "$H"), pauses 0.5 s, throws away every byte received meanwhile,
// and greets with its banner and "[MSG:'$H'|'$X' to unlock]". A TCP session that starts within
// that half second finds those lines ahead of its first reply, and its first command may be
// among the bytes thrown away. So when the first line is such a leftover and the banner follows,
// the reset is waited out, and "$G" is sent behind the command: GRBL answers lines strictly in
// order, so the reply to the command, when GRBL kept it, comes before the "[GC:…]" line of "$G";
// a "[GC:…]" line first means the command was lost, and it is sent again. A first line that is
// no leftover, or a leftover without a banner after it within the reset wait (a real alarm, a
// real empty reply), is read as the reply, exactly as for any other command: error replies are
// never passed over.
std::vector<std::string> SerialDevice::settledReply(std::string_view sent, Clock::time_point deadline)
{
    std::string first = line(deadline);
    const bool banner = first.starts_with("Grbl ");
    if (!banner && !first.starts_with("ALARM:") && first != "ok")
        return reply(deadline, std::move(first));
    if (!banner && !resetUnderWay(deadline))
        return reply(deadline, std::move(first));

    transmit("$G\n", deadline);
    while (true) {
        std::string next = line(deadline);
        if (next.starts_with("[GC:")) {
            reply(deadline); // the "ok" of "$G"
            transmit(sent, deadline);
            return reply(deadline);
        }
        // GRBL's notices after its banner: the alarm lock, and the results of startup blocks.
        if (next.starts_with("[MSG:") || next.starts_with('>'))
            continue;
        std::vector<std::string> replies = reply(deadline, std::move(next));
        reply(deadline); // "[GC:…]" and "ok"
        return replies;
    }
}

bool SerialDevice::resetUnderWay(Clock::time_point deadline)
{
    const auto until = std::min(deadline, Clock::now() + options_.resetWait);
    std::vector<std::string> read;
    while (std::optional<std::string> next = nextLine(until)) {
        if (next->starts_with("Grbl "))
            return true;
        const bool leftover = next->starts_with("ALARM:") || *next == "ok" || next->starts_with("[MSG:");
        read.push_back(std::move(*next));
        if (!leftover)
            break;
    }
    putBack(read);
    return false;
}

std::vector<std::string> SerialDevice::commandWhileRunning(std::string_view text, std::chrono::milliseconds budget,
    std::chrono::milliseconds statusPoll)
{
    settling_ = false;
    auto deadline = Clock::now() + budget;
    std::string bytes(text);
    bytes += '\n';
    transmit(bytes, deadline);
    std::vector<std::string> replies;
    bool answered = false;
    std::optional<Clock::time_point> reportDue; // a "?" is out and its report not yet read
    auto nextQuery = Clock::now() + statusPoll;
    while (!answered || reportDue) {
        std::optional<std::string> reply = nextLine(reportDue ? *reportDue : std::min(deadline, nextQuery));
        const auto now = Clock::now();
        if (!reply) {
            if (reportDue || now >= deadline)
                throw timedOut();
            reportDue = now + options_.statusDeadline;
            transmit("?", *reportDue);
            continue;
        }
        if (GRBLStatus::isReport(*reply)) {
            lastStatus_ = *reply;
            if (reportDue) {
                reportDue.reset();
                nextQuery = now + statusPoll;
                if (!answered && GRBLStatus::parse(*reply).state == GRBLStatus::State::run)
                    deadline = std::max(deadline, now + budget);
            }
            continue;
        }
        rejectError(*reply);
        if (answered)
            continue; // a stray line while the last report is awaited
        if (*reply == "ok") {
            answered = true;
            continue;
        }
        if (replies.size() == maxReplyLines)
            throw LaserError::invalid("Контроллер отправил слишком много данных");
        replies.push_back(std::move(*reply));
    }
    return replies;
}

std::string SerialDevice::status()
{
    settling_ = false;
    const auto deadline = Clock::now() + options_.statusDeadline;
    transmit("?", deadline);
    for (int count = 0; count < maxStatusLines; ++count) {
        std::string reply = line(deadline);
        rejectError(reply);
        if (GRBLStatus::isReport(reply)) {
            lastStatus_ = reply;
            return reply;
        }
    }
    throw LinkFailure::error(LinkFailure::noStatus);
}

void SerialDevice::rejectError(std::string_view line)
{
    if (line.starts_with("ALARM:") || line.starts_with("error:") || line.starts_with("Grbl "))
        throw LaserError::invalid("Ответ контроллера: " + std::string(line));
}

void SerialDevice::drainStartup()
{
    if (!isUSB_) {
        settling_ = true;
        return;
    }
    for (int wait = 0; wait < options_.startupDrainWaits; ++wait) {
        throwIfCancelled();
        std::this_thread::sleep_for(options_.startupDrainWait);
    }
    if (::tcflush(fd_.get(), TCIFLUSH) != 0)
        throw LinkFailure::error(LinkFailure::usbUnplugged);
    incoming_.clear();
}

void SerialDevice::writeRealTime(std::string_view bytes) noexcept
{
    try {
        transmit(bytes, Clock::now() + options_.realTimeDeadline, true);
    } catch (...) {
        // The caller is already failing or stopping; its first error is the one to report.
    }
}

void SerialDevice::abortMotion() noexcept
{
    writeRealTime("\x21\x18");
}

void SerialDevice::cancelJog() noexcept
{
    writeRealTime("\x85");
}

} // namespace laser
