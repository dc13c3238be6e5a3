#pragma once

#include "LaserCore/Model/JobAnchor.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Machine.hpp"
#include "LaserCore/Model/Project.hpp"

#include <optional>
#include <vector>

namespace kestrune {

// What the studio's plan is made from, and the key of its planning task: the layers, the part of
// the machine profile the planner reads and the job anchor that positions the plan. An edit of
// anything else in the project (the saved tests, the laser's model and power, the material and
// its thickness) leaves it equal, so it neither clears nor recomputes the plan.
struct PlanInput {
    std::vector<laser::Layer> layers;
    laser::Machine machine; // Planner::plannedProfile of the project's
    std::optional<laser::JobAnchor> jobAnchor;

    static PlanInput of(const laser::Project& project);
    // The project the planner is given.
    laser::Project project() const;
    // Whether these are the project's inputs; copies no layer.
    bool matches(const laser::Project& project) const;

    bool operator==(const PlanInput&) const = default;
    // The background work's test of whether a plan is still current.
    bool operator==(const laser::Project& project) const { return matches(project); }
};

} // namespace kestrune
