// tessel-encoder: reads one tagged JSON document on standard input (the form tessel-tester
// prints, or toml-test's own form of it) and prints it as a TOML document; or, for input that
// is not valid tagged JSON, one line on standard error naming the problem and its place, with
// exit status 1 and nothing on standard output.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cmd/platform.hpp"
#include "toml/ast/ast.hpp"
#include "toml/parse/parse.hpp"
#include "toml/write/model.hpp"
#include "toml/write/write.hpp"
#include "toolkit/base/text.hpp"

namespace {

using json = nlohmann::json;
using toml::ast::ValueType;
namespace model = toml::write::model;

void logLine(std::string_view msg) {
    std::fwrite(msg.data(), 1, msg.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// --- The key escapes of tessel-tester's output ---

// tessel-tester writes keys with a few escapes that JSON lacks (\xHH, \a, \v, \UHHHHHHHH).
// They become JSON escapes before parsing; the shifts are kept to give positions in the
// input as it was.
struct Translated {
    std::string text;
    std::vector<std::pair<size_t, size_t>> shifts;  // (offset in text, offset in the input)

    size_t original(size_t at) const {
        size_t from = 0, to = 0;
        for (const auto& [t, o] : shifts) {
            if (t > at) break;
            from = t;
            to = o;
        }
        return to + (at - from);
    }
};

std::optional<uint32_t> hexValue(std::string_view s) {
    uint32_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

void appendU(std::string& out, uint32_t u) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
}

Translated translateKeyEscapes(const std::string& in) {
    Translated t;
    t.text.reserve(in.size());
    bool inString = false;
    size_t run = 0;  // start of the input not yet copied
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '"') inString = !inString;
        if (!inString || c != '\\' || i + 1 == in.size()) continue;
        const char e = in[i + 1];
        std::optional<uint32_t> u;
        size_t length = 2;
        if (e == 'a') u = 0x07;
        if (e == 'v') u = 0x0B;
        if (e == 'x' && i + 4 <= in.size()) {
            u = hexValue(std::string_view(in).substr(i + 2, 2));
            length = 4;
            if (u && *u >= 0x80) u.reset();  // a byte of text that is not UTF-8: no JSON form
        }
        if (e == 'U' && i + 10 <= in.size()) {
            u = hexValue(std::string_view(in).substr(i + 2, 8));
            length = 10;
            if (u && *u > 0x10FFFF) u.reset();
        }
        if (!u) {
            ++i;  // an ordinary escape: its second character never ends the string
            continue;
        }
        t.text.append(in, run, i - run);
        if (*u > 0xFFFF) {
            appendU(t.text, 0xD800 + ((*u - 0x10000) >> 10));
            appendU(t.text, 0xDC00 + ((*u - 0x10000) & 0x3FF));
        } else {
            appendU(t.text, *u);
        }
        run = i + length;
        t.shifts.emplace_back(t.text.size(), run);
        i = run - 1;
    }
    t.text.append(in, run, in.size() - run);
    return t;
}

// "line L, column C" of a byte offset, counting from one, columns in characters.
std::string position(const std::string& in, size_t at) {
    at = std::min(at, in.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b == '\n') {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++column;
        }
    }
    return lexloom::Sprintf("line %d, column %d", static_cast<int64_t>(line),
                            static_cast<int64_t>(column));
}

// The problem in a JSON parse error's text, without the library's own prefix and position
// and without the text last read, which shows the input after translation.
std::string parseProblem(std::string_view what) {
    if (const size_t col = what.find("column "); col != std::string_view::npos) {
        if (const size_t colon = what.find(": ", col); colon != std::string_view::npos)
            what.remove_prefix(colon + 2);
    }
    std::string s(what);
    constexpr std::string_view lastRead = "; last read: '";
    if (const size_t from = s.find(lastRead); from != std::string::npos) {
        size_t to = s.rfind("'; expected ");
        if (to == std::string::npos || to < from + lastRead.size()) to = s.size() - 1;
        s.erase(from, to + 1 - from);
    }
    return s;
}

// --- Scalar texts ---

// A decimal number as TOML writes one: an optional sign, then 0 or digits without a leading
// zero; true when digits begin there, with end set past them.
bool decimalDigits(std::string_view s, size_t& end) {
    size_t i = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    const size_t first = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    end = i;
    return i > first && (s[first] != '0' || i == first + 1);
}

