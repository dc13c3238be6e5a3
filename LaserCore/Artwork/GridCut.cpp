/*
 * Computes a minimum cut of an eight-connected grid. setTerminal and setNeighbour fill the
 * capacities first, solve() runs the cut, and onSourceSide() reads the result afterwards. solve()
 * seeds a source tree and a sink tree from every node with a nonzero terminal tie, then repeats
 * three steps until the trees can no longer touch. grow() extends the trees from a queue of active
 * nodes. augment() pushes flow along the path where they meet. adopt() reattaches or frees the
 * nodes whose tree edge that flow used up. All of them share parent_, tree_, stamp_ and distance_,
 * and they report their work to step(), which looks at the stop token.
 */
#include "LaserCore/Artwork/GridCut.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <algorithm>
#include <climits>

namespace laser {

namespace {

// Steps (nodes grown from, nodes along augmented paths and along the ways orphans look for a
// root) between two looks at the stop token: a few thousand steps take well under a millisecond.
constexpr int stepsPerStopCheck = 4096;

constexpr std::uint8_t opposite(int direction) { return static_cast<std::uint8_t>(GridCut::directions - 1 - direction); }

// Looks at the token only when the count reaches stepsPerStopCheck, and then restarts from zero,
// dropping any excess. For example, an augmenting path of 5000 nodes checks the token at once and
// leaves the count at 0.
void step(std::stop_token& stop, int& steps, int taken = 1)
{
    steps += taken;
    if (steps >= stepsPerStopCheck) {
        steps = 0;
        throwIfStopped(stop);
    }
}

} // namespace

// offsets_ turns each Direction into an index step in row-major order; with 10 columns, upRight is
// −9. Across a row edge these steps wrap to the far side of the grid, which is why only directions
// whose bit is set in links_ are followed. Every node starts free.
GridCut::GridCut(int columns, int rows)
    : columns_(columns), rows_(rows),
      offsets_{-columns - 1, -columns, -columns + 1, -1, 1, columns - 1, columns, columns + 1},
      residuals_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * directions, 0.0F),
      terminals_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0.0F),
      links_(terminals_.size(), 0), parent_(terminals_.size(), free), tree_(terminals_.size(), source),
      active_(terminals_.size(), 0), stamp_(terminals_.size(), 0), distance_(terminals_.size(), 0)
{
}

// Overwrites any earlier value. At solve(), a positive value puts the node in the source tree, a
// negative value puts it in the sink tree, and zero leaves it free.
void GridCut::setTerminal(int column, int row, float sourceLessSink)
{
    terminals_[static_cast<std::size_t>(index(column, row))] = sourceLessSink;
}

