#include "LaserCore/Base/Base64.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"
#include "LaserCore/Model/ProjectFile.hpp"
#include "LaserCore/Model/ProjectFileFields.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <locale.h>

namespace laser {

namespace {

using namespace projectFile;

template <class T>
using As = std::type_identity<T>;

// One value as the parser reports it. Objects and arrays arrive as their opening only.
struct Event {
    enum class Kind { null, boolean, integer, unsignedInteger, number, text, object, array };

    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0;
    const std::string* text = nullptr; // the parser's buffer, valid only during the event

    // What the document holds, as the user is told.
    std::string_view shownKind() const
    {
        switch (kind) {
        case Kind::null: return "null";
        case Kind::boolean: return "true или false";
        case Kind::integer:
        case Kind::unsignedInteger: return "целое число";
        case Kind::number: return "дробное число";
        case Kind::text: return "строка";
        case Kind::object: return "объект";
        case Kind::array: return "массив";
        }
        return "значение";
    }
};

[[noreturn]] void wrongType(const Where& at, std::string_view expected, const Event& found)
{
    fault(at, "ожидается " + std::string(expected) + ", а в файле " + std::string(found.shownKind()));
}

double scalarValue(const Event& event, const Where& at, As<double>)
{
    switch (event.kind) {
    case Event::Kind::number: return event.number;
    case Event::Kind::integer: return static_cast<double>(event.integer);
    case Event::Kind::unsignedInteger: return static_cast<double>(event.unsignedInteger);
    default: wrongType(at, "число", event);
    }
}

// Only integer text is accepted: 1.5 or 1.0 is not silently cut to 1.
std::int64_t scalarValue(const Event& event, const Where& at, As<std::int64_t>)
{
    switch (event.kind) {
    case Event::Kind::integer: return event.integer;
    case Event::Kind::unsignedInteger:
        if (event.unsignedInteger > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fault(at, "целое число не умещается в 64 бита");
        return static_cast<std::int64_t>(event.unsignedInteger);
    default: wrongType(at, "целое число", event);
    }
}

bool scalarValue(const Event& event, const Where& at, As<bool>)
{
    if (event.kind != Event::Kind::boolean)
        wrongType(at, "true или false", event);
    return event.boolean;
}

const std::string& textOf(const Event& event, const Where& at)
{
    if (event.kind != Event::Kind::text)
        wrongType(at, "строка", event);
    return *event.text;
}

// Free text: the one kind of value the window shows, so a longer one refuses the whole file.
std::string scalarValue(const Event& event, const Where& at, As<std::string>)
{
    const std::string& text = textOf(event, at);
    if (!Project::textFits(text))
        fault(at, "строка длиннее " + std::to_string(Project::maxTextLength) + " символов");
    return text;
}

Uuid scalarValue(const Event& event, const Where& at, As<Uuid>)
{
    const auto uuid = Uuid::fromString(textOf(event, at));
    if (!uuid)
        fault(at, "строка не является UUID");
    return *uuid;
}

// Operation and LaserModel: stored as their raw text, matched exactly.
template <class Enumeration>
    requires requires(std::string_view raw) { Enumeration::fromRawValue(raw); }
Enumeration scalarValue(const Event& event, const Where& at, As<Enumeration>)
{
    const auto value = Enumeration::fromRawValue(textOf(event, at));
    if (!value)
        fault(at, "неизвестное значение");
    return *value;
}

JobAnchor scalarValue(const Event& event, const Where& at, As<JobAnchor>)
{
    const auto anchor = JobAnchor::fromRawValue(scalarValue(event, at, As<std::int64_t>()));
    if (!anchor)
        fault(at, "значение вне 0…8");
    return *anchor;
}

PixelBuffer scalarValue(const Event& event, const Where& at, As<PixelBuffer>)
{
    auto bytes = Base64::decode(textOf(event, at));
    if (!bytes)
        fault(at, "строка не является текстом base64");
    return PixelBuffer(std::move(*bytes));
}

// A value under a key no record declares is skipped before the parser sees it: the parser would
// otherwise copy every character of it (twice, for its own error texts) only for the reader to
// drop it. Skipping checks the value as strictly as the parser does; at the first doubt it leaves
// the value to the parser, which then finds the fault and tells it as always.
namespace skipping {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Past the string that opens at `at` (its quote), or nullptr.
const char* string(const char* at, const char* end)
{
    const char* const first = ++at;
    while (at < end && *at != '"') {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20)
            return nullptr;
        if (c != '\\') {
            ++at;
            continue;
        }
        if (end - at < 2)
            return nullptr;
        const char escaped = at[1];
        if (escaped == 'u') {
            // Surrogates must pair up; such text is left to the parser.
            if (end - at < 6 || !std::all_of(at + 2, at + 6, [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); })
                || ((at[2] == 'd' || at[2] == 'D') && std::strchr("89abcdefABCDEF", at[3])))
                return nullptr;
            at += 6;
        } else if (std::strchr("\"\\/bfnrt", escaped) && escaped != '\0') {
            at += 2;
        } else {
            return nullptr;
        }
    }
    if (at == end || !isValidUtf8(std::string_view(first, static_cast<std::size_t>(at - first))))
        return nullptr;
    return at + 1;
}

// Past the number that starts at `at`, or nullptr. One the parser could not hold as a double is
// left to it.
const char* number(const char* at, const char* end)
{
    const char* const first = at;
    const auto digits = [&] {
        const char* start = at;
        while (at < end && isDigit(*at))
            ++at;
        return at > start;
    };
    if (at < end && *at == '-')
        ++at;
    if (at < end && *at == '0')
        ++at;
    else if (!digits())
        return nullptr;
    bool plain = true;
    if (at < end && *at == '.') {
        ++at;
        plain = false;
        if (!digits())
            return nullptr;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        plain = false;
        if (at < end && (*at == '+' || *at == '-'))
            ++at;
        if (!digits())
            return nullptr;
    }
    constexpr std::ptrdiff_t safeDigits = 18; // an integer of 18 digits is held whatever its sign
    if (!plain || at - first > safeDigits) {
        double value = 0;
        const std::from_chars_result read = std::from_chars(first, at, value);
        if (read.ec != std::errc() || read.ptr != at || !std::isfinite(value))
            return nullptr;
    }
    return at;
}

// Past the JSON value that starts at `at`, or nullptr. Arrays and objects may nest to any depth.
const char* value(const char* at, const char* end)
{
    std::vector<char> open; // the closing bracket of each array or object around `at`
    const auto skipSpace = [&] {
        while (at < end && isSpace(*at))
            ++at;
    };
    // Past an object member's key and the colon after it; false if they are not there.
    const auto key = [&] {
        if (at == end || *at != '"' || !(at = string(at, end)))
            return false;
        skipSpace();
        return at < end && *at++ == ':';
    };
    for (;;) {
        // A value.
        skipSpace();
        if (at == end)
            return nullptr;
        if (*at == '[' || *at == '{') {
            const bool object = *at == '{';
            open.push_back(object ? '}' : ']');
            ++at;
            skipSpace();
            if (at < end && *at == open.back()) {
                ++at;
                open.pop_back();
            } else {
                if (object && !key())
                    return nullptr;
                continue;
            }
        } else if (*at == '"') {
            at = string(at, end);
        } else if (*at == '-' || isDigit(*at)) {
            at = number(at, end);
        } else {
            const std::string_view rest(at, static_cast<std::size_t>(end - at));
            const std::size_t length = rest.starts_with("true") || rest.starts_with("null") ? 4 : rest.starts_with("false") ? 5 : 0;
            at = length != 0 ? at + length : nullptr;
        }
        if (!at)
            return nullptr;
        // The value is complete: close what it ends, then the next item, if any.
        for (;;) {
            if (open.empty())
                return at;
            skipSpace();
            if (at == end)
                return nullptr;
            if (*at == open.back()) {
                ++at;
                open.pop_back();
                continue;
            }
            if (*at++ != ',')
                return nullptr;
            if (open.back() == '}') {
                skipSpace();
                if (!key())
                    return nullptr;
            }
            break;
        }
    }
}

class Input;

// What the parser reads: the document, except that the value of a key the reader skips is given
// as "null". The parser's iterator reads the text in pieces, [at, end): the document up to the
// colon after such a key, the stand-in, then the document again from the value's end. A piece
// is read as plain text is, and only its end costs more.
class Cursor {
public:
    explicit Cursor(std::string_view text) : documentEnd_(text.data() + text.size()) { }

