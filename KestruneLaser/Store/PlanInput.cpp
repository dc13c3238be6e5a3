/*
 * Turns a project into its plan key, turns a key back into the project the planner is given, and
 * compares a key with a project without copying its layers.
 */
#include "KestruneLaser/Store/PlanInput.hpp"

#include "LaserCore/Plan/Planner.hpp"

namespace kestrune {

PlanInput PlanInput::of(const laser::Project& project)
{
    return {project.layers, laser::Planner::plannedProfile(project.machine), project.jobAnchor};
}

laser::Project PlanInput::project() const
{
    laser::Project project;
    project.machine = machine;
    project.layers = layers;
    project.jobAnchor = jobAnchor;
    return project;
}

bool PlanInput::matches(const laser::Project& project) const
{
    // The cheapest parts are compared first, so the layers are compared only when the anchor and
    // the planner's part of the machine already agree.
    return jobAnchor == project.jobAnchor && machine == laser::Planner::plannedProfile(project.machine)
        && layers == project.layers;
}

} // namespace kestrune
