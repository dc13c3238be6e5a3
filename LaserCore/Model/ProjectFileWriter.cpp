#include "LaserCore/Base/Base64.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/ProjectFile.hpp"
#include "LaserCore/Model/ProjectFileFields.hpp"
#include "LaserCore/Base/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace laser {

namespace {

using namespace projectFile;

// Compact JSON text built in one string. Once the text would pass the cap it stops growing but
// the walk goes on, so that a value that cannot be written is still reported first.
class Writer {
public:
    // expected: the length to reserve, so that the text is rarely copied to a bigger buffer.
    Writer(std::size_t maximum, std::size_t expected) : maximum_(maximum) { text_.reserve(std::min(expected, maximum)); }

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
            fault(at, "бесконечность или NaN нельзя записать в файл");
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
            fault(at, "текст не в кодировке UTF-8");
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

// The length of a project's text, never below it except for the escapes of text and of the "/"
// in pixel data. Numbers count at their longest, so a text full of short numbers comes out
// shorter than estimated.
struct LengthEstimate {
    static constexpr std::size_t longestNumber = 24; // "-2.2250738585072014e-308"
    static constexpr std::size_t separators = 4; // quotes of a key, its colon and a comma
    std::size_t length = 0;

    template <class T>
    void operator()(std::string_view key, const T& value)
    {
        if constexpr (isOptional<T>) {
            if (!value)
                return;
        }
        length += key.size() + separators;
        add(value);
    }

    void add(double) { length += longestNumber; }
    void add(std::int64_t) { length += longestNumber; }
    void add(bool) { length += 5; }
    void add(const std::string& value) { length += value.size() + 2; }
    void add(const Uuid&) { length += 38; }
    void add(Operation value) { length += value.rawValue().size() + 2; }
    void add(LaserModel value) { length += value.rawValue().size() + 2; }
    void add(JobAnchor) { length += 1; }
    // A "/" is one base64 character in 64 and is written as two.
    void add(const PixelBuffer& pixels)
    {
        const std::size_t encoded = Base64::encodedLength(pixels.size());
        length += encoded + encoded / 64 + 2;
    }
    template <class T>
    void add(const std::optional<T>& value)
    {
        if (value)
            add(*value);
    }
    template <class T>
    void add(const std::vector<T>& items)
    {
        length += 2 + items.size();
        for (const T& item : items)
            add(item);
    }
    template <Record R>
    void add(const R& record)
    {
        length += 2;
        fields(*this, record);
    }
};

void encodeValue(Writer& writer, double value, const Where& at) { writer.number(value, at); }
void encodeValue(Writer& writer, std::int64_t value, const Where&) { writer.integer(value); }
void encodeValue(Writer& writer, bool value, const Where&) { writer.boolean(value); }
void encodeValue(Writer& writer, const std::string& value, const Where& at) { writer.text(value, at); }
void encodeValue(Writer& writer, const Uuid& value, const Where& at) { writer.text(value.string(), at); }
void encodeValue(Writer& writer, Operation value, const Where& at) { writer.text(value.rawValue(), at); }
void encodeValue(Writer& writer, LaserModel value, const Where& at) { writer.text(value.rawValue(), at); }
void encodeValue(Writer& writer, JobAnchor value, const Where&) { writer.integer(value.rawValue()); }
void encodeValue(Writer& writer, const PixelBuffer& pixels, const Where&) { writer.pixels(pixels.view()); }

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

} // namespace

std::string ProjectFile::encode(const Project& project)
{
    LengthEstimate estimate;
    estimate.add(project);
    Writer writer(static_cast<std::size_t>(Project::maxFileBytes), estimate.length);
    encodeValue(writer, project, Where());
    return writer.finish();
}

} // namespace laser
