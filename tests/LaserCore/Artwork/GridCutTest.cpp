#include "LaserCore/Artwork/GridCut.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using laser::GridCut;

namespace {

struct Neighbour {
    int column;
    int row;
    GridCut::Direction direction;
    float capacity;
};

// The offsets of the directions, in the order of GridCut::Direction.
constexpr int steps[GridCut::directions][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// The cost of a cut that puts the nodes marked in `sourceSide` with the source.
double cost(int columns, int rows, const std::vector<float>& terminals, const std::vector<Neighbour>& neighbours,
    const std::vector<bool>& sourceSide)
{
    double total = 0;
    for (std::size_t node = 0; node < terminals.size(); ++node)
        total += sourceSide[node] ? std::max(0.0F, -terminals[node]) : std::max(0.0F, terminals[node]);
    for (const Neighbour& edge : neighbours) {
        const int otherColumn = edge.column + steps[edge.direction][0];
        const int otherRow = edge.row + steps[edge.direction][1];
        if (otherColumn < 0 || otherColumn >= columns || otherRow < 0 || otherRow >= rows)
            continue;
        if (sourceSide[static_cast<std::size_t>(edge.row * columns + edge.column)]
            != sourceSide[static_cast<std::size_t>(otherRow * columns + otherColumn)])
            total += edge.capacity;
    }
    return total;
}

std::vector<bool> solved(int columns, int rows, const std::vector<float>& terminals, const std::vector<Neighbour>& neighbours)
{
    GridCut graph(columns, rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            graph.setTerminal(column, row, terminals[static_cast<std::size_t>(row * columns + column)]);
    for (const Neighbour& edge : neighbours)
        graph.setNeighbour(edge.column, edge.row, edge.direction, edge.capacity);
    graph.solve({});
    std::vector<bool> side;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            side.push_back(graph.onSourceSide(column, row));
    return side;
}

} // namespace

TEST(GridCutTest, TwoNodesCutWhereItCostsLeast)
{
    struct Case {
        float first; // terminal ties, source less sink
        float second;
        float between;
        bool firstWithSource;
        bool secondWithSource;
    };
    const Case cases[] = {
        {5, -3, 2, true, false}, // cutting the edge is cheapest
        {5, -3, 10, true, true}, // cutting the second's tie to the sink is
        {3, -5, 10, false, false}, // cutting the first's tie to the source is
        {-1, -1, 4, false, false},
        {2, 0, 1, true, true}, // a node without ties follows its neighbour
    };
    for (const Case& c : cases) {
        const std::vector<bool> side = solved(2, 1, {c.first, c.second}, {{0, 0, GridCut::right, c.between}});
        EXPECT_EQ(side[0], c.firstWithSource) << c.first << " " << c.second << " " << c.between;
        EXPECT_EQ(side[1], c.secondWithSource) << c.first << " " << c.second << " " << c.between;
    }
    // A node tied to nothing lies with the sink.
    EXPECT_EQ(solved(1, 1, {0}, {}), std::vector<bool>{false});
}

// Random small grids against every one of their cuts: the solver's costs the least of them all.
TEST(GridCutTest, FindsTheCheapestCutOfSmallGrids)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> tie(-9, 9);
    std::uniform_int_distribution<int> capacity(0, 6);
    for (int trial = 0; trial < 80; ++trial) {
        const int columns = trial % 2 == 0 ? 3 : 4;
        const int rows = 3;
        std::vector<float> terminals;
        for (int node = 0; node < columns * rows; ++node)
            terminals.push_back(static_cast<float>(tie(random)));
        std::vector<Neighbour> neighbours;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                for (const auto direction : {GridCut::right, GridCut::downLeft, GridCut::down, GridCut::downRight})
                    neighbours.push_back({column, row, direction, static_cast<float>(capacity(random))});
        const auto nodes = static_cast<std::size_t>(columns * rows);
        double cheapest = std::numeric_limits<double>::infinity();
        for (std::uint32_t cut = 0; cut < (1u << nodes); ++cut) {
            std::vector<bool> side(nodes);
            for (std::size_t node = 0; node < nodes; ++node)
                side[node] = (cut >> node) & 1;
            cheapest = std::min(cheapest, cost(columns, rows, terminals, neighbours, side));
        }
        EXPECT_EQ(cost(columns, rows, terminals, neighbours, solved(columns, rows, terminals, neighbours)), cheapest)
            << "trial " << trial;
    }
}

TEST(GridCutTest, WeakSeamSplitsTwoRegions)
{
    // Each half leans faintly to its own terminal; within a half neighbours hold fast, across the
    // middle column they hold loosely: the cut runs down the middle.
    constexpr int columns = 40;
    constexpr int rows = 30;
    std::vector<float> terminals;
    std::vector<Neighbour> neighbours;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            terminals.push_back(column < columns / 2 ? 0.5F : -0.5F);
            for (const auto direction : {GridCut::right, GridCut::downLeft, GridCut::down, GridCut::downRight}) {
                const int other = column + steps[direction][0];
                const bool across = (column < columns / 2) != (other < columns / 2);
                neighbours.push_back({column, row, direction, across ? 0.1F : 20.0F});
            }
        }
    }
    const std::vector<bool> side = solved(columns, rows, terminals, neighbours);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            EXPECT_EQ(side[static_cast<std::size_t>(row * columns + column)], column < columns / 2) << column << ", " << row;
}

// A grid large enough to take a while, stopped from another thread while the solve runs: the
// solve gives up with Cancelled. Waits for the solve to end, never for a stretch of time.
TEST(GridCutTest, StopsWhenAskedFromAnotherThread)
{
    constexpr int side = 1024;
    GridCut graph(side, side);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> tie(-3, 3);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            graph.setTerminal(column, row, tie(random));
            for (const auto direction : {GridCut::right, GridCut::downLeft, GridCut::down, GridCut::downRight})
                graph.setNeighbour(column, row, direction, 2.5F);
        }
    }
    std::stop_source stop;
    {
        std::stop_source stopped;
        stopped.request_stop();
        GridCut tiny(2, 2);
        tiny.setTerminal(0, 0, 1);
        EXPECT_THROW(tiny.solve(stopped.get_token()), laser::Cancelled);
    }
    std::atomic<bool> started = false;
    auto solving = std::async(std::launch::async, [&] {
        started = true;
        graph.solve(stop.get_token());
    });
    while (!started)
        std::this_thread::yield();
    stop.request_stop();
    ASSERT_EQ(solving.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_THROW(solving.get(), laser::Cancelled);
}