    // Called right after the parser has read a key, with the key's closing quote the last
    // character it took: the value after the colon is skipped. A value the skipper doubts is left
    // to the parser.
    void skipValue();

    // Bytes of text the parser was never given, less the stand-ins it was given instead (which
    // may be longer than a short value): what turns the parser's count into a place in the text.
    std::ptrdiff_t dropped() const { return dropped_; }

private:
    friend class Input;
    static constexpr std::string_view standIn = "null";

    Input* reading_ = nullptr; // the parser's own iterator, the last made from the first
    const char* documentEnd_;
    const char* resume_ = nullptr; // where the document goes on after the stand-in
    std::ptrdiff_t dropped_ = 0;
};

// The parser's input iterator. The parser keeps its own copy of the first one and moves it on,
// so the copy registers itself with the cursor, through which the reader cuts its piece short.
class Input {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    // The first iterator reads the whole text; the end has no cursor.
    Input(std::string_view text, Cursor* cursor)
        : at_(cursor ? text.data() : text.data() + text.size())
        , end_(text.data() + text.size())
        , cursor_(cursor)
    {
        enrol();
    }
    Input(const Input& other) : at_(other.at_), end_(other.end_), cursor_(other.cursor_) { enrol(); }
    Input& operator=(const Input& other)
    {
        at_ = other.at_;
        end_ = other.end_;
        cursor_ = other.cursor_;
        enrol();
        return *this;
    }

