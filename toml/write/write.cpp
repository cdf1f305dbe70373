#include "toml/write/write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "toml/ast/tessel.hpp"
#include "toolkit/base/text.hpp"

namespace toml::write {

namespace {

using ast::ValueType;

// --- Keys and strings ---

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendEscape(std::string& out, unsigned char b) {
    switch (b) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            out += "\\u00";
            out += hexDigits[b >> 4];
            out += hexDigits[b & 0xF];
    }
}

// Appends s as a basic string. The decoder refuses a raw U+FFFD, the mark of undecodable
// input, so it is escaped too. False when s is not UTF-8 (out then holds a partial text).
bool appendBasicString(std::string& out, std::string_view s) {
    out += '"';
    size_t run = 0;  // start of the bytes not yet copied
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b >= 0x20 && b != 0x7F && b != '"' && b != '\\') {
                ++i;
                continue;
            }
            out.append(s, run, i - run);
            appendEscape(out, b);
            run = ++i;
            continue;
        }
        int size = 0;
        const lexloom::rune r = lexloom::DecodeRune(s.substr(i), size);
        if (size == 1) return false;
        if (r == lexloom::RuneError) {
            out.append(s, run, i - run);
            out += "\\uFFFD";
            run = i + static_cast<size_t>(size);
        }
        i += static_cast<size_t>(size);
    }
    out.append(s, run, s.size() - run);
    out += '"';
    return true;
}

bool appendKey(std::string& out, std::string_view k) {
    if (ast::detail::isBareKey(k)) {
        out += k;
        return true;
    }
    return appendBasicString(out, k);
}

// --- Numbers ---

void appendInteger(std::string& out, int64_t i) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, res.ptr);
}

// The shortest text that reads back to d, always read as a float: plain notation with a
// point for moderate exponents, else e-notation with no leading zeros in the exponent. Both
// are built from the one shortest scientific form.
void appendFloat(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "nan";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-inf" : "inf";
        return;
    }
    char buf[64];
    const auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<size_t>(sci.ptr - buf));
    const size_t e = text.find('e');
    int exp = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exp);
    if (exp < -5 || exp >= 16) {
        out += text.substr(0, e + 1);
        if (exp < 0) out += '-';
        appendInteger(out, exp < 0 ? -exp : exp);
        return;
    }
    std::string_view mantissa = text.substr(0, e);
    if (mantissa[0] == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    // The digits without the point: d1 then the fraction digits, if any.
    const std::string_view rest = mantissa.size() > 2 ? mantissa.substr(2) : std::string_view();
    if (exp < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exp - 1), '0');
        out += mantissa[0];
        out += rest;
        return;
    }
    const auto whole = static_cast<size_t>(exp);  // digits after d1 before the point
    out += mantissa[0];
    if (rest.size() <= whole) {
        out += rest;
        out.append(whole - rest.size(), '0');
        out += ".0";
        return;
    }
    out += rest.substr(0, whole);
    out += '.';
    out += rest.substr(whole);
}

// --- Dates and times ---

bool validDate(const ast::DateTime& dt) {
    if (dt.Year < 0 || dt.Year > 9999 || dt.Month < 1 || dt.Month > 12 || dt.Day < 1) return false;
    return dt.Day <= ast::detail::daysInMonth(dt.Year, dt.Month);
}

bool validClock(const ast::DateTime& dt) {
    return dt.Hour >= 0 && dt.Hour <= 23 && dt.Minute >= 0 && dt.Minute <= 59 && dt.Second >= 0 &&
           dt.Second <= 59 && dt.Nanosecond >= 0 && dt.Nanosecond <= 999'999'999;
}

constexpr int32_t maxOffset = (23 * 60 + 59) * 60;