std::optional<int64_t> parseInteger(std::string_view s) {
    size_t end = 0;
    if (!decimalDigits(s, end) || end != s.size()) return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);
    int64_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> parseFloat(std::string_view s) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (s == "inf" || s == "+inf" || s == "+Inf") return inf;
    if (s == "-inf" || s == "-Inf") return -inf;
    if (s == "nan" || s == "+nan" || s == "-nan" || s == "NaN") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Digits as for an integer, then an optional fraction and exponent.
    size_t end = 0;
    if (!decimalDigits(s, end)) return std::nullopt;
    if (end < s.size() && s[end] == '.') {
        const size_t point = ++end;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
        if (end == point) return std::nullopt;
    }
    if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
        ++end;
        if (end < s.size() && (s[end] == '+' || s[end] == '-')) ++end;
        const size_t digits = end;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
        if (end == digits) return std::nullopt;
    }
    if (end != s.size()) return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ptr != s.data() + s.size()) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Too small reads as zero or the nearest subnormal, as TOML readers do; too large fails.
        v = std::strtod(std::string(s).c_str(), nullptr);
        if (std::isinf(v)) return std::nullopt;
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return v;
}

// Reads fixed-width decimal fields and single separators from the front of a text.
struct Fields {
    std::string_view s;

    bool number(int width, int32_t lo, int32_t hi, int32_t& out) {
        if (s.size() < static_cast<size_t>(width)) return false;
        int32_t v = 0;
        for (int i = 0; i < width; ++i) {
            const char c = s[static_cast<size_t>(i)];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        s.remove_prefix(static_cast<size_t>(width));
        out = v;
        return v >= lo && v <= hi;
    }
    bool sep(std::string_view any) {
        if (s.empty() || any.find(s[0]) == std::string_view::npos) return false;
        s.remove_prefix(1);
        return true;
    }
};

bool parseDate(Fields& f, toml::ast::DateTime& dt) {
    if (!f.number(4, 0, 9999, dt.Year) || !f.sep("-") || !f.number(2, 1, 12, dt.Month) ||
        !f.sep("-") || !f.number(2, 1, 31, dt.Day)) {
        return false;
    }
    return dt.Day <= toml::ast::detail::daysInMonth(dt.Year, dt.Month);
}

// A clock time; fraction digits after the ninth are dropped, as the decoder does.
bool parseClock(Fields& f, toml::ast::DateTime& dt) {
    if (!f.number(2, 0, 23, dt.Hour) || !f.sep(":") || !f.number(2, 0, 59, dt.Minute) ||
        !f.sep(":") || !f.number(2, 0, 59, dt.Second)) {
        return false;
    }
    if (!f.sep(".")) return true;
    int digits = 0;
    dt.Nanosecond = 0;
    while (!f.s.empty() && f.s[0] >= '0' && f.s[0] <= '9') {
        if (digits++ < 9) dt.Nanosecond = dt.Nanosecond * 10 + (f.s[0] - '0');
        f.s.remove_prefix(1);
    }
    for (int i = digits; i < 9; ++i) dt.Nanosecond *= 10;
    return digits > 0;
}

bool parseDateTime(std::string_view s, ValueType type, toml::ast::DateTime& dt) {
    Fields f{s};
    bool ok = true;
    if (type != ValueType::Time) ok = parseDate(f, dt);
    if (ok && type != ValueType::Date) {
        if (type != ValueType::Time) ok = f.sep("Tt ");
        ok = ok && parseClock(f, dt);
    }
    if (ok && type == ValueType::DateTime) {
        if (!f.sep("Zz")) {
            const bool negative = !f.s.empty() && f.s[0] == '-';
            int32_t hours = 0, minutes = 0;
            ok = f.sep("+-") && f.number(2, 0, 23, hours) && f.sep(":") &&
                 f.number(2, 0, 59, minutes);
            dt.Offset = (negative ? -1 : 1) * (hours * 3600 + minutes * 60);
        }
    }
    return ok && f.s.empty();
}

// --- Tagged JSON to a document tree ---

struct Tag {
    std::string_view name;
    ValueType type;
};

// Both tessel-tester's tags and toml-test's.
constexpr Tag tags[] = {
    {"string",         ValueType::String       },
    {"integer",        ValueType::Integer      },
    {"float",          ValueType::Float        },
    {"bool",           ValueType::Bool         },
    {"datetime",       ValueType::DateTime     },
    {"local_datetime", ValueType::DateTimeLocal},
    {"datetime-local", ValueType::DateTimeLocal},
    {"local_date",     ValueType::Date         },
    {"date-local",     ValueType::Date         },
    {"local_time",     ValueType::Time         },
    {"time-local",     ValueType::Time         },
    {"array",          ValueType::Array        },
};

// An object with exactly the members type (a string) and value. A table never has such a
// member type: in tagged JSON every member of a table is an object or an array.
bool isTagged(const json& j) {
    return j.is_object() && j.size() == 2 && j.contains("value") && j.contains("type") &&
           j["type"].is_string();
}

const char* jsonKind(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "boolean";
        case json::value_t::string:
            return "string";
        case json::value_t::array:
            return "array";
        case json::value_t::object:
            return "object";
        default:
            return "number";
    }
}

