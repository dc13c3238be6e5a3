#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace laser::test {

// The ids of the processes this one has started and not yet waited for (the image decoder's
// helpers), as the kernel lists them, separated by spaces; empty when there are none.
inline std::string childProcesses()
{
    std::string all;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

} // namespace laser::test
