/*
 * Plans a one-rectangle project with the installed library, prints its line count, and exits 1
 * without moves.
 */
#include <LaserCore/LaserCore.hpp>

#include <iostream>

int main()
{
    laser::Project project;
    project.layers.push_back(laser::Layer::rectangle());
    const laser::Plan plan = laser::Planner::make(project);
    std::cout << plan.lines().size() << '\n';
    return plan.moves.empty() ? 1 : 0;
}
