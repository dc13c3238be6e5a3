#pragma once

#include "KestruneLaser/Store/StudioStore.hpp"

#include <utility>

namespace kestrune {

// Installs a project as an edit, as no view may: tests and benchmarks start from a given project
// without going through a file panel.
struct StudioStoreAccess {
    static void setProject(StudioStore& store, laser::Project project) { store.setProject(std::move(project)); }
};

namespace test {

inline void setProject(StudioStore& store, laser::Project project)
{
    StudioStoreAccess::setProject(store, std::move(project));
}

} // namespace test

} // namespace kestrune