// False when the value's type needs fields that are out of range. The text is the decoder's
// own but for a local date-time, which TOML writes with a T.
bool appendDateTime(std::string& out, ValueType type, const ast::DateTime& dt) {
    if (type != ValueType::Time && !validDate(dt)) return false;
    if (type != ValueType::Date && !validClock(dt)) return false;
    if (type == ValueType::DateTime &&
        (dt.Offset % 60 != 0 || dt.Offset < -maxOffset || dt.Offset > maxOffset)) {
        return false;
    }
    if (type == ValueType::DateTimeLocal) {
        ast::detail::appendDateTime(out, ValueType::Date, dt);
        out += 'T';
        ast::detail::appendDateTime(out, ValueType::Time, dt);
    } else {
        ast::detail::appendDateTime(out, type, dt);
    }
    return true;
}

// --- The tree walk ---

struct Entry {
    std::string_view key;
    const ast::Value* value;
    bool asInline = false;  // a table written as an inline table of its parent's pairs
};

bool isSection(const ast::Value& v) { return v.IsTable() || v.Type() == ValueType::ArrayOfTables; }
bool isSection(const Entry& e) { return !e.asInline && isSection(*e.value); }

// An open container of an inline value: an array, an inline table, or a table inside an
// inline table, whose members are written as dotted keys among its parent's: keys of the
// members are written after the prefix dotted[prefixBegin, prefixEnd).
struct InlineFrame {
    bool table;
    size_t begin, next, end;  // its items or sorted entries on the shared stacks
    bool dotted = false;      // a table written as dotted keys, without braces of its own
    size_t prefixBegin = 0, prefixEnd = 0;
    bool lines = false;  // an array written one item a line
};

// An open section: a table whose sub-sections are being written, or an array of tables
// whose tables are.
struct SectionFrame {
    bool tables;  // an array of tables
    size_t begin, next, end;
    size_t pathLength;  // the header path of this section in path
    size_t depth = 0;   // the number of key parts of that path, for indentation
};

// One walk over a document: the open containers and their entries or items are kept on
// stacks of their own, so that neither depth nor size reaches the call stack.
class Writer {
public:
    explicit Writer(std::string& o, const Options& opts = sortedLayout(), const Sink* s = nullptr)
        : out(o), options(opts), sink(s), startSize(o.size()) {}

    std::optional<lexloom::Error> Run(const ast::Table& root) {
        openTable(root, 0, false);
        while (!failed && !sections.empty()) {
            step();
            flush();
        }
        if (!failed && sink != nullptr && !out.empty() && !(*sink)(out)) failOutput();
        return err;
    }

    // Writes one value as it stands on the right of a pair.
    std::optional<lexloom::Error> RunValue(const ast::Value& v) {
        writeInline(v);
        return err;
    }
    // Writes one owning value on the right of a pair, where an array whose items are all
    // tables, which the owning model does not tell from any other array, is written inline.
    std::optional<lexloom::Error> RunOwnedValue(const ast::Value& v) {
        arraysOfTablesInline = true;
        return RunValue(v);
    }

    // The layout of the writer's first form, which the encoder keeps.
    static const Options& sortedLayout() {
        static const Options sorted = [] {
            Options o;
            o.Order = Options::KeyOrder::Sorted;
            return o;
        }();
        return sorted;
    }

private:
    std::string& out;
    const Options& options;
    const Sink* sink;  // when set, out is a buffer handed to it in pieces
    size_t startSize;
    bool flushed = false;
    size_t widthLimit = SIZE_MAX;  // for a trial of an inline form: give up beyond this size
    size_t depth = 0;              // of the section being written, for indentation
    bool arraysOfTablesInline = false;
    size_t inlineBase = 0;  // the frames below the value of the pair being written
    std::vector<Entry> entries;
    std::vector<const ast::Value*> items;
    std::vector<SectionFrame> sections;
    std::vector<InlineFrame> inlines;
    std::string path;    // the dotted key of the open section, as written in its header
    std::string dotted;  // the key prefixes of the tables written as dotted keys
    std::optional<std::string_view> pairKey;  // the key of the pair being written, if any
    bool failed = false;
    std::optional<lexloom::Error> err;