// A step of a JSON pointer; control characters are shown as JSON escapes, so that a message
// stays one line of plain text.
std::string pointerStep(const std::string& segment) {
    std::string p = "/";
    for (const char c : segment) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '~') {
            p += "~0";
        } else if (c == '/') {
            p += "~1";
        } else if (b < 0x20 || b == 0x7F) {
            appendU(p, b);
        } else {
            p += c;
        }
    }
    return p;
}

// One walk over the JSON tree with a stack of its own: the containers being filled.
class Converter {
public:
    explicit Converter(toml::ast::Arena& a) : arena(a) {}

    // The tree of root, or the problem and its place.
    std::optional<std::string> Run(const json& root, toml::ast::Table& rootTable) {
        if (!root.is_object() || isTagged(root)) {
            return std::string("the top level must be a JSON object of keys, not ") +
                   (root.is_object() ? "a tagged value" : std::string("a JSON ") + jsonKind(root));
        }
        frames.push_back(Frame{&root, root.begin(), &rootTable, nullptr, false, ""});
        while (!frames.empty()) {
            Frame& f = frames.back();
            if (f.it == f.node->end()) {
                // A section table's header: for its pairs, for an empty table, or as an item
                // of an array of tables.
                const bool header = f.keyPaths || (f.table != nullptr && f.table->empty());
                if (f.table != nullptr && !f.inValue && header && !account(f)) {
                    return problem + " at " + here();
                }
                frames.pop_back();
                continue;
            }
            const auto it = f.it++;
            std::string segment = f.table != nullptr ? it.key() : std::to_string(f.index++);
            const bool inValue = f.inValue;
            const size_t open = frames.size();
            toml::ast::Table* table = f.table;
            toml::ast::Array* array = f.array;
            // f may be invalid after this: convert pushes frames.
            toml::ast::Value* v = convert(*it, inValue, segment);
            if (v == nullptr) {
                frames.resize(open);  // a container refused: its frame is not a place
                return problem + " at " + pointer(segment);
            }
            if (table != nullptr) {
                // A pair that is no section is written behind the table's key path.
                // A pair is written after its table's header, or in an inline table behind
                // the dotted path of its table.
                const bool section =
                    !inValue && (v->IsTable() || v->Type() == ValueType::ArrayOfTables);
                Frame& holder = frames[open - 1];
                if (!section && holder.inValue && !account(holder)) {
                    frames.resize(open);
                    return problem + " at " + pointer(segment);
                }
                if (!section) holder.keyPaths = true;
                table->Set(segment, v);
            } else if (auto err = array->Append(v)) {
                frames.resize(open);  // a container item refused: its frame is not a place
                return err->Message() + " at " + pointer(segment);
            }
        }
        return std::nullopt;
    }

private:
    struct Frame {
        const json* node;
        json::const_iterator it;
        toml::ast::Table* table;  // the table being filled, or
        toml::ast::Array* array;  // the array being filled
        bool inValue;             // inside an array value, where headers cannot reach
        std::string path;         // the JSON pointer of node, from its parent's
        size_t index = 0;
        // What the text spends on this container: the bytes of its key path from the nearest
        // header or inline table's braces, whether the path is written (a header, or in front
        // of a pair's key), and the arrays and inline tables around it.
        size_t pathBytes = 0;
        bool keyPaths = false;
        int nesting = 0;
    };

    toml::ast::Arena& arena;
    std::vector<Frame> frames;
    std::string problem;
    size_t textLimit = 0;   // bytes the text's key paths may take
    size_t textBudget = 0;  // what is left of them

public:
    /// Sets the bound on the key paths of the text: headers and dotted keys repeat the path of
    /// their table, so deep tables with pairs at each level would make text of quadratic size.
    void SetTextLimit(size_t bytes) { textLimit = textBudget = bytes; }

private:
    // The JSON pointer of the innermost open container.
    std::string here() const {
        std::string p;
        for (const Frame& f : frames) p += f.path;
        return p;
    }

    // Counts a written key path of f against the budget; false, with the problem set, past it.
    bool account(const Frame& f) {
        if (f.pathBytes <= textBudget) {
            textBudget -= f.pathBytes;
            return true;
        }
        problem = lexloom::Sprintf(
            "its TOML text would exceed %d bytes, as tables with pairs nest too deep",
            static_cast<int64_t>(textLimit));
        return false;
    }

