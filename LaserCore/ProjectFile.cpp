/*
 * Turns a Project into compact JSON and back. Each record's fields() listing drives both
 * directions: ObjectEncoder walks it to write keys in ascending order through a size-capped
 * Writer, and RecordFrame walks it to find the slot for each key it reads. Decoding feeds the
 * library's SAX events to ProjectReader, which keeps a stack of frames for the objects and arrays
 * still open. It stores each scalar in the slot the top frame hands out, skips values under
 * undeclared keys, and checks required keys when an object closes. Every failure is thrown as a
 * library exception whose message names the path of the offending value.
 */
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
    // Null only at the root; path() climbs these pointers, so a Where must not outlive the one it
    // was made from.
    const Where* parent = nullptr;
    // Empty for a list item, whose place is then index; when set, it names a field and index is
    // unused.
    std::string_view key;
    std::size_t index = 0;

    // The name is held as a view: callers pass the keys from the fields() listings, which are
    // literals.
    Where field(std::string_view name) const { return {this, name, 0}; }
    Where item(std::size_t position) const { return {this, {}, position}; }

    // Worked example: root, then field "layers", item 2 and field "name" gives "layers[2].name";
    // the root itself gives the empty text, so no dot goes before the first key.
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
    // An empty path, the root's, is reported as "the document".
    std::string message(std::string_view problem) const
    {
        const std::string text = path();
        return (text.empty() ? std::string("the document") : text) + ": " + std::string(problem);
    }
};

// Error numbers follow the JSON library's own: 302 wrong type, 316 invalid UTF-8, 403 missing
// key, 406 number out of range.
[[noreturn]] void unknownText(const Where& at, std::string_view expected)
{
    throw Json::type_error::create(302, at.message("the text is not " + std::string(expected)), nullptr);
}

[[noreturn]] void outOfRange(const Where& at, std::string_view problem)
{
    throw Json::out_of_range::create(406, at.message(problem), nullptr);
}

// Optional fields are the ones that may be absent: the encoder omits them when empty and
// RecordFrame::finish does not require them.
template <class T>
constexpr bool isOptional = false;
template <class T>
constexpr bool isOptional<std::optional<T>> = true;

// Matches both R and const R, so one fields() overload serves the encoder's const record and the
// reader's mutable one.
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

// Accepts every field and does nothing; it exists only so that Record can test whether a fields()
// overload exists.
struct FieldProbe {
    template <class T>
    void operator()(std::string_view, T&) { }
};

// A type counts as a record exactly when fields() accepts it; encodeValue and acceptValue then
// treat it as a JSON object.
template <class T>
concept Record = requires(FieldProbe probe, T& record) { fields(probe, record); };

// Compact JSON text built in one string. Once the text would pass the cap it stops growing but
// the walk goes on, so that a value that cannot be written is still reported first.
class Writer {
public:
    // Reserved at the cap: pages never written cost no memory, and a large text is never
    // copied to a bigger buffer while it grows.
    explicit Writer(std::size_t maximum) : maximum_(maximum) { text_.reserve(maximum); }

    // Objects and arrays take a separating comma before their opening bracket, never before their
    // closing one.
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
        // Checked before anything is written, so NaN or infinity fails with the path of its field.
        if (!std::isfinite(value))
            outOfRange(at, "a number that is not finite cannot be written");
        separate();
        // "-0" would be read back as the integer 0.
        if (value == 0 && std::signbit(value))
            return put("-0.0");
        char buffer[32];
        // to_chars without a format gives the shortest text that reads back to the same double;
        // 2.0 becomes "2", which the reader accepts because the double reader also takes integer
        // events.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        put({buffer, end});
    }

    void integer(std::int64_t value)
    {
        separate();
        // 24 bytes hold the longest int64 text, the 20 characters of the minimum value.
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
        // Validated before the separator is written, so a failing text leaves nothing behind.
        if (!isValidUtf8(value))
            throw Json::type_error::create(316, at.message("the text is not valid UTF-8"), nullptr);
        separate();
        put("\"");
        escaped(value);
        put("\"");
    }

    // A piece of 49,152 bytes, a multiple of three, encodes to 65,536 characters without padding,
    // so the pieces join into the same text as one encoding of all the bytes.
    void pixels(std::span<const std::uint8_t> bytes)
    {
        // Encoded a piece at a time: no second copy of a large raster's text.
        constexpr std::size_t piece = 3 * 16 * 1024;
        separate();
        put("\"");
        // The whole encoded length is tested before any piece is encoded, so an oversized raster
        // costs no encoding work; put still guards the cap because escaped can lengthen the text.
        if (Base64::encodedLength(bytes.size()) > room())
            overflow();
        // Stops at the first overflow: every later piece would be discarded anyway.
        for (std::size_t offset = 0; offset < bytes.size() && !overflowed_; offset += piece)
            escaped(Base64::encode(bytes.subspan(offset, std::min(piece, bytes.size() - offset))));
        put("\"");
    }

    // The text is moved out, so finish is called once, after the whole walk; any value error has
    // already been thrown by then.
    std::string finish()
    {
        if (overflowed_)
            throw LaserError::limit();
        return std::move(text_);
    }

