/*
 * Lists, once per record type, the file keys with the fields they hold, in ascending key order,
 * for any visitor called with each key and field. The reader uses the listing to match keys and to
 * find missing required fields, and Project's length test uses it to reach every text, so a field
 * added here is read and checked alike. Where builds a field's path as a chain of links, each
 * pointing at its parent, that fault turns into text. Record tells which types have a listing.
 */
#pragma once

// The field listing shared by the project file's writer and reader. Internal to them.

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/Project.hpp"

#include <nlohmann/json.hpp>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace laser::projectFile {

using Json = nlohmann::json;

// Where a value stands in the document. Built on the stack while the coders descend and turned
// into text only when something fails.
struct Where {
    // Null only at the root, whose path is empty. A child keeps its parent's address, so it must
    // not outlive it.
    const Where* parent = nullptr;
    // An empty key marks a list item placed by index; a named field ignores index.
    std::string_view key;
    std::size_t index = 0;

    Where field(std::string_view name) const { return {this, name, 0}; }
    Where item(std::size_t position) const { return {this, {}, position}; }

    // Builds from the root down. Root, then field layers, item 0 and field power gives "layers"
    // (no dot while the text is empty), then "layers[0]", then "layers[0].power".
    std::string path() const
    {
        if (!parent)
            return {};
        std::string text = parent->path();
        if (key.empty())
            return text + '[' + std::to_string(index) + ']';
        if (!text.empty())
            text += '.';
        return text.append(key);
    }
};

// Every fault of the document reads "Ошибка в данных проекта: " and then where it is: the field's
// path, or the line and column of a syntax error.
inline constexpr std::string_view faultPrefix = "Ошибка в данных проекта: ";

// With an empty place, the message is the prefix and the problem alone.
[[noreturn]] inline void fault(std::string_view where, std::string_view problem)
{
    std::string message(faultPrefix);
    if (!where.empty())
        message.append(where).append(": ");
    throw LaserError::invalid(message.append(problem));
}

[[noreturn]] inline void fault(const Where& at, std::string_view problem)
{
    fault(at.path(), problem);
}

// Tells optional fields, which the reader lets a document leave out, from required ones.
template <class T>
constexpr bool isOptional = false;
template <class T>
constexpr bool isOptional<std::optional<T>> = true;

// Admits T and const T alike, so one listing serves visitors that fill a record and ones that only
// read it.
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// The fields of each record in the order they are written: ascending order of the keys.
// One listing serves both directions; `v` is called with each key and field.

template <class V, RecordOf<Point> R>
void fields(V& v, R& point)
{
    v("x", point.x);
    v("y", point.y);
}

template <class V, RecordOf<Contour> R>
void fields(V& v, R& contour)
{
    v("closed", contour.closed);
    v("points", contour.points);
}

template <class V, RecordOf<Raster> R>
void fields(V& v, R& raster)
{
    v("columns", raster.columns);
    v("pixels", raster.pixels);
    v("rows", raster.rows);
}

template <class V, RecordOf<Lettering> R>
void fields(V& v, R& lettering)
{
    v("body", lettering.body);
    v("centered", lettering.centered);
    v("dropCap", lettering.dropCap);
    v("font", lettering.font);
}

template <class V, RecordOf<ReliefOptions> R>
void fields(V& v, R& relief)
{
    // The reader marks seen fields with one bit each of a 64-bit mask, in this order, so a listing
    // may hold at most 64 fields; this one has 27.
    v("azimuth", relief.azimuth);
    v("compression", relief.compression);
    v("depthBlack", relief.depthBlack);
    v("depthWhite", relief.depthWhite);
    v("detail", relief.detail);
    v("detailRadius", relief.detailRadius);
    v("elevation", relief.elevation);
    v("fineDetail", relief.fineDetail);
    v("fineRadius", relief.fineRadius);
    v("gamma", relief.gamma);
    v("imageDetail", relief.imageDetail);
    v("invertDepth", relief.invertDepth);
    v("lightStrength", relief.lightStrength);
    v("localContrast", relief.localContrast);
    v("maskBlack", relief.maskBlack);
    v("maskFeather", relief.maskFeather);
    v("maskGamma", relief.maskGamma);
    v("maskWhite", relief.maskWhite);
    v("micro", relief.micro);
    v("microTexture", relief.microTexture);
    v("noiseGate", relief.noiseGate);
    v("primary", relief.primary);
    v("primaryRadius", relief.primaryRadius);
    v("secondary", relief.secondary);
    v("secondaryRadius", relief.secondaryRadius);
    v("strength", relief.strength);
    v("whiteBackground", relief.whiteBackground);
}

// Keys sort by byte, so "id" comes before "identificationCode"; a new key goes in its sorted
// place.
template <class V, RecordOf<Layer> R>
void fields(V& v, R& layer)
{
    v("brightness", layer.brightness);
    v("contours", layer.contours);
    v("contrast", layer.contrast);
    v("depth", layer.depth);
    v("enabled", layer.enabled);
    v("feed", layer.feed);
    v("height", layer.height);
    v("id", layer.id);
    v("identificationCode", layer.identificationCode);
    v("interval", layer.interval);
    v("invert", layer.invert);
    v("lettering", layer.lettering);
    v("mask", layer.mask);
    v("name", layer.name);
    v("operation", layer.operation);
    v("passes", layer.passes);
    v("position", layer.position);
    v("power", layer.power);
    v("raster", layer.raster);
    v("relief", layer.relief);
    v("threshold", layer.threshold);
    v("width", layer.width);
}

template <class V, RecordOf<Machine> R>
void fields(V& v, R& machine)
{
    v("customModel", machine.customModel);
    v("customWatts", machine.customWatts);
    v("height", machine.height);
    v("laser", machine.laser);
    v("material", machine.material);
    // "maxFeed" precedes "maxPWM" because capital F sorts before capital P.
    v("maxFeed", machine.maxFeed);
    v("maxPWM", machine.maxPWM);
    v("thickness", machine.thickness);
    v("width", machine.width);
}

template <class V, RecordOf<Calibration> R>
void fields(V& v, R& calibration)
{
    v("darkness", calibration.darkness);
    v("feed", calibration.feed);
    v("id", calibration.id);
    v("interval", calibration.interval);
    v("material", calibration.material);
    v("model", calibration.model);
    v("operation", calibration.operation);
    v("passes", calibration.passes);
    v("power", calibration.power);
    v("thickness", calibration.thickness);
    v("watts", calibration.watts);
}

template <class V, RecordOf<Project> R>
void fields(V& v, R& project)
{
    // The version is read like any other field; Project::load tests it afterwards.
    v("calibration", project.calibration);
    v("jobAnchor", project.jobAnchor);
    v("layers", project.layers);
    v("machine", project.machine);
    v("version", project.version);
}

// Takes any key and field and does nothing; it only gives Record a visitor to try fields with.
struct FieldProbe {
    template <class T>
    void operator()(std::string_view, T&) { }
};

// A type is a Record when a fields overload accepts it, so Point counts and a list of points is
// walked item by item.
template <class T>
concept Record = requires(FieldProbe probe, T& record) { fields(probe, record); };

} // namespace laser::projectFile