    char operator*() const { return *at_; }
    Input& operator++()
    {
        ++at_;
        return *this;
    }
    // The parser only ever asks whether its place has reached the end, so any two iterators are
    // equal there; the end of a piece moves the place on to the next.
    bool operator==(const Input&) const { return at_ == end_ && !nextPiece(); }

private:
    friend class Cursor;

    void enrol()
    {
        if (cursor_)
            cursor_->reading_ = this;
    }

    // False at the document's end.
    [[gnu::noinline]] bool nextPiece() const
    {
        if (!cursor_ || end_ == cursor_->documentEnd_)
            return false;
        if (end_ != Cursor::standIn.data() + Cursor::standIn.size()) {
            at_ = Cursor::standIn.data();
            end_ = Cursor::standIn.data() + Cursor::standIn.size();
        } else {
            at_ = cursor_->resume_;
            end_ = cursor_->documentEnd_;
        }
        return true;
    }

    // Changed only where a piece ends, behind the comparison the parser makes.
    mutable const char* at_;
    mutable const char* end_;
    Cursor* cursor_;
};

void Cursor::skipValue()
{
    if (!reading_ || reading_->end_ != documentEnd_)
        return;
    const char* colon = reading_->at_;
    while (colon < documentEnd_ && isSpace(*colon))
        ++colon;
    if (colon == documentEnd_ || *colon != ':')
        return;
    const char* valueEnd = value(colon + 1, documentEnd_);
    if (!valueEnd)
        return;
    dropped_ += (valueEnd - (colon + 1)) - static_cast<std::ptrdiff_t>(standIn.size());
    reading_->end_ = colon + 1;
    resume_ = valueEnd;
}

} // namespace skipping

class Frame;

// Where the next value goes: a typed field or list item, or nowhere for a key no record
// declares.
struct Slot {
    void* target = nullptr;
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
    virtual Slot field(std::string_view) { return {}; }
    virtual Slot item() { return {}; }
    // At the closing bracket.
    virtual void finish() { }

