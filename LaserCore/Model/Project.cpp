#include "LaserCore/Model/Project.hpp"

#include "LaserCore/Base/AtomicWrite.hpp"
#include "LaserCore/Base/BoundedRead.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/ProjectFile.hpp"

#include <algorithm>

namespace laser {

namespace {

constexpr const char* incompatibleMessage = "Несовместимая версия или структура проекта";
constexpr std::int64_t fileVersion = 1;

bool idsAreUnique(const std::vector<Layer>& layers)
{
    std::vector<Uuid> ids;
    ids.reserve(layers.size());
    for (const Layer& layer : layers)
        ids.push_back(layer.id);
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

} // namespace

Project Project::load(const std::filesystem::path& path)
{
    Project project = ProjectFile::decode(readBounded(path, maxFileBytes));
    if (project.version != fileVersion || project.layers.size() > maxLayers || !idsAreUnique(project.layers))
        throw LaserError::invalid(incompatibleMessage);
    return project;
}

void Project::save(const std::filesystem::path& path) const
{
    writeAtomically(path, ProjectFile::encode(*this));
}

} // namespace laser
