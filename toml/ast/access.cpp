/*
 * Reads values out of a parsed TOML tree by key, index or path, and builds the errors of reads
 * that fail. A view pairs a value pointer, null when nothing is there, with the path text that led
 * to it; each lookup steps a copy, so a chain runs on past a missing value. The first value that
 * cannot be stepped into is kept as the blocker, which the mismatch error names. At parses its
 * whole path first and then takes the same steps. The stream operators for dates and times share
 * one formatter.
 */
#include "toml/ast/access.hpp"

#include <charconv>
#include <sstream>
#include <utility>

#include "toml/ast/path.hpp"
#include "toml/ast/tessel.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

// --- Dates and times ---

namespace {

// The text is built in full and streamed as one string, so a field width set on the stream applies
// to the whole of it.
std::ostream& writeDateTime(std::ostream& os, ValueType type, const DateTime& dt) {
    std::string out;
    detail::appendDateTime(out, type, dt);
    return os << out;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const LocalDate& d) {
    return writeDateTime(os, ValueType::Date, DateTime{d.Year, d.Month, d.Day});
}

std::ostream& operator<<(std::ostream& os, const LocalTime& t) {
    // The type says what is meant; 0, 1, 1 merely fill the date fields that a time does not have.
    return writeDateTime(os, ValueType::Time,
                         DateTime{0, 1, 1, t.Hour, t.Minute, t.Second, t.Nanosecond});
}

std::ostream& operator<<(std::ostream& os, const LocalDateTime& dt) {
    const LocalDate& d = dt.Date;
    const LocalTime& t = dt.Time;
    return writeDateTime(
        os, ValueType::DateTimeLocal,
        DateTime{d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second, t.Nanosecond});
}

std::ostream& operator<<(std::ostream& os, const OffsetDateTime& dt) {
    const LocalDate& d = dt.Date;
    const LocalTime& t = dt.Time;
    return writeDateTime(
        os, ValueType::DateTime,
        DateTime{d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second, t.Nanosecond, dt.Offset});
}

// --- Errors of checked reads ---

namespace {

std::string describe(const std::string& path, Position where, const std::string& expected,
                     const std::string& found) {
    std::string out = path.empty() ? "(root)" : path;
    if (where.Line != 0) {
        out += lexloom::Sprintf(" (line %d, column %d)", where.Line, where.Column);
    }
    out += ": expected ";
    out += expected;
    out += ", found ";
    out += found;
    return out;
}

}  // namespace

// The base class is initialized before the members, so describe still reads the strings whole; the
// moves come after it.
AccessError::AccessError(std::string path, Position where, std::string expected, std::string found)
    : std::runtime_error(describe(path, where, expected, found)),
      Path(std::move(path)),
      Where(where),
      Expected(std::move(expected)),
      Found(std::move(found)) {}

namespace detail {

// This reader and those below give a value only when v exists and has exactly the type asked for.
// Nothing is converted: floatOf is empty for an integer.
std::optional<int64_t> integerOf(const Value* v) {
    if (v == nullptr || v->Type() != ValueType::Integer) return std::nullopt;
    return v->IntegerData();
}

std::optional<double> floatOf(const Value* v) {
    if (v == nullptr || v->Type() != ValueType::Float) return std::nullopt;
    return v->FloatData();
}

std::optional<bool> boolOf(const Value* v) {
    if (v == nullptr || v->Type() != ValueType::Bool) return std::nullopt;
    return v->BoolData();
}

std::optional<std::string_view> stringOf(const Value* v) {
    if (v == nullptr || v->Type() != ValueType::String) return std::nullopt;
    return v->StringData();
}

// The caller names the date or time type it wants, so a local date is not handed out as a
// date-time.
std::optional<DateTime> dateTimeOf(const Value* v, ValueType type) {
    if (v == nullptr || v->Type() != type) return std::nullopt;
    return v->DateTimeData();
}

// Throws in every case, so callers may go on as if the type had matched. With a = "x" and the path
// a.b, the found part starts "nothing: a is" and goes on with the type and position of a.
void throwMismatch(const View& view, std::string_view expected) {
    const std::optional<ValueType> found = view.Type();
    std::string what = found ? std::string(TypeName(*found)) : "nothing";
    if (const View blocker = view.Blocker()) {
        // Name what the lookup ran into, so that a key under a string does not read as absent.
        what += lexloom::Sprintf(": %s is %s", blocker.Path().empty() ? "(root)" : blocker.Path(),
                                 TypeName(*blocker.Type()));
        const Position at = blocker.Where();
        if (at.Line != 0) what += lexloom::Sprintf(" (line %d, column %d)", at.Line, at.Column);
    }
    throw AccessError(view.Path(), view.Where(), std::string(expected), std::move(what));
}

// Meant for a value that has the right type but does not fit the target, so Raw() must not be null
// and must hold a float. The stream's default of six digits shows the largest float as
// 3.40282e+38.
void throwFloatRange(const View& view, long double low, long double high) {
    std::ostringstream expected;
    expected << "float from " << low << " to " << high;
    std::ostringstream found;
    found << "float " << view.Raw()->FloatData();
    throw AccessError(view.Path(), view.Where(), expected.str(), found.str());
}

// low is signed and high unsigned, so that the limits of both int64_t and uint64_t can be passed.
// The value must be an integer.
void throwOutOfRange(const View& view, int64_t low, uint64_t high) {
    throw AccessError(view.Path(), view.Where(),
                      lexloom::Sprintf("integer from %d to %d", low, high),
                      lexloom::Sprintf("integer %d", view.Raw()->IntegerData()));
}

}  // namespace detail

// --- Views ---

namespace {

// Appends key as a TOML basic string: the escapes TOML has, \u00XX for other control bytes.
void appendQuotedKey(std::string& out, std::string_view key) {
    constexpr char hex[] = "0123456789ABCDEF";
    out += '"';
    for (const char ch : key) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // bytes below.
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    out += "\\u00";
                    out += hex[b >> 4];
                    out += hex[b & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Quoting keeps a dot or bracket inside a key apart from the path's own: the single key a.b is
// written "a.b" with its quotes, which ReadPath reads back as one key.
void appendPathKey(std::string& out, std::string_view key) {
    if (detail::isBareKey(key)) {
        out += key;
    } else {
        appendQuotedKey(out, key);
    }
}

}  // namespace

std::string FormatPathKey(std::string_view key) {
    std::string out;
    appendPathKey(out, key);
    return out;
}

std::optional<ValueType> View::Type() const {
    if (value_ == nullptr) return std::nullopt;
    // How a table came to be is the decoder's business, not the reader's.
    if (value_->Type() == ValueType::ImplicitTable) return ValueType::Table;
    return value_->Type();
}

// Returns the view itself so that calls can be chained; the return is reached only with a table.
const View& View::GetTable() const {
    if (value_ == nullptr || !value_->IsTable()) detail::throwMismatch(*this, "table");
    return *this;
}

const View& View::GetArray() const {
    if (value_ == nullptr || !value_->IsArray()) detail::throwMismatch(*this, "array");
    return *this;
}

// Only a missing value has a blocker. Its path is the front part of this one: for a.b.c where a is
// a string, blockerPath_ is 1 and the view returned is that of a.
View View::Blocker() const {
    if (value_ != nullptr || blocker_ == nullptr) return View();
    return View(blocker_, path_.substr(0, blockerPath_));
}

// The path grows even when nothing is there, so that an error shows the whole lookup. Once value_
// is null later steps change only the path, which keeps the first blocker. A key absent from a
// table sets no blocker.
void View::stepKey(std::string_view key) {
    const size_t before = path_.size();
    if (!path_.empty()) path_ += '.';
    appendPathKey(path_, key);
    if (value_ == nullptr) return;
    if (!value_->IsTable()) {
        blocker_ = value_;
        blockerPath_ = before;
        value_ = nullptr;
        return;
    }
    value_ = value_->TableData()->Get(key);
}

// Works as stepKey does, but for arrays, and adds no dot: replicas, then 1, gives replicas[1].
void View::stepIndex(size_t index) {
    const size_t before = path_.size();
    path_ += '[';
    path_ += std::to_string(index);
    path_ += ']';
    if (value_ == nullptr) return;
    if (!value_->IsArray()) {
        blocker_ = value_;
        blockerPath_ = before;
        value_ = nullptr;
        return;
    }
    const Array& array = *value_->ArrayData();
    // An index past the end reads as a missing value, without a blocker.
    value_ = index < array.Size() ? array[index] : nullptr;
}

View View::operator[](std::string_view key) const {
    View next = *this;
    next.stepKey(key);
    return next;
}

View View::operator[](size_t index) const {
    View next = *this;
    next.stepIndex(index);
    return next;
}

// A missing value and a scalar both have size 0; neither is an error.
size_t View::Size() const {
    if (value_ == nullptr) return 0;
    if (value_->IsArray()) return value_->ArrayData()->Size();
    if (value_->IsTable()) return value_->TableData()->Size();
    return 0;
}

// The view must hold an array or a table, since value_ is used unchecked. Children are made with
// operator[], which gives each its own path for messages; those of an array have an empty key.
ViewEntry ViewIterator::operator*() const {
    const Value* v = of->value_;
    if (v->IsArray()) return ViewEntry{{}, (*of)[index]};
    const TableEntry e = v->TableData()->EntryAt(index);
    return ViewEntry{e.Key, (*of)[e.Key]};
}

// --- Paths ---

namespace detail {

namespace {

// Reads one step of a path at a time; any text that breaks the rules of TOML keys ends it.
class PathReader {
public:
    // Keeps a view of p, so the text must outlive the reader.
    explicit PathReader(std::string_view p) : s(p) {}

    // Blanks are skipped before each step, so "a . b" reads as a.b and trailing blanks count as
    // the end.
    bool AtEnd() {
        skipBlanks();
        return i == s.size();
    }
    bool Take(char ch) {
        skipBlanks();
        if (i < s.size() && s[i] == ch) {
            ++i;
            return true;
        }
        return false;
    }
    // Unlike Take, leaves ch to be read by the next step.
    bool Peek(char ch) {
        skipBlanks();
        return i < s.size() && s[i] == ch;
    }
    // A bare, basic or literal key.
    std::optional<std::string> Key() {
        skipBlanks();
        if (i == s.size()) return std::nullopt;
        if (s[i] == '"') return basic();
        if (s[i] == '\'') return literal();
        const size_t start = i;
        while (i < s.size() && isBare(s[i])) ++i;
        // An empty bare key, as in a..b, is refused; an empty key has to be quoted.
        if (i == start) return std::nullopt;
        return std::string(s.substr(start, i - start));
    }
    // The digits of an index and its closing bracket; the opening one is taken.
    std::optional<size_t> Index() {
        skipBlanks();
        size_t n = 0;
        const char* first = s.data() + i;
        const char* last = s.data() + s.size();
        // For an unsigned type from_chars takes no sign and reports overflow, so [-1] and a number
        // too large for size_t are refused, while [01] reads as 1.
        const auto [end, ec] = std::from_chars(first, last, n);
        if (ec != std::errc() || end == first) return std::nullopt;
        i += static_cast<size_t>(end - first);
        if (!Take(']')) return std::nullopt;
        return n;
    }

private:
    std::string_view s;
    // Offset of the next unread byte, at most s.size().
    size_t i = 0;

    static bool isBare(char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_' || ch == '-';
    }
    static bool isControl(unsigned char ch) { return (ch < 0x20 && ch != '\t') || ch == 0x7F; }

    void skipBlanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }

    // A literal key has no escapes: a backslash stands for itself.
    std::optional<std::string> literal() {
        const size_t start = ++i;
        while (i < s.size() && s[i] != '\'') {
            if (isControl(static_cast<unsigned char>(s[i]))) return std::nullopt;
            ++i;
        }
        if (i == s.size()) return std::nullopt;
        // The old i is the place of the closing quote, so the length leaves the quote out, and the
        // increment steps over it.
        return std::string(s.substr(start, i++ - start));
    }

    // Returns the key with its escapes resolved, or nothing on an unknown escape, a raw control
    // character or a missing closing quote.
    std::optional<std::string> basic() {
        std::string out;
        ++i;
        while (i < s.size() && s[i] != '"') {
            const char ch = s[i++];
            if (isControl(static_cast<unsigned char>(ch))) return std::nullopt;
            if (ch != '\\') {
                out += ch;
                continue;
            }
            if (i == s.size()) return std::nullopt;
            const char e = s[i++];
            switch (e) {
                case 'b':
                    out += '\b';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case 'u':
                case 'U': {
                    const size_t digits = e == 'u' ? 4 : 8;
                    // Checked first, because the end pointer formed below would otherwise lie
                    // beyond the text.
                    if (s.size() - i < digits) return std::nullopt;
                    uint32_t r = 0;
                    const auto [end, ec] =
                        std::from_chars(s.data() + i, s.data() + i + digits, r, 16);
                    if (ec != std::errc() || end != s.data() + i + digits) return std::nullopt;
                    if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return std::nullopt;
                    i += digits;
                    out += lexloom::EncodeRune(static_cast<lexloom::rune>(r));
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        // The loop also ends when the text runs out, and then the key was never closed.
        if (i == s.size()) return std::nullopt;
        ++i;
        return out;
    }
};

}  // namespace

std::optional<std::vector<PathStep>> ReadPath(std::string_view path) {
    PathReader r(path);
    std::vector<PathStep> steps;
    for (;;) {
        if (r.Take('[')) {
            const std::optional<size_t> index = r.Index();
            if (!index) return std::nullopt;
            steps.push_back(PathStep{true, *index, {}});
        } else if (steps.empty() || r.Take('.')) {
            std::optional<std::string> key = r.Key();
            if (!key) return std::nullopt;
            steps.push_back(PathStep{false, 0, std::move(*key)});
        } else {
            return std::nullopt;
        }
        if (r.AtEnd()) return steps;
        // Refuses text that runs on without a separator, such as "a b" or [0]a.
        if (!r.Peek('.') && !r.Peek('[')) return std::nullopt;
    }
}

}  // namespace detail

View View::At(std::string_view path) const {
    const auto steps = detail::ReadPath(path);
    if (!steps) {
        // The path breaks the rules: nothing is there, and messages show the path as given.
        return View(nullptr, path_.empty() ? std::string(path) : path_ + "." + std::string(path));
    }
    // The steps start from this view, so its path goes on: ports[1] asked of server gives
    // server.ports[1].
    View at = *this;
    for (const detail::PathStep& step : *steps) {
        if (step.isIndex) {
            at.stepIndex(step.index);
        } else {
            at.stepKey(step.key);
        }
    }
    return at;
}

}  // namespace toml::ast
