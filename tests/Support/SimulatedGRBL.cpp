/*
 * Plays a GRBL controller to the code under test over a loopback TCP socket or a pseudo-terminal.
 * One serving thread polls an eventfd and either the listener or the client, and on each pass runs
 * step under mutex_ to advance machine_, write its output and carry out drops. Test-side calls
 * lock the same mutex_, change received_, output_ or dropRequest_, wake the thread and wait on
 * changed_ for its answer. The destructor stops and joins the thread before closing any
 * descriptor.
 */
#include "Support/SimulatedGRBL.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace laser::test {

namespace {

// The longest a poll waits when machine_ has no earlier event.
constexpr std::chrono::milliseconds idleTick{50};
// How often a pseudo-terminal nobody has open is looked at again.
constexpr std::chrono::milliseconds absentTick{5};
// The longest send and drop wait for the serving thread; ample on a busy machine.
constexpr std::chrono::seconds handOverWait{60};

[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::system_category(), what);
}

} // namespace

SimulatedGRBL::SimulatedGRBL(Transport transport)
    : transport_(transport)
{
    // Non-blocking, so draining it in serve never stalls; any write from wake makes it readable.
    wakeup_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeup_ < 0)
        fail("eventfd");
    if (transport == Transport::tcp) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // A zeroed address binds port 0, so the system picks a free loopback port, and getsockname
        // then reads back which one.
        sockaddr_in address { };
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            fail("listening socket");
        port_ = ntohs(address.sin_port);
    } else {
        // client_ holds the master side for the object's life, while the code under test opens the
        // device at devicePath_.
        client_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[PATH_MAX];
        if (client_ < 0 || ::grantpt(client_) != 0 || ::unlockpt(client_) != 0
            || ::ptsname_r(client_, name, sizeof name) != 0)
            fail("pseudo-terminal");
        devicePath_ = name;
        // Raw mode, so that nothing is echoed or translated. Opening and closing the port once
        // also shows the master side "nobody has it open", so the first real opening is seen.
        const int port = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios attributes { };
        if (port < 0 || ::tcgetattr(port, &attributes) != 0)
            fail("pseudo-terminal attributes");
        ::cfmakeraw(&attributes);
        ::tcsetattr(port, TCSANOW, &attributes);
        ::close(port);
    }
    thread_ = std::thread([this] { serve(); });
}

SimulatedGRBL::~SimulatedGRBL()
{
    {
        // stopping_ is set under the lock so serve sees it on its next pass, and wake ends a poll
        // that would otherwise sleep up to idleTick.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    // Joined before closing, so the thread never polls a closed descriptor.
    thread_.join();
    for (const int descriptor : {client_, listener_, wakeup_}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

Endpoint SimulatedGRBL::endpoint() const
{
    return transport_ == Transport::tcp ? Endpoint::tcp("127.0.0.1", port_) : Endpoint::usb(devicePath_);
}

SerialDevice::Options SimulatedGRBL::deviceOptions() const
{
    SerialDevice::Options options;
    options.ports = [path = devicePath_] {
        return path.empty() ? std::vector<std::string>() : std::vector<std::string>{path};
    };
    return options;
}

std::string SimulatedGRBL::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void SimulatedGRBL::clearReceived()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool SimulatedGRBL::waitForReceived(std::string_view bytes, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Everything read since the last clearReceived counts, across connections. Returns false once
    // timeout passes without the bytes appearing.
    return changed_.wait_for(lock, timeout, [&] { return received_.find(bytes) != std::string::npos; });
}

int SimulatedGRBL::connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void SimulatedGRBL::keepOutputBetweenConnections(bool keep)
{
    std::lock_guard lock(mutex_);
    keepOutput_ = keep;
}

void SimulatedGRBL::send(std::string bytes)
{
    std::unique_lock lock(mutex_);
    // Gives up silently when no client arrives within handOverWait. Otherwise it waits until the
    // serving thread has written all of output_, including bytes machine_ added, or the client is
    // gone.
    if (!changed_.wait_for(lock, handOverWait, [&] { return clientPresent_; }))
        return;
    output_ += bytes;
    wake();
    changed_.wait_for(lock, handOverWait, [&] { return output_.empty() || !clientPresent_; });
}

void SimulatedGRBL::drop(GRBLMachine::Drop how)
{
    std::unique_lock lock(mutex_);
    dropRequest_ = how;
    wake();
    // step resets dropRequest_ after acting on it, even when no client is open, so this returns
    // once the serving thread has been through.
    changed_.wait_for(lock, handOverWait, [&] { return !dropRequest_; });
}

void SimulatedGRBL::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeup_, &one, sizeof one);
}

void SimulatedGRBL::serve()
{
    while (true) {
        int timeout = 0;
        bool pendingOutput = false;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            timeout = step();
            pendingOutput = !output_.empty();
        }
        pollfd entries[2] = {{wakeup_, POLLIN, 0}, {-1, 0, 0}};
        // Only the serving thread changes client_ and clientPresent_, so they are read here
        // without the lock. The listener is watched only while no TCP client is open and POLLOUT
        // only while output waits. A pseudo-terminal nobody holds is looked at again every
        // absentTick.
        if (transport_ == Transport::tcp && client_ < 0) {
            entries[1] = {listener_, POLLIN, 0};
        } else if (client_ >= 0 && clientPresent_) {
            entries[1] = {client_, static_cast<short>(POLLIN | (pendingOutput ? POLLOUT : 0)), 0};
        } else if (client_ >= 0) {
            timeout = std::min(timeout, static_cast<int>(absentTick.count()));
        }
        ::poll(entries, 2, timeout);
        if (entries[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wakeup_, &count, sizeof count);
        }
        if (entries[1].fd == listener_ && (entries[1].revents & POLLIN))
            acceptClient();
        else if (entries[1].fd >= 0 && (entries[1].revents & (POLLIN | POLLHUP | POLLERR)))
            readClient();
        if (transport_ == Transport::pseudoTerminal)
            notePseudoTerminalUser();
    }
}