    // Records the first problem with the place it was found: the key of the pair being
    // written, else the table whose section is.
    void fail(std::string_view problem) {
        if (failed) return;
        std::string where;
        if (pairKey) {
            where = "at key " + path;
            if (!path.empty()) where += '.';
            appendKey(where, *pairKey);
        } else {
            where = path.empty() ? "in the top-level table" : "in table " + path;
        }
        err = lexloom::Error(lexloom::Sprintf("%s %s", problem, where));
        failed = true;
    }

    // Collects the entries of t, in the order asked for, on the entry stack; returns where
    // they begin. string_view compares through char_traits<char>, which orders bytes as
    // unsigned.
    size_t collect(const ast::Table& t) {
        const size_t begin = entries.size();
        for (const ast::TableEntry e : t) entries.push_back(Entry{e.Key, e.Value});
        if (options.Order == Options::KeyOrder::Sorted) {
            std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin), entries.end(),
                      [](const Entry& a, const Entry& b) { return a.key < b.key; });
        }
        return begin;
    }

    // Hands what is written to the sink once there is enough of it.
    void flush() {
        if (sink == nullptr || failed || out.size() < ChunkSize) return;
        if (!(*sink)(out)) return failOutput();
        out.clear();
        flushed = true;
    }

    // The place of a failed write is no key's: the sink said no.
    void failOutput() {
        err = lexloom::Error("the output failed: the sink took no more text");
        failed = true;
    }

    bool wroteAny() const { return !out.empty() || flushed; }

    void indent(size_t levels) {
        for (size_t i = 0; i < levels; ++i) out += options.Indent;
    }

    // Whether table value v goes inline among its parent's pairs: when every table does, or
    // when its inline form fits the width; never when it holds an array of tables, which has
    // no inline form.
    bool goesInline(const ast::Value& v) const {
        if (!v.IsTable() || (!options.InlineTables && options.InlineWidth == 0)) return false;
        std::string trial;
        Writer w(trial, options);
        w.widthLimit = options.InlineTables ? SIZE_MAX : options.InlineWidth;
        return !w.RunValue(v) && trial.size() <= w.widthLimit;
    }

    // Writes the header and plain pairs of table t, whose path is path[0, pathLength), and
    // opens it for its sub-sections. A table with only sub-sections needs no header: they
    // create it.
    void openTable(const ast::Table& t, size_t pathLength, bool arrayItem) {
        const size_t begin = collect(t);
        const size_t end = entries.size();
        bool plain = false;
        for (size_t i = begin; i < end; ++i) {
            entries[i].asInline = goesInline(*entries[i].value);
            plain = plain || !isSection(entries[i]);
        }
        if (arrayItem || plain || begin == end) {
            if (pathLength > 0) {
                if (wroteAny()) out += '\n';
                indent(depth - 1);
                out += arrayItem ? "[[" : "[";
                out.append(path, 0, pathLength);
                out += arrayItem ? "]]\n" : "]\n";
            }
        }
        for (size_t i = begin; i < end && !failed; ++i) {
            const Entry& e = entries[i];
            if (isSection(e)) continue;
            indent(depth);
            if (!appendKey(out, e.key)) return fail("a key is not UTF-8");
            pairKey = e.key;
            out += " = ";
            writeInline(*e.value);
            out += '\n';
            flush();
        }
        pairKey.reset();
        sections.push_back(SectionFrame{false, begin, begin, end, pathLength, depth});
    }

    void step() {
        SectionFrame& f = sections.back();
        depth = f.depth + (f.tables ? 0 : 1);  // of the section this step opens
        if (f.tables) {
            if (f.next == f.end) {
                items.resize(f.begin);
                sections.pop_back();
                return;
            }
            const ast::Value& item = *items[f.next++];
            path.resize(f.pathLength);
            openTable(*item.TableData(), f.pathLength, true);  // f is not used after this
            return;
        }
        while (f.next < f.end && !isSection(entries[f.next])) ++f.next;
        if (f.next == f.end) {
            entries.resize(f.begin);
            sections.pop_back();
            return;
        }
        const Entry& e = entries[f.next++];
        path.resize(f.pathLength);
        if (f.pathLength > 0) path += '.';
        if (!appendKey(path, e.key)) {
            path.resize(f.pathLength);
            return fail("a key is not UTF-8");
        }
        const size_t length = path.size();
        if (e.value->IsTable()) return openTable(*e.value->TableData(), length, false);
        const ast::Array& a = *e.value->ArrayData();
        if (a.empty()) return fail("an empty array of tables has no TOML form");
        const size_t begin = items.size();
        items.insert(items.end(), a.begin(), a.end());
        sections.push_back(SectionFrame{true, begin, begin, items.size(), length, depth});
    }

    // Writes v on one line: scalars, arrays and, inside arrays, inline tables. Tables inside
    // inline tables are written as dotted keys, unless empty: nested inline tables would count
    // against the reader's nesting limit where the document read may have had dotted keys.
    void writeInline(const ast::Value& v) {
        const size_t base = inlines.size();
        inlineBase = base;
        writeValue(v);
        while (!failed && inlines.size() > base) {
            if (out.size() > widthLimit) return fail("too wide");
            InlineFrame& f = inlines.back();
            if (f.next == f.end) {
                if (f.dotted) {
                    entries.resize(f.begin);
                } else if (f.table) {
                    out += f.begin == f.end ? "}" : " }";
                    entries.resize(f.begin);
                } else {
                    if (f.lines) {
                        out += ",\n";
                        indent(depth);
                    }
                    out += ']';
                    items.resize(f.begin);
                }
                inlines.pop_back();
                continue;
            }
            const bool first = f.next == f.begin;
            if (!f.table && f.lines) {
                out += first ? "\n" : ",\n";
                indent(depth + 1);
                writeValue(*items[f.next++]);  // may push a frame: f is not used after this
                continue;
            }
            if (!f.table) {
                if (!first) out += ", ";
                writeValue(*items[f.next++]);  // may push a frame: f is not used after this
                continue;
            }
            const Entry& e = entries[f.next++];
            if (e.value->IsTable() && !e.value->TableData()->empty()) {
                // The member's own members follow, each with this key in front of theirs.
                dotted.resize(f.prefixEnd);
                if (!appendKey(dotted, e.key)) return fail("a key is not UTF-8");
                dotted += '.';
                const size_t prefixBegin = f.prefixBegin;
                const size_t begin = collect(*e.value->TableData());
                inlines.push_back(InlineFrame{true, begin, begin, entries.size(), true, prefixBegin,
                                              dotted.size()});
                continue;  // f is not used after this
            }
            // The first member of the braces follows their opening one.
            out += out.back() == '{' ? " " : ", ";
            out.append(dotted, f.prefixBegin, f.prefixEnd - f.prefixBegin);
            if (!appendKey(out, e.key)) return fail("a key is not UTF-8");
            out += " = ";
            writeValue(*e.value);
        }
        inlines.resize(base);
    }

    void writeValue(const ast::Value& v) {
        switch (v.Type()) {
            case ValueType::String:
                if (!appendBasicString(out, v.StringData())) fail("a string is not UTF-8");
                return;
            case ValueType::Integer:
                appendInteger(out, v.IntegerData());
                return;
            case ValueType::Float:
                appendFloat(out, v.FloatData());
                return;
            case ValueType::Bool:
                out += v.BoolData() ? "true" : "false";
                return;
            case ValueType::DateTime:
            case ValueType::DateTimeLocal:
            case ValueType::Date:
            case ValueType::Time:
                if (!appendDateTime(out, v.Type(), v.DateTimeData()))
                    fail("a date or time is out of range");
                return;
            case ValueType::ArrayOfTables:
                if (!arraysOfTablesInline) {
                    fail("an array of tables inside an array has no TOML form");
                    return;
                }
                [[fallthrough]];
            case ValueType::Array: {
                out += '[';
                const size_t begin = items.size();
                const ast::Array& a = *v.ArrayData();
                items.insert(items.end(), a.begin(), a.end());
                const bool lines = options.ArrayItemsOnLines && !a.empty() &&
                                   inlines.size() == inlineBase && widthLimit == SIZE_MAX;
                inlines.push_back(InlineFrame{.table = false,
                                              .begin = begin,
                                              .next = begin,
                                              .end = items.size(),
                                              .lines = lines});
                return;
            }
            case ValueType::Table:
            case ValueType::ImplicitTable: {
                out += '{';
                const size_t begin = collect(*v.TableData());
                inlines.push_back(InlineFrame{true, begin, begin, entries.size(), false,
                                              dotted.size(), dotted.size()});
                return;
            }
        }
    }
};

}  // namespace

