#include "LaserCore/Link/GRBLRun.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <benchmark/benchmark.h>

namespace {

using laser::test::GRBLMachine;
using laser::test::SimulatedGRBL;

// A homed controller on loopback whose motion takes no time: what is left is the send-and-wait
// protocol itself, one line in flight.
void instantMachine(GRBLMachine& grbl)
{
    grbl.timeScale = 0;
    grbl.coordinateSystems[0] = {-300, -300, 0};
    grbl.setPosition({-300, -300, 0});
}

// A zigzag of `count` powered cuts inside 100 × 100 mm.
laser::Plan zigzag(std::int64_t count)
{
    laser::Plan plan;
    plan.moves.emplace_back(laser::Point{0, 0}, std::nullopt, 0);
    for (std::int64_t i = 1; i <= count; ++i)
        plan.moves.emplace_back(laser::Point{static_cast<double>(i % 100), static_cast<double>(i % 2 * 100)}, 3000, 500);
    return plan;
}

// A whole job run: opening and checks, then every line of the plan and the wait for rest.
void jobRun(benchmark::State& state)
{
    SimulatedGRBL controller;
    controller.machine(instantMachine);
    const laser::ControllerReport approved = laser::GRBLRun::inspect(controller.endpoint(), std::nullopt);
    const laser::Plan plan = zigzag(state.range(0));
    const auto lines = static_cast<double>(plan.lines().size());
    for (auto _ : state) {
        laser::GRBLRun().run(plan, controller.endpoint(), false, approved, {});
        controller.clearReceived();
    }
    state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(jobRun)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One job line and its "ok", as the run sends it.
void jobLine(benchmark::State& state)
{
    SimulatedGRBL controller;
    controller.machine(instantMachine);
    laser::SerialDevice device(controller.endpoint());
    const std::string lines[] = {"G1 X10.000 Y10.000 F3000.000 S500", "G1 X20.000 Y10.000 F3000.000 S500"};
    std::size_t next = 0;
    for (auto _ : state) {
        device.commandWhileRunning(lines[next], std::chrono::seconds(60), std::chrono::seconds(1));
        next ^= 1;
        if (next == 0 && state.iterations() % 4096 == 0)
            controller.clearReceived();
    }
    state.counters["lines/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(jobLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