int SimulatedGRBL::step()
{
    const auto now = Clock::now();
    machine_.advance(now);
    output_ += machine_.takeOutput();
    if (!clientPresent_ && !keepOutput_)
        output_.clear(); // nobody listens: the bytes are lost, as on a real line
    writeClient();
    const auto triggered = machine_.takeDrop();
    // A drop asked for through drop wins over one machine_ triggers itself.
    if (dropRequest_ || triggered) {
        closeClient(dropRequest_ ? *dropRequest_ : *triggered);
        dropRequest_.reset();
    }
    changed_.notify_all();

    // The time to the machine's next event is rounded up and held within 0…idleTick. An event 12.3
    // ms away gives 13 ms, one 200 ms away 50 ms, and an overdue one 0.
    auto timeout = idleTick;
    if (const auto next = machine_.nextEvent())
        timeout = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*next - now),
            std::chrono::milliseconds(0), idleTick);
    return static_cast<int>(timeout.count());
}

void SimulatedGRBL::acceptClient()
{
    // Only reached while no client is open, because serve watches the listener only then.
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard lock(mutex_);
    client_ = client;
    clientPresent_ = true;
    ++connections_;
    machine_.connected();
    changed_.notify_all();
}

void SimulatedGRBL::readClient()
{
    char buffer[4096];
    while (true) {
        // Reads until the descriptor has nothing more. Each chunk reaches machine_ with the time
        // it arrived, under a lock taken per chunk.
        const ssize_t count = ::read(client_, buffer, sizeof buffer);
        if (count > 0) {
            std::lock_guard lock(mutex_);
            received_.append(buffer, static_cast<std::size_t>(count));
            machine_.receive(std::string_view(buffer, static_cast<std::size_t>(count)), Clock::now());
            changed_.notify_all();
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of stream: the socket is done with; a pseudo-terminal waits for its next user.
        std::lock_guard lock(mutex_);
        // Reached on zero bytes or any error other than EINTR and EAGAIN. The pseudo-terminal's
        // master stays open, so notePseudoTerminalUser sees the next user open the device.
        if (transport_ == Transport::tcp) {
            closeClient(GRBLMachine::Drop::close);
        } else {
            clientPresent_ = false;
            output_.clear();
        }
        return;
    }
}

void SimulatedGRBL::writeClient()
{
    while (!output_.empty() && client_ >= 0 && clientPresent_) {
        // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE.
        const ssize_t count = transport_ == Transport::tcp
            ? ::send(client_, output_.data(), output_.size(), MSG_NOSIGNAL)
            : ::write(client_, output_.data(), output_.size());
        if (count > 0) {
            // A partial write drops what went and tries the rest. EAGAIN leaves the remainder for
            // a later pass, which polls for POLLOUT.
            output_.erase(0, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            output_.clear(); // the peer is gone; reading notices and closes
        return;
    }
}

void SimulatedGRBL::closeClient(GRBLMachine::Drop how)
{
    if (client_ < 0)
        return;
    // A linger of zero makes close reset the connection instead of closing it in order.
    if (transport_ == Transport::tcp && how == GRBLMachine::Drop::reset) {
        const linger immediately{1, 0};
        ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    }
    // Closing the master side of a pseudo-terminal hangs up its user for good.
    ::close(client_);
    // With client_ at -1, a pseudo-terminal is neither polled nor looked at again.
    client_ = -1;
    clientPresent_ = false;
    if (!keepOutput_)
        output_.clear();
}

void SimulatedGRBL::notePseudoTerminalUser()
{
    if (client_ < 0)
        return;
    // A poll for no events still reports POLLHUP, which the master shows while nobody has the
    // device open.
    pollfd entry{client_, 0, 0};
    ::poll(&entry, 1, 0);
    const bool open = !(entry.revents & POLLHUP);
    std::lock_guard lock(mutex_);
    // Only changes count: a newly opened device is one more connection, and a closed one loses the
    // output waiting for it.
    if (open && !clientPresent_) {
        clientPresent_ = true;
        ++connections_;
        machine_.connected();
    } else if (!open && clientPresent_) {
        clientPresent_ = false;
        output_.clear();
    }
    changed_.notify_all();
}

} // namespace laser::test
