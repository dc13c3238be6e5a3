#include "LaserCore/ProjectFile.hpp"

#include "LaserCore/Base64.hpp"
#include "LaserCore/LaserError.hpp"
#include "LaserCore/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <span>
#include <type_traits>

namespace laser {

namespace {

using Json = nlohmann::json;

// Where a value stands in the document. Built on the stack while the coders descend and turned
// into text only when something fails.
struct Where {
    const Where* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;

    Where field(std::string_view name) const { return {this, name, 0}; }
    Where item(std::size_t position) const { return {this, {}, position}; }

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
    std::string message(std::string_view problem) const
    {
        const std::string text = path();
        return (text.empty() ? std::string("the document") : text) + ": " + std::string(problem);
    }
};

// Error numbers follow the JSON library's own: 302 wrong type, 316 invalid UTF-8, 403 missing
// key, 406 number out of range.
[[noreturn]] void wrongType(const Where& at, std::string_view expected, const Json& found)
{
    throw Json::type_error::create(302, at.message(std::string(expected) + " is expected, found " + found.type_name()),
        nullptr);
}

[[noreturn]] void unknownText(const Where& at, std::string_view expected)
{
    throw Json::type_error::create(302, at.message("the text is not " + std::string(expected)), nullptr);
}

[[noreturn]] void outOfRange(const Where& at, std::string_view problem)
{
    throw Json::out_of_range::create(406, at.message(problem), nullptr);
}

template <class T>
constexpr bool isOptional = false;
template <class T>
constexpr bool isOptional<std::optional<T>> = true;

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
    v("calibration", project.calibration);
    v("jobAnchor", project.jobAnchor);
    v("layers", project.layers);
    v("machine", project.machine);
    v("version", project.version);
}

struct FieldProbe {
    template <class T>
    void operator()(std::string_view, T&) { }
};

template <class T>
concept Record = requires(FieldProbe probe, T& record) { fields(probe, record); };

// Compact JSON text built in one string. Once the text would pass the cap it stops growing but
// the walk goes on, so that a value that cannot be written is still reported first.
class Writer {
public:
    explicit Writer(std::size_t maximum) : maximum_(maximum) { }

    void beginObject()
    {
        separate();
        put("{");
    }
    void endObject() { put("}"); }
    void beginArray()
    {
        separate();
        put("[");
    }
    void endArray() { put("]"); }
    // Keys are ASCII letters: nothing to escape.
    void key(std::string_view name)
    {
        separate();
        put("\"");
        put(name);
        put("\":");
    }

    void number(double value, const Where& at)
    {
        if (!std::isfinite(value))
            outOfRange(at, "a number that is not finite cannot be written");
        separate();
        // "-0" would be read back as the integer 0.
        if (value == 0 && std::signbit(value))
            return put("-0.0");
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        put({buffer, end});
    }

    void integer(std::int64_t value)
    {
        separate();
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        put({buffer, end});
    }

    void boolean(bool value)
    {
        separate();
        put(value ? "true" : "false");
    }

    void text(std::string_view value, const Where& at)
    {
        if (!isValidUtf8(value))
            throw Json::type_error::create(316, at.message("the text is not valid UTF-8"), nullptr);
        separate();
        put("\"");
        escaped(value);
        put("\"");
    }

    void pixels(std::span<const std::uint8_t> bytes)
    {
        // Encoded a piece at a time: no second copy of a large raster's text.
        constexpr std::size_t piece = 3 * 16 * 1024;
        separate();
        put("\"");
        if (Base64::encodedLength(bytes.size()) > room())
            overflow();
        for (std::size_t offset = 0; offset < bytes.size() && !overflowed_; offset += piece)
            escaped(Base64::encode(bytes.subspan(offset, std::min(piece, bytes.size() - offset))));
        put("\"");
    }

    std::string finish()
    {
        if (overflowed_)
            throw LaserError::limit();
        return std::move(text_);
    }

private:
    std::size_t room() const { return maximum_ - text_.size(); }

    void overflow()
    {
        overflowed_ = true;
        std::string().swap(text_);
    }

    void put(std::string_view piece)
    {
        last_ = piece.back();
        if (overflowed_)
            return;
        if (piece.size() > room())
            return overflow();
        text_.append(piece);
    }

    void separate()
    {
        if (last_ != '\0' && last_ != '{' && last_ != '[' && last_ != ':')
            put(",");
    }

    // Standard escapes plus "\/" for every forward slash; other characters pass as they are.
    void escaped(std::string_view value)
    {
        static constexpr char hex[] = "0123456789abcdef";
        std::size_t start = 0;
        for (std::size_t index = 0; index < value.size(); ++index) {
            const auto c = static_cast<unsigned char>(value[index]);
            if (c >= 0x20 && c != '"' && c != '\\' && c != '/')
                continue;
            if (index > start)
                put(value.substr(start, index - start));
            start = index + 1;
            switch (c) {
            case '"': put("\\\""); break;
            case '\\': put("\\\\"); break;
            case '/': put("\\/"); break;
            case '\b': put("\\b"); break;
            case '\f': put("\\f"); break;
            case '\n': put("\\n"); break;
            case '\r': put("\\r"); break;
            case '\t': put("\\t"); break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                put({escape, sizeof escape});
            }
            }
        }
        if (start < value.size())
            put(value.substr(start));
    }

    std::string text_;
    std::size_t maximum_;
    bool overflowed_ = false;
    char last_ = '\0';
};

