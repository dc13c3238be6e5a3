/*
 * Finds layers, tests text lengths, and loads and saves projects. Loading decodes the size-bounded
 * file text through ProjectFile and only then tests what decoding leaves alone: version, layer
 * count and unique ids. The length test walks a record through the file's field listing, so it
 * reaches every string field and nested record without naming them.
 */
#include "LaserCore/Model/Project.hpp"

#include "LaserCore/Base/AtomicWrite.hpp"
#include "LaserCore/Base/BoundedRead.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"
#include "LaserCore/Model/ProjectFile.hpp"
#include "LaserCore/Model/ProjectFileFields.hpp"

#include <algorithm>
#include <utility>

namespace laser {

namespace {

constexpr const char* incompatibleMessage = "Несовместимая версия или структура проекта";
// The only version load accepts, matching Project::version's default.
constexpr std::int64_t fileVersion = 1;

// Sorting a copy puts any duplicate ids side by side; an empty or one-layer list passes.
bool idsAreUnique(const std::vector<Layer>& layers)
{
    std::vector<Uuid> ids;
    ids.reserve(layers.size());
    for (const Layer& layer : layers)
        ids.push_back(layer.id);
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// Walks a record through the file's field listing and tests its free texts.
struct TextsFit {
    bool fit = true;

    template <class T>
    void operator()(std::string_view, const T& value) { visit(value); }

    // Once false it stays false, and && skips the count for every later text.
    void visit(const std::string& text) { fit = fit && Project::textFits(text); }
    template <class T>
    void visit(const std::optional<T>& value)
    {
        if (value)
            visit(*value);
    }
    template <class T>
    void visit(const std::vector<T>& items)
    {
        // A list of non-record values is passed over; a list of records, points included, visits
        // each item.
        if constexpr (projectFile::Record<T>) {
            for (const T& item : items)
                visit(item);
        }
    }
    template <projectFile::Record R>
    void visit(const R& record) { projectFile::fields(*this, record); }
    // Any other field type is taken to hold no free text.
    template <class T>
    void visit(const T&) { }
};

} // namespace

// For example, 8000 bytes of Cyrillic are 4000 units and fit, while 9000 bytes make 4500 units and
// do not.
bool Project::textFits(std::string_view text)
{
    // Each UTF-16 unit takes at least one byte: short texts need no count.
    return text.size() <= maxTextLength || utf16Length(text) <= maxTextLength;
}

bool Project::textsFit(const Layer& layer)
{
    TextsFit check;
    check.visit(layer);
    return check.fit;
}

bool Project::textsFit(const Machine& machine)
{
    TextsFit check;
    check.visit(machine);
    return check.fit;
}

std::optional<std::size_t> Project::indexOf(const Uuid& id) const
{
    const auto found = std::find_if(layers.begin(), layers.end(), [&](const Layer& layer) { return layer.id == id; });
    if (found == layers.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - layers.begin());
}

const Layer* Project::find(const Uuid& id) const
{
    const auto index = indexOf(id);
    return index ? &layers[*index] : nullptr;
}

Layer* Project::find(const Uuid& id)
{
    // Reuses the const search; casting the result back is allowed because *this is not const here.
    return const_cast<Layer*>(std::as_const(*this).find(id));
}

Project Project::load(const std::filesystem::path& path)
{
    Project project = ProjectFile::decode(readBounded(path, maxFileBytes));
    // Any of these three gives the same message, and only after the whole document has decoded.
    if (project.version != fileVersion || project.layers.size() > maxLayers || !idsAreUnique(project.layers))
        throw LaserError::invalid(incompatibleMessage);
    return project;
}

void Project::save(const std::filesystem::path& path) const
{
    // Encoding finishes or throws before writeAtomically is called, so an unencodable project
    // never reaches the file.
    writeAtomically(path, ProjectFile::encode(*this));
}

} // namespace laser
