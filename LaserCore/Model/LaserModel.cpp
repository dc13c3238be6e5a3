/*
 * Keeps one table of raw text, title and nominal watts, indexed directly by the enum value. The
 * rows of `models` must follow the enum order. Diode titles are composed from their watts instead
 * of being stored.
 */
#include "LaserCore/Model/LaserModel.hpp"

#include "LaserCore/Base/Text.hpp"

namespace laser {

namespace {

struct ModelInfo {
    std::string_view raw;
    std::string_view title; // empty for the diode models, whose title is built from the watts
    std::optional<double> watts;
};

const std::array<ModelInfo, 8> models{{
    {"sculpfunS30", "SCULPFUN S30", 5},
    {"sculpfunS30Pro", "SCULPFUN S30 Pro", 10},
    {"sculpfunS30ProMax", "SCULPFUN S30 Pro Max", 20},
    {"diode5", "", 5},
    {"diode10", "", 10},
    {"diode20", "", 20},
    {"diode40", "", 40},
    {"custom", "Своя модель GRBL", std::nullopt},
}};

} // namespace

const std::array<LaserModel, 8> LaserModel::allCases{
    sculpfunS30, sculpfunS30Pro, sculpfunS30ProMax, diode5, diode10, diode20, diode40, custom};

std::optional<LaserModel> LaserModel::fromRawValue(std::string_view raw)
{
    // Linear search over the eight cases; the raw text must match exactly, letter case included.
    for (LaserModel model : allCases)
        if (model.rawValue() == raw)
            return model;
    return std::nullopt;
}

std::optional<LaserModel> LaserModel::exactCatalogMatch(std::string_view text)
{
    // Example: "sculpfun  s30  pro" collapses to single spaces and then equals "SCULPFUN S30 Pro"
    // ignoring case.
    const std::string joined = collapsedWhitespace(text);
    for (LaserModel model : {sculpfunS30, sculpfunS30Pro, sculpfunS30ProMax})
        if (equalIgnoringCase(joined, model.title()))
            return LaserModel(model);
    return std::nullopt;
}

std::string_view LaserModel::rawValue() const { return models[value_].raw; }

std::string LaserModel::title() const
{
    const ModelInfo& info = models[value_];
    if (!info.title.empty())
        return std::string(info.title);
    // Only the diode rows have an empty title, and each of them has watts, so the dereference
    // holds. Example: diode10 gives "Диодный GRBL · 10 Вт".
    return "Диодный GRBL · " + std::to_string(static_cast<int>(*info.watts)) + " Вт";
}

std::optional<double> LaserModel::watts() const { return models[value_].watts; }

} // namespace laser