void encodeValue(Writer& writer, double value, const Where& at) { writer.number(value, at); }
void encodeValue(Writer& writer, std::int64_t value, const Where&) { writer.integer(value); }
void encodeValue(Writer& writer, bool value, const Where&) { writer.boolean(value); }
void encodeValue(Writer& writer, const std::string& value, const Where& at) { writer.text(value, at); }
void encodeValue(Writer& writer, const Uuid& value, const Where& at) { writer.text(value.string(), at); }
void encodeValue(Writer& writer, Operation value, const Where& at) { writer.text(value.rawValue(), at); }
void encodeValue(Writer& writer, LaserModel value, const Where& at) { writer.text(value.rawValue(), at); }
void encodeValue(Writer& writer, JobAnchor value, const Where&) { writer.integer(value.rawValue()); }
void encodeValue(Writer& writer, const std::vector<std::uint8_t>& pixels, const Where&) { writer.pixels(pixels); }

template <class T>
void encodeValue(Writer& writer, const std::vector<T>& items, const Where& at)
{
    writer.beginArray();
    for (std::size_t index = 0; index < items.size(); ++index)
        encodeValue(writer, items[index], at.item(index));
    writer.endArray();
}

struct ObjectEncoder {
    Writer& writer;
    const Where& at;

    template <class T>
    void operator()(std::string_view key, const T& value)
    {
        if constexpr (isOptional<T>) {
            if (value)
                (*this)(key, *value);
        } else {
            writer.key(key);
            encodeValue(writer, value, at.field(key));
        }
    }
};

template <Record R>
void encodeValue(Writer& writer, const R& record, const Where& at)
{
    writer.beginObject();
    ObjectEncoder encoder{writer, at};
    fields(encoder, record);
    writer.endObject();
}

template <class T>
using As = std::type_identity<T>;

double decodeValue(Json& json, const Where& at, As<double>)
{
    switch (json.type()) {
    case Json::value_t::number_float: return json.get<double>();
    case Json::value_t::number_integer: return static_cast<double>(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: return static_cast<double>(json.get<std::uint64_t>());
    default: wrongType(at, "a number", json);
    }
}

// The library's own conversion would truncate 1.7 to 1 and wrap values past the signed range.
std::int64_t decodeValue(Json& json, const Where& at, As<std::int64_t>)
{
    switch (json.type()) {
    case Json::value_t::number_integer: return json.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            outOfRange(at, "the integer does not fit in 64 bits");
        return static_cast<std::int64_t>(value);
    }
    default: wrongType(at, "an integer", json);
    }
}

bool decodeValue(Json& json, const Where& at, As<bool>)
{
    if (!json.is_boolean())
        wrongType(at, "true or false", json);
    return json.get<bool>();
}

std::string decodeValue(Json& json, const Where& at, As<std::string>)
{
    if (!json.is_string())
        wrongType(at, "a string", json);
    return std::move(json.get_ref<std::string&>());
}

Uuid decodeValue(Json& json, const Where& at, As<Uuid>)
{
    const auto uuid = Uuid::fromString(decodeValue(json, at, As<std::string>()));
    if (!uuid)
        unknownText(at, "a UUID");
    return *uuid;
}

Operation decodeValue(Json& json, const Where& at, As<Operation>)
{
    const auto operation = Operation::fromRawValue(decodeValue(json, at, As<std::string>()));
    if (!operation)
        unknownText(at, "an operation");
    return *operation;
}

LaserModel decodeValue(Json& json, const Where& at, As<LaserModel>)
{
    const auto model = LaserModel::fromRawValue(decodeValue(json, at, As<std::string>()));
    if (!model)
        unknownText(at, "a laser model");
    return *model;
}

JobAnchor decodeValue(Json& json, const Where& at, As<JobAnchor>)
{
    const auto anchor = JobAnchor::fromRawValue(decodeValue(json, at, As<std::int64_t>()));
    if (!anchor)
        outOfRange(at, "the anchor lies outside 0…8");
    return *anchor;
}

std::vector<std::uint8_t> decodeValue(Json& json, const Where& at, As<std::vector<std::uint8_t>>)
{
    // Moved out of the document so that its memory goes as soon as the bytes are decoded.
    auto bytes = Base64::decode(decodeValue(json, at, As<std::string>()));
    if (!bytes)
        unknownText(at, "base64");
    return std::move(*bytes);
}

template <class T>
std::vector<T> decodeValue(Json& json, const Where& at, As<std::vector<T>>)
{
    if (!json.is_array())
        wrongType(at, "an array", json);
    std::vector<T> items;
    items.reserve(json.size());
    for (std::size_t index = 0; index < json.size(); ++index)
        items.push_back(decodeValue(json[index], at.item(index), As<T>()));
    return items;
}

struct ObjectDecoder {
    Json& object;
    const Where& at;

    template <class T>
    void operator()(std::string_view key, T& value)
    {
        const Where here = at.field(key);
        const auto found = object.find(key);
        if constexpr (isOptional<T>) {
            if (found == object.end() || found->is_null())
                value.reset();
            else
                value = decodeValue(*found, here, As<typename T::value_type>());
        } else {
            if (found == object.end())
                throw Json::out_of_range::create(403, here.message("the key is missing"), nullptr);
            value = decodeValue(*found, here, As<T>());
        }
    }
};

template <Record R>
R decodeValue(Json& json, const Where& at, As<R>)
{
    if (!json.is_object())
        wrongType(at, "an object", json);
    R record;
    ObjectDecoder decoder{json, at};
    fields(decoder, record);
    return record;
}

} // namespace

std::string ProjectFile::encode(const Project& project)
{
    Writer writer(static_cast<std::size_t>(Project::maxFileBytes));
    encodeValue(writer, project, Where());
    return writer.finish();
}

Project ProjectFile::decode(std::string text)
{
    Json document = Json::parse(text);
    std::string().swap(text);
    return decodeValue(document, Where(), As<Project>());
}

} // namespace laser
