#pragma once

#include "LaserCore/Link/Endpoint.hpp"
#include "LaserCore/Link/SerialDevice.hpp"
#include "Support/GRBLMachine.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace laser::test {

// A GRBL 1.1 controller for the tests, served on its own thread: on a TCP port of 127.0.0.1
// chosen by the system, or behind a pseudo-terminal that stands in for a USB serial port.
// It accepts one connection after another and keeps its settings, offsets and position
// across them. Every byte it receives is recorded, so tests can assert the exact wire traffic.
//
//     SimulatedGRBL controller;                       // or SimulatedGRBL(Transport::pseudoTerminal)
//     controller.machine([](GRBLMachine& grbl) { grbl.settings[130] = 300; grbl.timeScale = 0.01; });
//     SerialDevice device(controller.endpoint(), stopTest, controller.deviceOptions());
//     device.command("$I", 8);
//     EXPECT_EQ(controller.received(), "$I\n");
class SimulatedGRBL {
public:
    using Clock = std::chrono::steady_clock;
    enum class Transport { tcp, pseudoTerminal };

    explicit SimulatedGRBL(Transport transport = Transport::tcp);
    ~SimulatedGRBL();
    SimulatedGRBL(const SimulatedGRBL&) = delete;
    SimulatedGRBL& operator=(const SimulatedGRBL&) = delete;

    // Endpoint::tcp("127.0.0.1", port) or Endpoint::usb(path of the pseudo-terminal).
    Endpoint endpoint() const;
    // Device options that put the pseudo-terminal on the list of openable ports.
    SerialDevice::Options deviceOptions() const;

    // Runs `change` on the controller under its lock, with motion brought up to now, and
    // returns its result; return values, never references into the controller.
    template<class Change>
    decltype(auto) machine(Change&& change)
    {
        struct Wake {
            SimulatedGRBL& simulator;
            ~Wake() { simulator.wake(); }
        } wake{*this};
        std::lock_guard lock(mutex_);
        machine_.advance(Clock::now());
        return change(machine_);
    }

    // Every byte received so far, over all connections.
    std::string received() const;
    void clearReceived();
    // Waits until the recorded bytes contain `bytes`; false on timeout, by default after a
    // wait no busy machine comes near.
    bool waitForReceived(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Connections accepted so far (for the pseudo-terminal: openings noticed).
    int connections() const;

    // Like a serial-to-network bridge, keeps what the controller sends while no connection is
    // open and hands it to the next one; by default those bytes are lost. TCP only.
    void keepOutputBetweenConnections(bool keep);
    // Writes unsolicited bytes to the current connection, or to the next one when there is
    // none yet; returns once they are written.
    void send(std::string bytes);
    // Ends the current connection now.
    void drop(GRBLMachine::Drop how = GRBLMachine::Drop::close);

private:
    void serve();
    int step(); // with the lock held; returns the poll timeout in milliseconds
    void wake();
    void acceptClient();
    void readClient();
    void writeClient();
    void closeClient(GRBLMachine::Drop how);
    void notePseudoTerminalUser();

    Transport transport_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    GRBLMachine machine_;
    std::string received_;
    std::string output_; // not yet written to the connection
    std::optional<GRBLMachine::Drop> dropRequest_;
    int connections_ = 0;
    bool keepOutput_ = false;
    bool stopping_ = false;
    int port_ = 0;
    std::string devicePath_;
    int listener_ = -1;
    int client_ = -1; // the accepted socket, or the pseudo-terminal's master side
    bool clientPresent_ = false;
    int wakeup_ = -1; // eventfd
    std::thread thread_;
};

} // namespace laser::test