    const Where where; // frames are held by pointer, so their children may point at it
};

template <class T>
constexpr bool isList = false;
template <class T>
constexpr bool isList<std::vector<T>> = true;

template <class T>
std::unique_ptr<Frame> acceptValue(T& target, const Event& event, const Where& at);

template <class T>
Slot Slot::to(T& target, const Where& at)
{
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

    Slot field(std::string_view key) override
    {
        Slot slot;
        std::size_t index = 0;
        auto match = [&](std::string_view name, auto& field) {
            if (!slot && name == key) {
                slot = Slot::to(field, where.field(name));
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
            if (!isOptional<std::remove_cvref_t<decltype(field)>> && !(seen_ >> index & 1))
                fault(where.field(name), "нет обязательного поля");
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
        target_.emplace_back();
        return Slot::to(target_.back(), where.item(target_.size() - 1));
    }

private:
    std::vector<T>& target_;
};

template <class T>
std::unique_ptr<Frame> acceptValue(T& target, const Event& event, const Where& at)
{
    if constexpr (isOptional<T>) {
        using Value = typename T::value_type;
        if (event.kind == Event::Kind::null) {
            target.reset();
            return nullptr;
        }
        if constexpr (std::is_default_constructible_v<Value>)
            return acceptValue(target.emplace(), event, at);
        else
            target = scalarValue(event, at, As<Value>());
        return nullptr;
    } else if constexpr (Record<T>) {
        if (event.kind != Event::Kind::object)
            wrongType(at, "объект", event);
        target = T();
        return std::make_unique<RecordFrame<T>>(target, at);
    } else if constexpr (isList<T>) {
        if (event.kind != Event::Kind::array)
            wrongType(at, "массив", event);
        target.clear();
        return std::make_unique<ListFrame<typename T::value_type>>(target, at);
    } else {
        target = scalarValue(event, at, As<T>());
        return nullptr;
    }
}

// Builds the project straight from the parser's events, without a document tree in between:
// a large file then needs little more memory than its own text and the records it holds.
// The member names are those the library's event interface asks for.
class ProjectReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit ProjectReader(std::string_view text) : text_(text), cursor_(text) { }

    Project result() { return std::move(project_); }
    // The parser's input, which skips the values of keys no record declares.
    skipping::Input inputBegin() { return {text_, &cursor_}; }
    skipping::Input inputEnd() { return {text_, nullptr}; }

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
    bool start_object(std::size_t) { return value({Event::Kind::object}); }
    bool start_array(std::size_t) { return value({Event::Kind::array}); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(string_t& name)
    {
        if (skipDepth_ == 0) {
            pending_ = frames_.back()->field(name);
            if (!pending_)
                cursor_.skipValue();
        }
        return true;
    }

    // The parser's own faults, told in Russian with the place: position is the count of bytes
    // read, the failing one included (one past the end when the text ran out).
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& lastToken, const Exception&)
    {
        // Everything skipped lies before the fault.
        position = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(position) + cursor_.dropped());
        if (text_.find_first_not_of(" \t\r\n") == std::string_view::npos)
            fault("", "файл пуст");
        std::string_view problem = "нарушен синтаксис JSON";
        if (position > text_.size())
            problem = "файл обрывается";
        else if constexpr (std::is_same_v<Exception, Json::out_of_range>)
            problem = "число вне допустимого диапазона";
        else if (!isValidUtf8(lastToken))
            problem = "текст не в кодировке UTF-8";
        fault(placeOf(position - 1), problem);
    }

private:
    bool value(const Event& event)
    {
        const bool opens = event.kind == Event::Kind::object || event.kind == Event::Kind::array;
        if (skipDepth_ > 0) {
            skipDepth_ += opens ? 1 : 0;
            return true;
        }
        const Slot slot = frames_.empty() ? Slot::to(project_, root_)
            : frames_.back()->isArray()   ? frames_.back()->item()
                                          : std::exchange(pending_, Slot());
        if (!slot) {
            // The value of a key no record declares, skipped with everything inside it.
            skipDepth_ = opens ? 1 : 0;
            return true;
        }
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
        frames_.back()->finish();
        frames_.pop_back();
        return true;
    }

    // "строка 2, столбец 7" of a byte offset, the column counted in characters.
    std::string placeOf(std::size_t offset) const
    {
        offset = std::min(offset, text_.size());
        const std::string_view before = text_.substr(0, offset);
        const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
        const auto line = std::count(before.begin(), before.end(), '\n') + 1;
        const std::size_t column = codePoints(before.substr(lineStart)).size() + 1;
        return "строка " + std::to_string(line) + ", столбец " + std::to_string(column);
    }

    std::string_view text_;
    Project project_;
    const Where root_{};
    std::vector<std::unique_ptr<Frame>> frames_;
    Slot pending_;
    std::size_t skipDepth_ = 0;
    skipping::Cursor cursor_;
};

// The parser converts numbers with the C library, which follows the locale the application takes
// from the user: a decimal comma it copes with, but a decimal sign of several bytes (U+066B)
// silently cuts every fraction. The parse runs in the "C" locale, on the calling thread only.
class ClassicLocale {
public:
    ClassicLocale() : classic_(::newlocale(LC_ALL_MASK, "C", nullptr))
    {
        if (!classic_)
            throw std::system_error(errno, std::generic_category(), "newlocale");
        previous_ = ::uselocale(classic_);
    }
    ~ClassicLocale()
    {
        ::uselocale(previous_);
        ::freelocale(classic_);
    }
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

private:
    locale_t classic_;
    locale_t previous_ = nullptr;
};

} // namespace

Project ProjectFile::decode(std::string_view text)
{
    const ClassicLocale numbers;
    ProjectReader reader(text);
    Json::sax_parse(reader.inputBegin(), reader.inputEnd(), &reader);
    return reader.result();
}

} // namespace laser