void GridCut::setNeighbour(int column, int row, Direction direction, float capacity)
{
    // Same order as Direction and offsets_, as (column, row) steps.
    static constexpr int steps[directions][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    const int otherColumn = column + steps[direction][0];
    const int otherRow = row + steps[direction][1];
    // A neighbour outside the grid leaves no link bit, so the wrapping offset is never used for
    // it.
    if (otherColumn < 0 || otherColumn >= columns_ || otherRow < 0 || otherRow >= rows_)
        return;
    const int node = index(column, row);
    const int other = index(otherColumn, otherRow);
    residual(node, direction) = capacity;
    residual(other, opposite(direction)) = capacity;
    // A capacity of zero still sets the link bit; grow() and adopt() skip such an edge because its
    // residual is zero.
    links_[static_cast<std::size_t>(node)] |= static_cast<std::uint8_t>(1u << direction);
    links_[static_cast<std::size_t>(other)] |= static_cast<std::uint8_t>(1u << opposite(direction));
}

bool GridCut::onSourceSide(int column, int row) const
{
    const auto node = static_cast<std::size_t>(index(column, row));
    // Free nodes count as the sink's side, along with every node of the sink tree. After solve()
    // no orphans remain, because adopt() empties its list each time.
    return parent_[node] != free && tree_[node] == source;
}

float& GridCut::treeResidual(Tree tree, int from, int direction)
{
    return tree == source ? residual(from, direction) : residual(neighbour(from, direction), opposite(direction));
}

void GridCut::activate(int node)
{
    auto& active = active_[static_cast<std::size_t>(node)];
    // The flag keeps a node from entering the queue twice.
    if (active == 0) {
        active = 1;
        queue_.push_back(node);
    }
}

void GridCut::solve(std::stop_token stop)
{
    throwIfStopped(stop);
    // Each root hangs straight off its terminal at distance 1. Its stamp stays 0, which no
    // adoption round ever matches.
    for (std::size_t node = 0; node < terminals_.size(); ++node) {
        if (terminals_[node] == 0)
            continue;
        tree_[node] = terminals_[node] > 0 ? source : sink;
        parent_[node] = terminal;
        distance_[node] = 1;
        activate(static_cast<int>(node));
    }
    int steps = 0;
    int meetNode = 0;
    int meetDirection = 0;
    while (grow(meetNode, meetDirection, stop, steps)) {
        // The path's length counts as steps toward the next stop check.
        step(stop, steps, augment(meetNode, meetDirection));
        adopt(stop, steps);
    }
}

bool GridCut::grow(int& meetNode, int& meetDirection, std::stop_token& stop, int& steps)
{
    while (!queue_.empty()) {
        const int node = queue_.front();
        const auto at = static_cast<std::size_t>(node);
        // Queued nodes that have since been freed are only popped.
        if (parent_[at] != free) {
            const auto tree = static_cast<Tree>(tree_[at]);
            for (int direction = 0; direction < directions; ++direction) {
                if ((links_[at] & (1u << direction)) == 0 || treeResidual(tree, node, direction) == 0)
                    continue;
                const int other = neighbour(node, direction);
                const auto there = static_cast<std::size_t>(other);
                if (parent_[there] == free) {
                    tree_[there] = tree;
                    // The new node's parent direction points back at the node that grew into it.
                    parent_[there] = opposite(direction);
                    stamp_[there] = stamp_[at];
                    distance_[there] = distance_[at] + 1;
                    activate(other);
                } else if (tree_[there] != tree) {
                    // The trees touch: the path runs from the source's side to the sink's.
                    meetNode = tree == source ? node : other;
                    meetDirection = tree == source ? direction : opposite(direction);
                    // Returns without popping: the next grow() resumes at this node and rescans
                    // its directions, since more of its edges may still touch the other tree.
                    return true;
                } else if (stamp_[there] <= stamp_[at] && distance_[there] > distance_[at] + 1) {
                    // A shorter way to the terminal.
                    parent_[there] = opposite(direction);
                    stamp_[there] = stamp_[at];
                    distance_[there] = distance_[at] + 1;
                }
            }
        }
        // The node is popped and deactivated only after a full scan of its directions.
        queue_.pop_front();
        active_[at] = 0;
        step(stop, steps);
    }
    return false;
}

int GridCut::augment(int meetNode, int meetDirection)
{
    int length = 1;
    const int sinkStart = neighbour(meetNode, meetDirection);
    // The bottleneck: the meeting edge, the edges of both trees toward their roots, the roots'
    // terminal ties.
    float bottleneck = residual(meetNode, meetDirection);
    int node = meetNode;
    // On the source side, the flow runs from each parent down to its child, so the capacity used
    // is the parent's residual toward the child.
    for (; parent_[static_cast<std::size_t>(node)] != terminal; node = neighbour(node, parent_[static_cast<std::size_t>(node)])) {
        ++length;
        const int up = parent_[static_cast<std::size_t>(node)];
        bottleneck = std::min(bottleneck, residual(neighbour(node, up), opposite(up)));
    }
    bottleneck = std::min(bottleneck, terminals_[static_cast<std::size_t>(node)]);
    for (node = sinkStart; parent_[static_cast<std::size_t>(node)] != terminal; node = neighbour(node, parent_[static_cast<std::size_t>(node)])) {
        ++length;
        bottleneck = std::min(bottleneck, residual(node, parent_[static_cast<std::size_t>(node)]));
    }
    // The sink root's tie is negative, so it is negated. Example: meeting edge 3, source edges 5,
    // source tie 2, sink edges 6 and sink tie −4 give a bottleneck of 2.
    bottleneck = std::min(bottleneck, -terminals_[static_cast<std::size_t>(node)]);

    residual(meetNode, meetDirection) -= bottleneck;
    // Saturating the meeting edge orphans nobody, because it belongs to neither tree.
    residual(sinkStart, opposite(meetDirection)) += bottleneck;
    // An edge the flow has used up leaves the node below it without a parent.
    const auto lose = [this](int lost) {
        parent_[static_cast<std::size_t>(lost)] = orphan;
        orphans_.push_back(lost);
    };
    for (node = meetNode;;) {
        const std::uint8_t up = parent_[static_cast<std::size_t>(node)];
        if (up == terminal) {
            float& tie = terminals_[static_cast<std::size_t>(node)];
            tie -= bottleneck;
            // The bottleneck is the smallest of these values, so subtracting it from itself gives
            // exactly zero, and the == 0 tests catch each saturated edge. Several nodes can become
            // orphans in one augment.
            if (tie == 0)
                lose(node);
            break;
        }
        const int parent = neighbour(node, up);
        float& downward = residual(parent, opposite(up));
        downward -= bottleneck;
        residual(node, up) += bottleneck;
        if (downward == 0)
            lose(node);
        node = parent;
    }
    for (node = sinkStart;;) {
        const std::uint8_t up = parent_[static_cast<std::size_t>(node)];
        if (up == terminal) {
            float& tie = terminals_[static_cast<std::size_t>(node)];
            // The sink tie is negative, so adding the bottleneck moves it toward zero.
            tie += bottleneck;
            if (tie == 0)
                lose(node);
            break;
        }
        const int parent = neighbour(node, up);
        float& upward = residual(node, up);
        upward -= bottleneck;
        residual(parent, opposite(up)) += bottleneck;
        if (upward == 0)
            lose(node);
        node = parent;
    }
    return length;
}

void GridCut::adopt(std::stop_token& stop, int& steps)
{
    // A new round makes every earlier stamp stale, so distances cached before this call are not
    // trusted.
    ++round_;
    while (!orphans_.empty()) {
        const int node = orphans_.back();
        orphans_.pop_back();
        const auto at = static_cast<std::size_t>(node);
        const auto tree = static_cast<Tree>(tree_[at]);
        // Counts the nodes walked, for the stop check.
        int walked = 1;
        // The neighbour of the same tree, with capacity toward this node along the tree's flow,
        // whose own way to the terminal is intact and shortest.
        int best = -1;
        int bestDistance = INT_MAX;
        for (int direction = 0; direction < directions; ++direction) {
            if ((links_[at] & (1u << direction)) == 0)
                continue;
            const int other = neighbour(node, direction);
            const auto there = static_cast<std::size_t>(other);
            // A candidate must belong to the same tree, be attached, and have residual capacity
            // toward this node in the tree's flow direction.
            if (tree_[there] != tree || parent_[there] == free
                || treeResidual(tree, other, opposite(direction)) == 0)
                continue;
            int distance = 0;
            bool rooted = true;
            // Follows parents up to the terminal, or stops early at a node confirmed in this round
            // and adds its cached distance. Reaching another orphan means the candidate is cut
            // off. Example: other → a → root gives 3, counting the root as 1.
            for (int walk = other;; ++walked) {
                const auto on = static_cast<std::size_t>(walk);
                if (stamp_[on] == round_) {
                    distance += distance_[on];
                    break;
                }
                ++distance;
                if (parent_[on] == terminal) {
                    stamp_[on] = round_;
                    distance_[on] = 1;
                    break;
                }
                if (parent_[on] == orphan) {
                    rooted = false;
                    break;
                }
                walk = neighbour(walk, parent_[on]);
            }
            if (!rooted)
                continue;
            // Only a strictly shorter way wins, so a tie keeps the lower direction.
            if (distance + 1 < bestDistance) {
                bestDistance = distance + 1;
                best = direction;
            }
            // Remember the distances along the way for the next orphans of this round.
            for (int walk = other; stamp_[static_cast<std::size_t>(walk)] != round_;
                 walk = neighbour(walk, parent_[static_cast<std::size_t>(walk)])) {
                stamp_[static_cast<std::size_t>(walk)] = round_;
                distance_[static_cast<std::size_t>(walk)] = distance--;
            }
        }
        if (best >= 0) {
            parent_[at] = static_cast<std::uint8_t>(best);
            stamp_[at] = round_;
            distance_[at] = bestDistance;
        } else {
            // No way back: the node leaves its tree, its children become orphans, and the
            // neighbours that could reach it grow into it again.
            for (int direction = 0; direction < directions; ++direction) {
                if ((links_[at] & (1u << direction)) == 0)
                    continue;
                const int other = neighbour(node, direction);
                const auto there = static_cast<std::size_t>(other);
                if (tree_[there] != tree || parent_[there] == free)
                    continue;
                // A neighbour that could still carry flow into the freed node is reactivated, so
                // grow() can take the node back.
                if (treeResidual(tree, other, opposite(direction)) != 0)
                    activate(other);
                // The check against directions filters out terminal, orphan and free codes before
                // neighbour() is called; only the node's own children become orphans.
                if (parent_[there] < directions && neighbour(other, parent_[there]) == node) {
                    parent_[there] = orphan;
                    orphans_.push_back(other);
                }
            }
            parent_[at] = free;
            // Stamp 0 never equals a round, so the node's old distance is never reused.
            stamp_[at] = 0;
        }
        step(stop, steps, walked);
    }
}

} // namespace laser