std::optional<lexloom::Error> Document(std::string& out, const ast::Table& root) {
    const size_t size = out.size();
    auto err = Writer(out).Run(root);
    if (err) out.resize(size);
    return err;
}

std::optional<lexloom::Error> Document(std::string& out, const ast::Table& root,
                                       const Options& options) {
    const size_t size = out.size();
    auto err = Writer(out, options).Run(root);
    if (err) out.resize(size);
    return err;
}

std::optional<lexloom::Error> Document(const Sink& sink, const ast::Table& root,
                                       const Options& options) {
    std::string buffer;
    return Writer(buffer, options, &sink).Run(root);
}

std::optional<lexloom::Error> Document(std::string& out, const toml::Table& root,
                                       const Options& options) {
    ast::Arena arena;
    ast::Table* tree = nullptr;
    if (auto err = toml::ToArena(root, arena, tree)) return err;
    return Document(out, *tree, options);
}

std::optional<lexloom::Error> Document(const Sink& sink, const toml::Table& root,
                                       const Options& options) {
    ast::Arena arena;
    ast::Table* tree = nullptr;
    if (auto err = toml::ToArena(root, arena, tree)) return err;
    return Document(sink, *tree, options);
}

std::optional<lexloom::Error> Document(std::ostream& os, const toml::Table& root,
                                       const Options& options) {
    return Document(
        [&os](std::string_view piece) {
            return static_cast<bool>(
                os.write(piece.data(), static_cast<std::streamsize>(piece.size())));
        },
        root, options);
}