private:
    // Never wraps: put appends only while the piece fits, so text_ never grows past maximum_.
    std::size_t room() const { return maximum_ - text_.size(); }

    void overflow()
    {
        overflowed_ = true;
        // Swapping with an empty string releases the reserved buffer, which clear() would keep.
        std::string().swap(text_);
    }

    void put(std::string_view piece)
    {
        // Recorded even after overflow so the separators stay consistent; every caller passes a
        // non-empty piece, as back() requires.
        last_ = piece.back();
        if (overflowed_)
            return;
        if (piece.size() > room())
            return overflow();
        text_.append(piece);
    }

    void separate()
    {
        // A comma goes before every key or value unless nothing has been written yet, the last
        // character opens an object or array, or it ends a key; after "1" a key gets ",", after
        // "[" it does not.
        if (last_ != '\0' && last_ != '{' && last_ != '[' && last_ != ':')
            put(",");
    }

    // Standard escapes plus "\/" for every forward slash; other characters pass as they are.
    void escaped(std::string_view value)
    {
        static constexpr char hex[] = "0123456789abcdef";
        // Runs of plain characters are written as one piece; start marks the first character not
        // yet written.
        std::size_t start = 0;
        for (std::size_t index = 0; index < value.size(); ++index) {
            const auto c = static_cast<unsigned char>(value[index]);
            // Bytes from 0x80 up, already checked as UTF-8, and DEL pass through unchanged.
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
    // Set once; from then on nothing is stored and finish throws the limit error.
    bool overflowed_ = false;
    // '\0' means nothing has been written yet, so the first value gets no comma.
    char last_ = '\0';
};

void encodeValue(Writer& writer, double value, const Where& at) { writer.number(value, at); }
void encodeValue(Writer& writer, std::int64_t value, const Where&) { writer.integer(value); }
void encodeValue(Writer& writer, bool value, const Where&) { writer.boolean(value); }
void encodeValue(Writer& writer, const std::string& value, const Where& at) { writer.text(value, at); }
void encodeValue(Writer& writer, const Uuid& value, const Where& at) { writer.text(value.string(), at); }
void encodeValue(Writer& writer, Operation value, const Where& at) { writer.text(value.rawValue(), at); }
void encodeValue(Writer& writer, LaserModel value, const Where& at) { writer.text(value.rawValue(), at); }
// The anchor is written as its integer raw value and read back through the integer path.
void encodeValue(Writer& writer, JobAnchor value, const Where&) { writer.integer(value.rawValue()); }
// A non-template overload, so byte vectors become one base64 string instead of matching the
// generic array overload below.
void encodeValue(Writer& writer, const std::vector<std::uint8_t>& pixels, const Where&) { writer.pixels(pixels); }

// Each item gets its own Where, so an unwritable value inside a list is reported with its index.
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
        // An empty optional writes no key at all; the encoder never writes null, though the reader
        // accepts null for an optional.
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

// A tag that picks a scalarValue overload by target type, since overloads cannot differ by return
// type alone.
template <class T>
using As = std::type_identity<T>;

// One value as the parser reports it. Objects and arrays arrive as their opening only.
struct Event {
    // integer and unsignedInteger are kept apart because the parser reports some integers as
    // unsigned, and those above the int64 maximum fit only there.
    enum class Kind { null, boolean, integer, unsignedInteger, number, text, object, array };

    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0;
    std::string* text = nullptr; // the parser's buffer, valid only during the event

    const char* typeName() const
    {
        switch (kind) {
        case Kind::null: return "null";
        case Kind::boolean: return "boolean";
        case Kind::integer:
        case Kind::unsignedInteger:
        case Kind::number: return "number";
        case Kind::text: return "string";
        case Kind::object: return "object";
        case Kind::array: return "array";
        }
        // Reached only for a kind outside the enumeration.
        return "value";
    }
};

[[noreturn]] void wrongType(const Where& at, std::string_view expected, const Event& found)
{
    throw Json::type_error::create(302, at.message(std::string(expected) + " is expected, found " + found.typeName()),
        nullptr);
}

// Integer events are accepted as well, since the writer writes whole doubles without a fraction;
// integers beyond 2^53 may round.
double scalarValue(const Event& event, const Where& at, As<double>)
{
    switch (event.kind) {
    case Event::Kind::number: return event.number;
    case Event::Kind::integer: return static_cast<double>(event.integer);
    case Event::Kind::unsignedInteger: return static_cast<double>(event.unsignedInteger);
    default: wrongType(at, "a number", event);
    }
}

// Only integer text is accepted: 1.5 or 1.0 is not silently cut to 1.
std::int64_t scalarValue(const Event& event, const Where& at, As<std::int64_t>)
{
    switch (event.kind) {
    case Event::Kind::integer: return event.integer;
    case Event::Kind::unsignedInteger:
        // Example: 9223372036854775808, one above the int64 maximum, fails here instead of
        // wrapping to a negative value.
        if (event.unsignedInteger > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            outOfRange(at, "the integer does not fit in 64 bits");
        return static_cast<std::int64_t>(event.unsignedInteger);
    default: wrongType(at, "an integer", event);
    }
}

bool scalarValue(const Event& event, const Where& at, As<bool>)
{
    if (event.kind != Event::Kind::boolean)
        wrongType(at, "true or false", event);
    return event.boolean;
}

// Returns a reference into the parser's buffer: callers copy or convert it before the event ends.
const std::string& textOf(const Event& event, const Where& at)
{
    if (event.kind != Event::Kind::text)
        wrongType(at, "a string", event);
    return *event.text;
}

std::string scalarValue(const Event& event, const Where& at, As<std::string>)
{
    return textOf(event, at);
}

Uuid scalarValue(const Event& event, const Where& at, As<Uuid>)
{
    const auto uuid = Uuid::fromString(textOf(event, at));
    if (!uuid)
        unknownText(at, "a UUID");
    return *uuid;
}

Operation scalarValue(const Event& event, const Where& at, As<Operation>)
{
    const auto operation = Operation::fromRawValue(textOf(event, at));
    if (!operation)
        unknownText(at, "an operation");
    return *operation;
}

LaserModel scalarValue(const Event& event, const Where& at, As<LaserModel>)
{
    const auto model = LaserModel::fromRawValue(textOf(event, at));
    if (!model)
        unknownText(at, "a laser model");
    return *model;
}

JobAnchor scalarValue(const Event& event, const Where& at, As<JobAnchor>)
{
    // Read through the integer reader, so 1.0 or "1" is rejected before the range check.
    const auto anchor = JobAnchor::fromRawValue(scalarValue(event, at, As<std::int64_t>()));
    if (!anchor)
        outOfRange(at, "the anchor lies outside 0…8");
    return *anchor;
}

std::vector<std::uint8_t> scalarValue(const Event& event, const Where& at, As<std::vector<std::uint8_t>>)
{
    auto bytes = Base64::decode(textOf(event, at));
    // Text the decoder rejects is reported as not base64, with the field's path.
    if (!bytes)
        unknownText(at, "base64");
    return std::move(*bytes);
}

class Frame;

// Where the next value goes: a typed field or list item, or nowhere for a key no record
// declares.
struct Slot {
    // Null means the value has no destination and is skipped.
    void* target = nullptr;
    // Type-erased reader made by Slot::to: it stores a scalar and returns null, or returns a new
    // frame for an object or array.
    std::unique_ptr<Frame> (*accept)(void* target, const Event& event, const Where& at) = nullptr;
    Where where;

    explicit operator bool() const { return target != nullptr; }
    template <class T>
    static Slot to(T& target, const Where& at);
};

// An object or array being read: it hands out the slots of the values inside it.
class Frame {
public:
    explicit Frame(const Where& at) : where(at) { }
    virtual ~Frame() = default;

    virtual bool isArray() const = 0;
    // Default for frames that hand out no such slots; RecordFrame overrides field and ListFrame
    // overrides item.
    virtual Slot field(std::string_view) { return {}; }
    virtual Slot item() { return {}; }
    // At the closing bracket.
    virtual void finish() { }

    const Where where; // frames are held by pointer, so their children may point at it
};

template <class T>
constexpr bool isList = false;
// Byte vectors are excluded: they are a scalar read from base64 text, not a JSON array.
template <class T>
constexpr bool isList<std::vector<T>> = !std::same_as<T, std::uint8_t>;

template <class T>
std::unique_ptr<Frame> acceptValue(T& target, const Event& event, const Where& at);

template <class T>
Slot Slot::to(T& target, const Where& at)
{
    // The lambda captures nothing, so it converts to the plain function pointer accept holds; the
    // cast recovers T.
    return {&target, [](void* field, const Event& event, const Where& where) {
                return acceptValue(*static_cast<T*>(field), event, where);
            },
        at};
}

template <Record R>
class RecordFrame : public Frame {
public:
    RecordFrame(R& target, const Where& at) : Frame(at), target_(target) { }

    bool isArray() const override { return false; }

    // A linear pass over the listing for each key; an undeclared key returns an empty slot, which
    // the reader skips, and a repeated key matches again so its later value replaces the earlier
    // one.
    Slot field(std::string_view key) override
    {
        Slot slot;
        std::size_t index = 0;
        auto match = [&](std::string_view name, auto& field) {
            if (!slot && name == key) {
                // The Where keeps name, the listing's literal, not key, which views the parser's
                // buffer and changes with the next key.
                slot = Slot::to(field, where.field(name));
                // index counts fields in listing order and must stay below 64 for this shift;
                // ReliefOptions, the largest listing here, has 27.
                seen_ |= std::uint64_t(1) << index;
            }
            ++index;
        };
        fields(match, target_);
        return slot;
    }

    // Every required key must have come.
    void finish() override
    {
        std::size_t index = 0;
        auto check = [&](std::string_view name, auto& field) {
            // Optional fields may be absent and keep the default set by target = T(); any other
            // missing field throws 403 naming its path, e.g. "layers[0].name: the key is missing".
            if (!isOptional<std::remove_cvref_t<decltype(field)>> && !(seen_ >> index & 1))
                throw Json::out_of_range::create(403, where.field(name).message("the key is missing"), nullptr);
            ++index;
        };
        fields(check, target_);
    }

private:
    R& target_;
    std::uint64_t seen_ = 0; // one bit per field, in the order of fields()
};

template <class T>
class ListFrame : public Frame {
public:
    ListFrame(std::vector<T>& target, const Where& at) : Frame(at), target_(target) { }

    bool isArray() const override { return true; }

    // The list does not grow again before this item is complete, so the slot stays valid.
    Slot item() override
    {
        // Items are default-constructed in place and then filled through their own slot or frame.
        target_.emplace_back();
        // The third item, for instance, is reported as [2] after its list's path.
        return Slot::to(target_.back(), where.item(target_.size() - 1));
    }

private:
    std::vector<T>& target_;
};

template <class T>
std::unique_ptr<Frame> acceptValue(T& target, const Event& event, const Where& at)
{
    // An explicit null clears an optional field; for a required field it fails in the type checks
    // below.
    if constexpr (isOptional<T>) {
        using Value = typename T::value_type;
        if (event.kind == Event::Kind::null) {
            target.reset();
            return nullptr;
        }
        // Default-constructible values are built in place and read like a required field; others
        // are read whole as a scalar.
        if constexpr (std::is_default_constructible_v<Value>)
            return acceptValue(target.emplace(), event, at);
        else
            target = scalarValue(event, at, As<Value>());
        return nullptr;
    } else if constexpr (Record<T>) {
        if (event.kind != Event::Kind::object)
            wrongType(at, "an object", event);
        // Reset first, so a repeated key starts from defaults and no field of the earlier value
        // survives.
        target = T();
        return std::make_unique<RecordFrame<T>>(target, at);
    } else if constexpr (isList<T>) {
        if (event.kind != Event::Kind::array)
            wrongType(at, "an array", event);
        // Cleared for the same reason: a repeated key's array replaces the earlier items instead
        // of appending to them.
        target.clear();
        return std::make_unique<ListFrame<typename T::value_type>>(target, at);
    } else {
        target = scalarValue(event, at, As<T>());
        return nullptr;
    }
}

// Builds the project straight from the parser's events, without a document tree in between:
// a large file then needs little more memory than its own text and the records it holds.
class ProjectReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // Moves the project out; called once, after sax_parse has returned without throwing.
    Project result() { return std::move(project_); }

    // Each callback returns true so parsing goes on; errors are reported by throwing instead.
    bool null() { return value({Event::Kind::null}); }
    bool boolean(bool flag) { return value({.kind = Event::Kind::boolean, .boolean = flag}); }
    bool number_integer(number_integer_t number) { return value({.kind = Event::Kind::integer, .integer = number}); }
    bool number_unsigned(number_unsigned_t number)
    {
        return value({.kind = Event::Kind::unsignedInteger, .unsignedInteger = number});
    }
    bool number_float(number_float_t number, const string_t&)
    {
        return value({.kind = Event::Kind::number, .number = number});
    }
    bool string(string_t& text) { return value({.kind = Event::Kind::text, .text = &text}); }
    bool binary(binary_t&) { return true; } // JSON text holds no binary values
    // Announced sizes are ignored; lists grow one item at a time.
    bool start_object(std::size_t) { return value({Event::Kind::object}); }
    bool start_array(std::size_t) { return value({Event::Kind::array}); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(string_t& name)
    {
        // Keys inside a skipped value are ignored; otherwise the top frame is the object the key
        // belongs to, and its slot waits in pending_ for the value.
        if (skipDepth_ == 0)
            pending_ = frames_.back()->field(name);
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        // Rethrows the library's parse exception unchanged, so syntax errors and value errors
        // reach decode's caller the same way.
        throw error;
    }

private:
    bool value(const Event& event)
    {
        const bool opens = event.kind == Event::Kind::object || event.kind == Event::Kind::array;
        if (skipDepth_ > 0) {
            // Only openings count up; end() counts the closings down.
            skipDepth_ += opens ? 1 : 0;
            return true;
        }
        // The first value goes to the project itself; inside an array each value takes a new item;
        // inside an object it takes the slot the preceding key left, which is cleared so it serves
        // only once.
        const Slot slot = frames_.empty() ? Slot::to(project_, root_)
            : frames_.back()->isArray()   ? frames_.back()->item()
                                          : std::exchange(pending_, Slot());
        if (!slot) {
            // The value of a key no record declares, skipped with everything inside it.
            skipDepth_ = opens ? 1 : 0;
            return true;
        }
        // Scalars are stored at once; an object or array returns a frame that receives everything
        // inside it until its closing.
        if (auto frame = slot.accept(slot.target, event, slot.where))
            frames_.push_back(std::move(frame));
        return true;
    }

    bool end()
    {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        // Records check their required keys here, before the frame is dropped.
        frames_.back()->finish();
        frames_.pop_back();
        return true;
    }

    // Filled in place: the root slot and every frame refer into it.
    Project project_;
    // The empty root Where that all paths start from; as a member it stays put for the whole
    // parse, so frames can point at it.
    const Where root_;
    // Frames of the open objects and arrays, innermost last; each refers into project_ or into its
    // parent's target.
    std::vector<std::unique_ptr<Frame>> frames_;
    // The slot named by the last key, kept until its value arrives.
    Slot pending_;
    // Depth of open containers inside a skipped value; above zero every event is ignored.
    std::size_t skipDepth_ = 0;
};
} // namespace

std::string ProjectFile::encode(const Project& project)
{
    // Values the writer cannot express throw during the walk; a text longer than maxFileBytes
    // throws the limit error only from finish().
    Writer writer(static_cast<std::size_t>(Project::maxFileBytes));
    encodeValue(writer, project, Where());
    return writer.finish();
}

Project ProjectFile::decode(std::string_view text)
{
    ProjectReader reader;
    // Any parse or value error propagates out of sax_parse as an exception, so result() is reached
    // only for a complete document.
    Json::sax_parse(text, &reader);
    return reader.result();
}

} // namespace laser