    // Pushes a container below the open ones, with what its text spends; false, with the
    // problem set, when arrays and inline tables nest deeper than TOML readers read.
    bool push(Frame f, bool braced) {
        const Frame& parent = frames.back();
        f.nesting = parent.nesting + (f.array != nullptr || braced ? 1 : 0);
        if (f.nesting > toml::read::MaxNestingDepth) {
            problem = lexloom::Sprintf("arrays and inline tables nest deeper than %d levels",
                                       static_cast<int64_t>(toml::read::MaxNestingDepth));
            return false;
        }
        f.pathBytes = braced || f.array != nullptr ? 0 : parent.pathBytes + f.path.size();
        frames.push_back(std::move(f));
        return true;
    }

    static std::string step(const std::string& segment) { return pointerStep(segment); }

    // The JSON pointer of segment inside the open containers.
    std::string pointer(const std::string& segment) const {
        std::string p;
        for (const Frame& f : frames) p += f.path;
        return p + step(segment);
    }

    toml::ast::Value* fail(std::string p) {
        problem = std::move(p);
        return nullptr;
    }

    // The value of j; containers are made empty and pushed to be filled.
    toml::ast::Value* convert(const json& j, bool inValue, const std::string& segment) {
        if (j.is_array()) {
            // A plain array: an array of tables when its first item is a table and a header
            // can reach it, else toml-test's form of an array value.
            const bool ofTables =
                !inValue && !j.empty() && j.front().is_object() && !isTagged(j.front());
            auto [v, a] = model::newArray(arena, ofTables);
            const bool arrayOfTables = ofTables;
            if (!push(Frame{&j, j.begin(), nullptr, a, !ofTables, step(segment)}, false)) {
                return nullptr;
            }
            if (arrayOfTables)
                frames.back().pathBytes =
                    frames[frames.size() - 2].pathBytes + step(segment).size();
            return v;
        }
        if (!j.is_object()) {
            return fail(std::string("expected a table, a tagged value or an array, found a JSON ") +
                        jsonKind(j));
        }
        if (!isTagged(j)) {
            auto [v, t] = model::newTable(arena);
            // A table item of an array value is an inline table, with braces of its own; one
            // of an array of tables has a header, as its items always write it.
            const Frame& parent = frames.back();
            const bool braced = parent.array != nullptr && parent.inValue;
            const bool header = parent.array != nullptr && !parent.inValue;
            const size_t parentPath = parent.pathBytes;  // push may move the frames
            if (!push(Frame{&j, j.begin(), t, nullptr, inValue, step(segment)}, braced)) {
                return nullptr;
            }
            if (header) {
                frames.back().pathBytes = parentPath;
                frames.back().keyPaths = true;
            }
            return v;
        }
        const std::string& name = j["type"].get_ref<const std::string&>();
        const json& value = j["value"];
        const Tag* tag = nullptr;
        for (const Tag& t : tags) tag = t.name == name ? &t : tag;
        if (tag == nullptr) return fail("unknown type tag " + lexloom::Quote(name));
        if (tag->type == ValueType::Array) {
            if (!value.is_array()) return fail("the value of an array must be a JSON array");
            auto [v, a] = model::newArray(arena, false);
            if (!push(Frame{&value, value.begin(), nullptr, a, true, step(segment) + "/value"},
                      false)) {
                return nullptr;
            }
            return v;
        }
        if (!value.is_string()) {
            return fail(std::string("the value of a ") + std::string(name) +
                        " must be a JSON string, not a JSON " + jsonKind(value));
        }
        return scalar(value.get_ref<const std::string&>(), *tag);
    }

    toml::ast::Value* scalar(const std::string& text, const Tag& tag) {
        auto bad = [&] {
            return fail(lexloom::Sprintf("value %s does not parse as type %s", lexloom::Quote(text),
                                         tag.name));
        };
        switch (tag.type) {
            case ValueType::String:
                return model::newString(arena, text);
            case ValueType::Integer: {
                const auto i = parseInteger(text);
                return i ? model::newInteger(arena, *i) : bad();
            }
            case ValueType::Float: {
                const auto d = parseFloat(text);
                return d ? model::newFloat(arena, *d) : bad();
            }
            case ValueType::Bool:
                if (text != "true" && text != "false") return bad();
                return model::newBool(arena, text == "true");
            default: {
                toml::ast::DateTime dt;
                if (!parseDateTime(text, tag.type, dt)) return bad();
                return toml::ast::NewValue(arena, tag.type, dt);
            }
        }
    }
};