std::optional<lexloom::Error> Value(std::string& out, const ast::Value& value,
                                    const Options& options) {
    const size_t size = out.size();
    auto err = Writer(out, options).RunValue(value);
    if (err) out.resize(size);
    return err;
}

std::optional<lexloom::Error> Value(std::string& out, const toml::Value& value,
                                    const Options& options) {
    toml::Table holder;
    holder.Insert("v", value);
    ast::Arena arena;
    ast::Table* tree = nullptr;
    if (auto err = toml::ToArena(holder, arena, tree)) return err;
    // One value stands inline: an array of tables, at any depth, is written as an array of
    // inline tables.
    const size_t size = out.size();
    auto err = Writer(out, options).RunOwnedValue(*tree->Get("v"));
    if (err) out.resize(size);
    return err;
}

std::string ToString(const toml::Table& root, const Options& options) {
    std::string out;
    if (auto err = Document(out, root, options)) throw std::invalid_argument(err->Message());
    return out;
}

}  // namespace toml::write

namespace toml {

std::ostream& operator<<(std::ostream& os, const Table& table) {
    if (auto err = write::Document(os, table)) os.setstate(std::ios::failbit);
    return os;
}

std::ostream& operator<<(std::ostream& os, const Value& value) {
    std::string out;
    if (auto err = write::Value(out, value)) {
        os.setstate(std::ios::failbit);
        return os;
    }
    return os << out;
}

}  // namespace toml
