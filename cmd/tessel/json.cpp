#include "cmd/tessel/json.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "toml/parse/parse.hpp"
#include "toml/write/model.hpp"
#include "toolkit/base/text.hpp"

namespace tessel::cmd {

namespace {

using toml::ast::Value;
using toml::ast::ValueType;
namespace detail = toml::ast::detail;
namespace model = toml::write::model;

// --- Writing ---

// Appends a run of text; an empty one, whose data may be null, is not handed on.
void appendRun(detail::Output& out, std::string_view run) {
    if (!run.empty()) out.Append(run);
}

// s as a JSON string: quotation marks, backslashes and control characters escaped, every
// other character (the parser gives only UTF-8) as it is, in runs.
void writeString(detail::Output& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.Put('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
        appendRun(out, s.substr(run, i - run));
        run = i + 1;
        char* p = out.Room(6);
        *p++ = '\\';
        switch (c) {
            case '"':
            case '\\':
                *p++ = static_cast<char>(c);
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\t':
                *p++ = 't';
                break;
            case '\r':
                *p++ = 'r';
                break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[c >> 4];
                *p++ = hex[c & 0xF];
        }
        out.Commit(p);
    }
    appendRun(out, s.substr(run));
    out.Put('"');
}

void scalar(detail::Output& out, const Value& v) {
    switch (v.Type()) {
        case ValueType::String:
            writeString(out, v.StringData());
            return;
        case ValueType::Integer: {
            const int64_t i = v.IntegerData();
            const bool exact = i >= -ExactJSONInteger && i <= ExactJSONInteger;
            char* p = out.Room(detail::IntegerMax + 2);
            if (!exact) *p++ = '"';
            p = detail::writeInteger(p, i);
            if (!exact) *p++ = '"';
            out.Commit(p);
            return;
        }
        case ValueType::Float: {
            const double d = v.FloatData();
            if (std::isnan(d)) {
                out.Append(R"("nan")");
            } else if (std::isinf(d)) {
                out.Append(d > 0 ? R"("inf")" : R"("-inf")");
            } else {
                char* start = out.Room(lexloom::FloatCharsMax + 2);
                char* p = lexloom::FloatChars(start, d);
                // A whole number keeps a fraction, so that it reads back as a float.
                if (std::string_view(start, static_cast<size_t>(p - start)).find_first_of(".e") ==
                    std::string_view::npos) {
                    *p++ = '.';
                    *p++ = '0';
                }
                out.Commit(p);
            }
            return;
        }
        case ValueType::Bool:
            out.Append(v.BoolData() ? "true" : "false");
            return;
        default: {
            char* p = out.Room(detail::DateTimeMax + 2);
            *p++ = '"';
            char* const text = p;
            p = detail::writeDateTime(p, v.Type(), v.DateTimeData());
            // A local date-time is written with a blank between date and time; RFC 3339 and
            // the other date-times have a T there.
            std::replace(text, p, ' ', 'T');
            *p++ = '"';
            out.Commit(p);
        }
    }
}

void member(detail::Output& out, std::string_view key) {
    writeString(out, key);
    out.Append(": ");
}

constexpr detail::TreeStyle plainStyle{scalar, member, "[", "]", "[", "]"};

// --- Reading ---

using json = nlohmann::json;

const char* kindOf(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "a number";
    }
}

// The problem in a JSON parse error's text, without the library's prefix and position and
// without the text last read.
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

// The line and column (in characters) of a byte offset of text, from one.
std::pair<uint32_t, uint32_t> lineAndColumn(std::string_view text, size_t at) {
    at = std::min(at, text.size());
    uint32_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// One walk over the JSON tree with a stack of its own: the containers being filled.
class Converter {
public:
    explicit Converter(toml::ast::Arena& a) : arena(a) {}

    std::optional<JSONProblem> Run(const json& root, toml::ast::Table& rootTable) {
        if (!root.is_object()) {
            return JSONProblem{std::string("the top level must be an object, not ") + kindOf(root),
                               0, 0, ""};
        }
        frames.push_back(Frame{&root, root.begin(), &rootTable, nullptr, false, false, 0, ""});
        while (!frames.empty()) {
            Frame& f = frames.back();
            if (f.it == f.node->end()) {
                frames.pop_back();
                continue;
            }
            const auto it = f.it++;
            std::string segment = f.table != nullptr ? it.key() : std::to_string(f.index++);
            const bool inValue = f.inValue, asFloat = f.numbersAsFloats;
            const int depth = f.depth;
            toml::ast::Table* table = f.table;
            toml::ast::Array* array = f.array;
            const size_t open = frames.size();
            // f may be invalid after this: convert pushes frames.
            Value* v = convert(*it, inValue, asFloat, depth, segment);
            if (v == nullptr) return JSONProblem{problem, 0, 0, pointer(open, segment)};
            if (table != nullptr) {
                table->Set(segment, v);
            } else if (auto err = array->Append(v)) {
                return JSONProblem{err->Message(), 0, 0, pointer(open, segment)};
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
        bool numbersAsFloats;     // an array of numbers of which some are floats
        int depth;                // the arrays and inline tables node is, or is inside of
        std::string path;         // the JSON pointer step of node from its parent
        size_t index = 0;
    };

    toml::ast::Arena& arena;
    std::vector<Frame> frames;
    std::string problem;

    static std::string step(const std::string& segment) {
        std::string p = "/";
        for (const char c : segment) {
            if (c == '~') {
                p += "~0";
            } else if (c == '/') {
                p += "~1";
            } else {
                p += c;
            }
        }
        return p;
    }

    // The JSON pointer of segment inside the first depth open containers.
    std::string pointer(size_t depth, const std::string& segment) const {
        std::string p;
        for (size_t i = 0; i < depth && i < frames.size(); ++i) p += frames[i].path;
        return p + step(segment);
    }

    Value* fail(std::string p) {
        problem = std::move(p);
        return nullptr;
    }

    // A plain array, or a table inside one, nests in the TOML text, where a reader takes only
    // so much: the depth of such a container, or a problem when it is too deep.
    std::optional<int> nested(int depth) {
        if (depth < toml::read::MaxNestingDepth) return depth + 1;
        problem = "arrays and inline tables nest more than " +
                  std::to_string(toml::read::MaxNestingDepth) +
                  " deep here, which TOML "
                  "readers refuse";
        return std::nullopt;
    }

    Value* convert(const json& j, bool inValue, bool asFloat, int depth,
                   const std::string& segment) {
        switch (j.type()) {
            case json::value_t::object: {
                const std::optional<int> inner = inValue ? nested(depth) : depth;
                if (!inner) return nullptr;
                auto [v, t] = model::newTable(arena);
                frames.push_back(
                    Frame{&j, j.begin(), t, nullptr, inValue, false, *inner, step(segment)});
                return v;
            }
            case json::value_t::array: {
                bool objects = !j.empty(), numbers = !j.empty(), floats = false;
                for (const json& item : j) {
                    objects = objects && item.is_object();
                    numbers = numbers && item.is_number();
                    floats = floats || item.is_number_float();
                }
                const bool ofTables = objects && !inValue;
                const std::optional<int> inner = ofTables ? depth : nested(depth);
                if (!inner) return nullptr;
                auto [v, a] = model::newArray(arena, ofTables);
                frames.push_back(Frame{&j, j.begin(), nullptr, a, !ofTables, numbers && floats,
                                       *inner, step(segment)});
                return v;
            }
            case json::value_t::string:
                return model::newString(arena, j.get<std::string>());
            case json::value_t::boolean:
                return model::newBool(arena, j.get<bool>());
            case json::value_t::number_integer:
                if (asFloat) return model::newFloat(arena, j.get<double>());
                return model::newInteger(arena, j.get<int64_t>());
            case json::value_t::number_unsigned: {
                const auto u = j.get<uint64_t>();
                if (asFloat) return model::newFloat(arena, j.get<double>());
                if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                    return fail("the integer " + std::to_string(u) +
                                " is beyond the 64 bits of a TOML integer");
                }
                return model::newInteger(arena, static_cast<int64_t>(u));
            }
            case json::value_t::number_float:
                return model::newFloat(arena, j.get<double>());
            default:
                return fail(std::string(kindOf(j)) + " has no TOML form");
        }
    }
};

}  // namespace

bool WritePlainJSON(const toml::ast::Value& value, const toml::ast::Write& write) {
    detail::Output out(write);
    return detail::writeTree(out, value, plainStyle);
}

bool WritePlainJSON(const toml::ast::Table& table, const toml::ast::Write& write) {
    detail::Output out(write);
    return detail::writeTree(out, table, plainStyle);
}

std::optional<JSONProblem> ReadPlainJSON(std::string_view text, toml::ast::Arena& arena,
                                         toml::ast::Table& root) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        const auto [line, column] = lineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0);
        return JSONProblem{parseProblem(e.what()), line, column, ""};
    }
    return Converter(arena).Run(doc, root);
}

}  // namespace tessel::cmd
