#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <stop_token>
#include <vector>

namespace laser {

// The minimum cut between a source and a sink of a grid graph: every cell is a node joined to its
// eight neighbours (by capacities given per direction, the same both ways) and to both terminals.
// The foreground mask's segmentation step: the source side is the subject.
//
// Solved by Boykov and Kolmogorov's augmenting paths over two search trees, which suit the short
// paths of image grids. A cut of a few hundred thousand cells can take a second or more, so the
// search looks at the stop token every few thousand steps and throws Cancelled.
class GridCut {
public:
    // The neighbour directions, in row-major order around the cell: the opposite of d is 7 − d.
    enum Direction : std::uint8_t { upLeft, up, upRight, left, right, downLeft, down, downRight };
    static constexpr int directions = 8;

    // Columns × rows nodes, each tied to no terminal and no neighbour.
    GridCut(int columns, int rows);

    // The node's terminal ties: the capacity from the source less the one to the sink (only the
    // difference moves the cut; the smaller of the two is flow whatever the cut).
    void setTerminal(int column, int row, float sourceLessSink);
    // The capacity between a node and its neighbour in `direction`, both ways; ignored past the
    // grid's edge.
    void setNeighbour(int column, int row, Direction direction, float capacity);

    // Finds the cut; throws Cancelled when `stop` is requested before the end.
    void solve(std::stop_token stop);
    // After solve(): whether the node lies on the source's side.
    bool onSourceSide(int column, int row) const;

private:
    // How a node hangs in its search tree: toward a neighbour (a Direction), straight off its
    // terminal, cut loose from a lost parent, or in no tree.
    static constexpr std::uint8_t terminal = 8;
    static constexpr std::uint8_t orphan = 9;
    static constexpr std::uint8_t free = 10;
    enum Tree : std::uint8_t { source, sink };

    int index(int column, int row) const { return row * columns_ + column; }
    // The neighbour in `direction`; call only for a direction whose capacity is not zero.
    int neighbour(int node, int direction) const { return node + offsets_[static_cast<std::size_t>(direction)]; }
    float& residual(int node, int direction) { return residuals_[static_cast<std::size_t>(node) * directions + static_cast<std::size_t>(direction)]; }
    // The residual capacity along a tree's edge between `from` and its neighbour in `direction`,
    // in the direction the tree's flow takes: outward in the source tree, inward in the sink tree.
    float& treeResidual(Tree tree, int from, int direction);
    void activate(int node);
    // Grows the trees until they touch; the edge from the source side to the sink side, as its
    // node and direction, or false when they cannot.
    bool grow(int& meetNode, int& meetDirection, std::stop_token& stop, int& steps);
    // Pushes the bottleneck's flow along the path; the path's length in nodes.
    int augment(int meetNode, int meetDirection);
    void adopt(std::stop_token& stop, int& steps);

    int columns_;
    int rows_;
    std::array<int, directions> offsets_;
    std::vector<float> residuals_; // per node and direction, outward
    std::vector<float> terminals_; // > 0 residual from the source, < 0 to the sink
    std::vector<std::uint8_t> links_; // one bit per direction with a neighbour
    std::vector<std::uint8_t> parent_;
    std::vector<std::uint8_t> tree_;
    std::vector<std::uint8_t> active_;
    std::vector<int> stamp_; // the adoption round that last confirmed dist_
    std::vector<int> distance_; // to the terminal, when stamp_ is current
    std::deque<int> queue_; // the active nodes, in the order they became active
    std::vector<int> orphans_;
    int round_ = 0;
};

} // namespace laser
