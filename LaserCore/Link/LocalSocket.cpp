/*
 * Opens TCP connections only to local-network IPv4 addresses. connect checks the host text with
 * isAllowedAddress, which combines octet parsing with inet_pton. It then creates the socket and
 * turns Nagle's delay off, sets close-on-exec and sets non-blocking mode. Finally it starts a
 * non-blocking connect, whose outcome finishConnect waits for within the given time. Every failure
 * is thrown as a LaserError carrying one of the LinkFailure texts.
 */
#include "LaserCore/Link/LocalSocket.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"
#include "LaserCore/Link/LinkFailure.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace laser {

namespace {

constexpr int maxPort = 65535;

std::vector<int> octets(std::string_view host)
{
    std::vector<int> result;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        // For the last piece the length npos takes the rest of the text.
        const std::string_view piece = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        int value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size() && 0 <= value
            && value <= 255)
            result.push_back(value);
        if (dot == std::string_view::npos)
            return result;
        start = dot + 1;
    }
}

// Judges only by the first two octets: all of 10 and 127, 172.16 to 172.31, 192.168 and 169.254.
bool isLocalNetwork(int first, int second)
{
    return first == 10 || first == 127 || (first == 172 && 16 <= second && second <= 31)
        || (first == 192 && second == 168) || (first == 169 && second == 254);
}

LaserError addressError()
{
    return LinkFailure::error(LinkFailure::address);
}

// Waits for the connect in progress to finish. On Linux a refused connect reports POLLOUT
// together with POLLERR/POLLHUP, so the outcome is read from SO_ERROR, never from the events.
void finishConnect(int socket, std::chrono::milliseconds wait)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{socket, POLLOUT, 0};
        // Waits at most the time left, never a negative value; rounding up keeps a remaining 0.3
        // ms from becoming a zero-length poll.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        // An interrupted poll is retried while time remains; a timeout or any other poll error
        // counts as a silent peer.
        if (ready < 0 && errno == EINTR && Clock::now() < deadline)
            continue;
        if (ready <= 0)
            throw LinkFailure::error(LinkFailure::tcpSilent);
        break;
    }
    int pending = 0;
    socklen_t length = sizeof pending;
    // A non-zero SO_ERROR means the pending connect failed, for example because it was refused.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
        throw LinkFailure::error(LinkFailure::tcpRefused);
}

} // namespace

bool LocalSocket::isAllowedAddress(std::string_view host, int port)
{
    const std::string text = trimmed(host);
    const std::vector<int> parts = octets(text);
    in_addr address { };
    // inet_pton is needed besides the octet count: "10.0..0.1" drops its empty piece, still gives
    // four octets, and is rejected only by inet_pton.
    return parts.size() == 4 && isLocalNetwork(parts[0], parts[1]) && 1 <= port && port <= maxPort
        && ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

FileDescriptor LocalSocket::connect(std::string_view host, int port, std::chrono::milliseconds wait)
{
    if (!isAllowedAddress(host, port))
        throw addressError();
    // Trimmed again because isAllowedAddress does not hand back the text it checked.
    const std::string text = trimmed(host);
    sockaddr_in address { };
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1)
        throw addressError();

    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (socket.get() < 0)
        throw LinkFailure::error(LinkFailure::tcpSocket);
    // Linux has no SO_NOSIGPIPE: every send on this socket passes MSG_NOSIGNAL instead.
    const int on = 1;
    // In the chain below, flags < 0 is tested before F_SETFL, so a failed F_GETFL never sets -1 |
    // O_NONBLOCK.
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0
        || ::fcntl(socket.get(), F_SETFD, FD_CLOEXEC) != 0 || flags < 0
        || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        throw LinkFailure::error(LinkFailure::tcpOptions);

    // A non-blocking connect may finish at once; otherwise EINPROGRESS means it is pending, and
    // any other errno means the address cannot be reached.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return socket;
    if (errno != EINPROGRESS)
        throw LinkFailure::error(LinkFailure::tcpUnreachable);
    finishConnect(socket.get(), wait);
    return socket;
}

} // namespace laser