// A JSON key met twice in one object: its pointer. Thrown by the parse's callback.
struct DuplicateKey {
    std::string pointer;
};

// The keys of the objects being parsed, to refuse a key met twice in one, and the pointer
// of where the parse stands.
class DuplicateCheck {
public:
    bool operator()(int, json::parse_event_t event, const json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                enter();
                open.push_back(Open{event == json::parse_event_t::object_start, {}, {}, 0});
                break;
            case json::parse_event_t::key: {
                Open& o = open.back();
                o.segment = parsed.get<std::string>();
                if (!o.keys.insert(o.segment).second) throw DuplicateKey{pointer()};
                break;
            }
            case json::parse_event_t::value:
                enter();
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                open.pop_back();
                break;
        }
        return true;
    }

private:
    struct Open {
        bool object;
        std::unordered_set<std::string> keys;
        std::string segment;  // the key or the index of the member being read
        size_t index;
    };
    // A value starts: in an array, it is the next item.
    void enter() {
        if (!open.empty() && !open.back().object)
            open.back().segment = std::to_string(open.back().index++);
    }
    std::string pointer() const {
        std::string p;
        for (const Open& o : open) p += pointerStep(o.segment);
        return p;
    }
    std::vector<Open> open;
};

// The offset of the first JSON number outside strings that does not fit a double, if any.
std::optional<size_t> numberOutOfRange(const std::string& in) {
    bool inString = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (inString) {
            if (c == '\\') ++i;
            if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        size_t end = i;
        while (end < in.size() &&
               std::string_view("0123456789+-.eE").find(in[end]) != std::string_view::npos)
            ++end;
        if (std::isinf(std::strtod(in.substr(i, end - i).c_str(), nullptr))) return i;
        i = end - 1;
    }
    return std::nullopt;
}

// The whole of standard input, or the system's reason why it cannot be read.
std::optional<std::string> readInput(std::string& input) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string(std::strerror(errno));
        if (n == 0) return std::nullopt;
        input.append(buf, static_cast<size_t>(n));
    }
}

// The text's key paths may take this many bytes per byte of input, and this many more.
constexpr size_t textBytesPerInputByte = 16;
constexpr size_t textBytesBase = size_t{1} << 20;

int run(int argc, char** argv) {
    tessel::cmd::PrepareStandardStreams();
    if (argc > 1) {
        const std::string_view name = argv[0] != nullptr ? argv[0] : "tessel-encoder";
        const size_t slash = name.find_last_of(tessel::cmd::PathSeparators);
        logLine("Usage: " +
                std::string(tessel::cmd::WithoutExecutableSuffix(
                    slash == std::string_view::npos ? name : name.substr(slash + 1))) +
                " < <path to tagged JSON file>");
        return 1;
    }
    std::string input;
    if (auto reason = readInput(input)) {
        logLine("Error reading input: " + *reason);
        return 1;
    }
    // JSON has no place for a NUL byte, and the parser would take one for the end.
    if (const size_t nul = input.find('\0'); nul != std::string::npos) {
        logLine("Error reading JSON: a NUL byte, which JSON allows nowhere, at " +
                position(input, nul));
        return 1;
    }
    const Translated translated = translateKeyEscapes(input);

    json doc;
    try {
        doc = json::parse(translated.text, DuplicateCheck());
    } catch (const json::parse_error& e) {
        const size_t at = translated.original(e.byte > 0 ? e.byte - 1 : 0);
        logLine("Error reading JSON: " + parseProblem(e.what()) + " at " + position(input, at));
        return 1;
    } catch (const json::out_of_range&) {
        const std::optional<size_t> at = numberOutOfRange(input);
        logLine("Error reading JSON: a number out of the range of a double at " +
                position(input, at.value_or(0)));
        return 1;
    } catch (const DuplicateKey& d) {
        logLine("Error reading JSON: a key that the object holds already at " + d.pointer);
        return 1;
    }

    toml::ast::Arena arena;
    toml::ast::Table root;
    Converter converter(arena);
    converter.SetTextLimit(textBytesBase + textBytesPerInputByte * input.size());
    if (auto problem = converter.Run(doc, root)) {
        logLine("Error reading tagged JSON: " + *problem);
        return 1;
    }
    std::string out;
    if (auto err = toml::write::Document(out, root)) {
        logLine("Error encoding TOML: " + err->Message());
        return 1;
    }
    errno = 0;
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
        logLine(std::string("Error writing output: ") + std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // What throws past run() (running out of memory) still ends as one line and status 1.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error encoding TOML: %s\n", e.what());
        return 1;
    }
}
