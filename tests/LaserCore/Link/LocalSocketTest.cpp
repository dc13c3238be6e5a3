/*
 * Tests LocalSocket, which accepts only a local IPv4 host with a valid port and connects with a
 * timeout, giving refusal and silence distinct failures. LoopbackSocket gives each test its own
 * bound port on 127.0.0.1. That port listens only when the test calls listen, so refused, accepted
 * and unanswered connects can all be produced on one machine.
 */
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/LocalSocket.hpp"
#include "Support/Failure.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

using namespace laser;
using namespace std::chrono_literals;

namespace {

// Returns the failure text of a connect, or an empty text if it succeeds.
std::string connectFailure(std::string_view host, int port)
{
    return test::failureOf([&] { LocalSocket::connect(host, port); });
}

// A socket on 127.0.0.1 with a port of its own; it listens only when asked to.
struct LoopbackSocket {
    // Held by FileDescriptor, so the socket closes when the test ends.
    FileDescriptor socket{::socket(AF_INET, SOCK_STREAM, 0)};
    int port = 0;

    // Binding to port 0 lets the kernel choose a free port; getsockname then reads back which one.
    LoopbackSocket()
    {
        sockaddr_in address { };
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
    }
};

} // namespace

TEST(LocalSocketTest, HostRule)
{
    struct Case {
        const char* host;
        int port;
        bool allowed;
    };
    const Case cases[] = {
        {"192.168.1.20", 23, true},
        {"  192.168.1.20\r\n", 23, true},
        {"192.168.1.20", 0, false},
        {"192.168.1.20", 65536, false},
        {"192.168.1.20", 65535, true},
        {"192.168.1.20", -23, false},
        {"203.0.113.5", 23, false},
        {"10.0.0.1", 8080, true},
        {"127.0.0.1", 1, true},
        {"172.16.0.1", 23, true},
        {"172.31.255.254", 23, true},
        {"172.15.0.1", 23, false},
        {"172.32.0.1", 23, false},
        {"169.254.3.4", 23, true},
        {"169.253.0.1", 23, false},
        {"192.169.0.1", 23, false},
        {"11.0.0.1", 23, false},
        {"192.168.1", 23, false},
        {"192.168.1.20.5", 23, false},
        {"192.168..1", 23, false},
        {"192.168.1.256", 23, false},
        {"192.168.1.x", 23, false},
        {"192.168.1. 20", 23, false},
        {"10.0.0.1:23", 23, false},
        {"localhost", 23, false},
        {"", 23, false},
        {"::1", 23, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalSocket::isAllowedAddress(c.host, c.port), c.allowed) << c.host << " " << c.port;
    // A host outside the rule is refused before any connect, with the same text as a bad port.
    EXPECT_EQ(connectFailure("203.0.113.5", 23), "Укажите локальный IPv4 и TCP-порт контроллера");
    EXPECT_EQ(connectFailure("192.168.1.20", 0), "Укажите локальный IPv4 и TCP-порт контроллера");
}

TEST(LocalSocketTest, ConnectsToALocalController)
{
    LoopbackSocket server;
    ASSERT_EQ(::listen(server.socket.get(), 1), 0);
    // connect trims the host as well.
    const FileDescriptor client = LocalSocket::connect(" 127.0.0.1 ", server.port);
    EXPECT_TRUE(client);
}

TEST(LocalSocketTest, RefusedConnect)
{
    // Bound but not listening: the port is taken, and every connect to it is refused.
    LoopbackSocket closed;
    EXPECT_EQ(connectFailure("127.0.0.1", closed.port), "TCP-порт контроллера недоступен");
}

TEST(LocalSocketTest, ConnectWithoutAnswer)
{
    // A listener that never accepts drops further handshakes once its queue is full.
    LoopbackSocket server;
    // A backlog of 0 keeps the accept queue as short as the kernel allows.
    ASSERT_EQ(::listen(server.socket.get(), 0), 0);
    // Keeps each queued connection open, so it goes on filling the listener's queue.
    std::vector<FileDescriptor> queued;
    std::string error;
    // Each connect gets 200 ms, and at most eight are tried. Once the queue is full a handshake
    // goes unanswered, and that attempt times out.
    for (int attempt = 0; attempt < 8 && error.empty(); ++attempt) {
        try {
            queued.push_back(LocalSocket::connect("127.0.0.1", server.port, 200ms));
        } catch (const LaserError& failure) {
            error = failure.errorDescription();
        }
    }
    EXPECT_EQ(error, "TCP-подключение не ответило");
}
