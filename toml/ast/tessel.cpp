#include "toml/ast/tessel.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

namespace detail {

// --- Tree walk ---

namespace {

struct Frame {
    Node kind;
    size_t begin = 0;  // table: its sorted entries in the shared entry stack
    size_t next = 0;   // tables: the entry to write next; arrays: the item to write next
    size_t end = 0;
    const Array* array = nullptr;
    bool first = true;
};

using Entry = std::pair<std::string_view, const Value*>;

// One walk over a tree: the frames of the open containers and, for the open tables, their
// entries in key order, both as stacks, so that no table or level allocates on its own.
class Walker {
public:
    Walker(Output& o, const TreeStyle& s) : out(o), style(s) {}

    bool Run(const Value& value) {
        open(value);
        return drain();
    }
    bool Run(const Table& table) {
        openTable(table);
        return drain();
    }

private:
    Output& out;
    const TreeStyle& style;
    std::vector<Frame> frames;
    std::vector<Entry> entries;

    void open(const Value& value) {
        const Node kind = style.classify(value);
        switch (kind) {
            case Node::Scalar:
                style.scalar(out, value);
                break;
            case Node::Table:
                openTable(*value.TableData());
                break;
            case Node::Array:
            case Node::ArrayOfTables: {
                const Array* array = value.ArrayData();
                out.buf += kind == Node::Array ? style.arrayOpen : style.tablesOpen;
                frames.push_back(Frame{kind, 0, 0, array->Size(), array, true});
                break;
            }
        }
    }

    void openTable(const Table& table) {
        out.buf += '{';
        const size_t begin = entries.size();
        for (const TableEntry e : table) entries.emplace_back(e.Key, e.Value);
        // string_view compares through char_traits<char>, which orders bytes as unsigned char.
        // Keys come in document order, often in runs already sorted: a merge sort takes the
        // runs as they are; small tables sort in place without a buffer.
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto byKey = [](const Entry& a, const Entry& b) { return a.first < b.first; };
        if (entries.end() - first <= 16) {
            for (auto i = first; i != entries.end(); ++i) {
                const Entry e = *i;
                auto j = i;
                for (; j != first && byKey(e, *(j - 1)); --j) *j = *(j - 1);
                *j = e;
            }
        } else {
            std::stable_sort(first, entries.end(), byKey);
        }
        frames.push_back(Frame{Node::Table, begin, begin, entries.size(), nullptr, true});
    }

    bool drain() {
        while (!frames.empty()) {
            if (!out.Spill()) return false;
            Frame& f = frames.back();
            const Value* child = nullptr;
            if (f.kind == Node::Table) {
                if (f.next < f.end) {
                    const Entry& e = entries[f.next++];
                    separate(f);
                    style.key(out.buf, e.first);
                    out.buf += ": ";
                    child = e.second;
                }
            } else if (f.next < f.end) {
                separate(f);
                child = (*f.array)[f.next++];
            }
            if (child == nullptr) {
                close(f);
                continue;
            }
            open(*child);  // may push a frame: f is not used after this
        }
        return out.Spill();
    }

    void separate(Frame& f) {
        if (!f.first) out.buf += ", ";
        f.first = false;
    }

    void close(const Frame& f) {
        switch (f.kind) {
            case Node::Table:
                out.buf += '}';
                entries.resize(f.begin);
                break;
            case Node::Array:
                out.buf += style.arrayClose;
                break;
            case Node::ArrayOfTables:
                out.buf += style.tablesClose;
                break;
            case Node::Scalar:
                break;
        }
        frames.pop_back();
    }
};

}  // namespace

bool writeTree(Output& out, const Value& value, const TreeStyle& style) {
    return Walker(out, style).Run(value) && out.Finish();
}

bool writeTree(Output& out, const Table& table, const TreeStyle& style) {
    return Walker(out, style).Run(table) && out.Finish();
}

bool Output::spill(bool all) {
    size_t done = 0;
    while (ok && buf.size() - done >= (all ? 1 : ChunkSize)) {
        const size_t n = std::min(ChunkSize, buf.size() - done);
        ok = write(std::string_view(buf).substr(done, n));
        done += n;
    }
    buf.erase(0, done);
    return ok;
}

std::string collect(const std::function<bool(const Write&)>& write) {
    std::string text;
    write([&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

// --- Date and time text ---

namespace {

void appendPadded(std::string& out, int64_t v, int width) {
    if (v < 0) {
        out += '-';
        v = -v;
    }
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    const auto n = static_cast<int>(res.ptr - buf);
    if (n < width) out.append(static_cast<size_t>(width - n), '0');
    out.append(buf, res.ptr);
}

void appendDate(std::string& out, const DateTime& dt) {
    appendPadded(out, dt.Year, 4);
    out += '-';
    appendPadded(out, dt.Month, 2);
    out += '-';
    appendPadded(out, dt.Day, 2);
}

void appendClock(std::string& out, const DateTime& dt) {
    appendPadded(out, dt.Hour, 2);
    out += ':';
    appendPadded(out, dt.Minute, 2);
    out += ':';
    appendPadded(out, dt.Second, 2);
    if (dt.Nanosecond != 0) {
        std::string digits;
        appendPadded(digits, dt.Nanosecond, 9);
        while (digits.back() == '0') digits.pop_back();
        out += '.';
        out += digits;
    }
}

void appendZone(std::string& out, const DateTime& dt) {
    if (dt.Offset == 0) {
        out += 'Z';
        return;
    }
    int64_t minutes = dt.Offset / 60;
    if (minutes < 0) {
        out += '-';
        minutes = -minutes;
    } else {
        out += '+';
    }
    appendPadded(out, minutes / 60, 2);
    out += ':';
    appendPadded(out, minutes % 60, 2);
}

}  // namespace

void appendDateTime(std::string& out, ValueType type, const DateTime& dt) {
    switch (type) {
        case ValueType::Date:
            appendDate(out, dt);
            break;
        case ValueType::Time:
            appendClock(out, dt);
            break;
        case ValueType::DateTimeLocal:
            appendDate(out, dt);
            out += ' ';
            appendClock(out, dt);
            break;
        default:
            appendDate(out, dt);
            out += 'T';
            appendClock(out, dt);
            appendZone(out, dt);
    }
}

// --- JSON strings ---

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendU(std::string& out, uint32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(u >> shift) & 0xF];
}

// ASCII bytes copied as they are inside a JSON string; other ASCII bytes have an escape.
constexpr std::array<bool, 128> plainASCII(bool htmlSafe) {
    std::array<bool, 128> t{};
    for (size_t b = 0x20; b < 0x7F; ++b) t[b] = true;
    t['"'] = t['\\'] = false;
    if (htmlSafe) t['<'] = t['>'] = t['&'] = false;
    return t;
}
constexpr auto plainInValue = [] {
    auto t = plainASCII(true);
    t[0x7F] = true;
    return t;
}();
constexpr auto plainInKey = plainASCII(false);

// Escapes one ASCII byte that the tables above do not pass.
void appendASCIIEscape(std::string& out, unsigned char b) {
    switch (b) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            appendU(out, b);
    }
}

}  // namespace

namespace {

// s escaped for the inside of a JSON string literal.
void appendJSONBody(std::string& out, std::string_view s) {
    size_t run = 0;  // start of the bytes not yet copied
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (plainInValue[b]) {
                ++i;
                continue;
            }
            out.append(s, run, i - run);
            appendASCIIEscape(out, b);
            run = ++i;
            continue;
        }
        int size = 0;
        const lexloom::rune r = lexloom::DecodeRune(s.substr(i), size);
        const bool invalid = r == lexloom::RuneError && size == 1;
        if (!invalid && r != 0x2028 && r != 0x2029) {
            i += static_cast<size_t>(size);
            continue;
        }
        out.append(s, run, i - run);
        appendU(out, invalid ? 0xFFFD : static_cast<uint32_t>(r));
        i += static_cast<size_t>(size);
        run = i;
    }
    out.append(s, run, s.size() - run);
}

bool isContinuationByte(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

}  // namespace

void appendJSON(std::string& out, std::string_view s) {
    out += '"';
    appendJSONBody(out, s);
    out += '"';
}

// Pieces are cut before a byte that is no continuation byte, so no UTF-8 sequence is split
// and each piece escapes as it would inside the whole; where four continuation bytes precede
// the cut, no valid sequence can span it.
void writeJSON(Output& out, std::string_view s) {
    out.buf += '"';
    while (s.size() > ChunkSize) {
        size_t cut = ChunkSize;
        for (size_t back = 0; back < 4 && isContinuationByte(s[cut]); ++back) --cut;
        if (isContinuationByte(s[cut])) cut = ChunkSize;
        appendJSONBody(out.buf, s.substr(0, cut));
        s.remove_prefix(cut);
        if (!out.Spill()) return;
    }
    appendJSONBody(out.buf, s);
    out.buf += '"';
}

void appendJSONKey(std::string& out, std::string_view key) {
    out += '"';
    size_t run = 0;
    size_t i = 0;
    while (i < key.size()) {
        const auto b = static_cast<unsigned char>(key[i]);
        if (b < 0x80) {
            if (plainInKey[b]) {
                ++i;
                continue;
            }
            out.append(key, run, i - run);
            if (b == '\b') {
                out += "\\b";
            } else if (b == '\f') {
                out += "\\f";
            } else {
                appendASCIIEscape(out, b);
            }
            run = ++i;
            continue;
        }
        int size = 0;
        const lexloom::rune r = lexloom::DecodeRune(key.substr(i), size);
        const bool invalid = r == lexloom::RuneError && size == 1;
        if (!invalid && lexloom::IsPrint(r)) {
            i += static_cast<size_t>(size);
            continue;
        }
        out.append(key, run, i - run);
        const auto u = invalid ? 0xFFFDu : static_cast<uint32_t>(r);
        if (u > 0xFFFF) {
            appendU(out, 0xD800 + ((u - 0x10000) >> 10));
            appendU(out, 0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            appendU(out, u);
        }
        i += static_cast<size_t>(size);
        run = i;
    }
    out.append(key, run, key.size() - run);
    out += '"';
}

}  // namespace detail

// --- Tagged JSON ---

namespace {

using detail::Node;

Node classify(const Value& v) {
    switch (v.Type()) {
        case ValueType::Table:
        case ValueType::ImplicitTable:
            return Node::Table;
        case ValueType::Array:
            return Node::Array;
        case ValueType::ArrayOfTables:
            return Node::ArrayOfTables;
        default:
            return Node::Scalar;
    }
}

void appendFrame(std::string& out, std::string_view tag) {
    out += R"({"type": ")";
    out += tag;
    out += R"(", "value": )";
}

void scalar(detail::Output& output, const Value& v) {
    std::string& out = output.buf;
    switch (v.Type()) {
        case ValueType::String:
            appendFrame(out, "string");
            detail::writeJSON(output, v.StringData());
            break;
        case ValueType::Integer: {
            appendFrame(out, "integer");
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, v.IntegerData());
            out += '"';
            out.append(buf, res.ptr);
            out += '"';
            break;
        }
        case ValueType::Float:
            appendFrame(out, "float");
            out += '"';
            out += lexloom::FloatText(v.FloatData());
            out += '"';
            break;
        case ValueType::Bool:
            appendFrame(out, "bool");
            out += v.BoolData() ? R"("true")" : R"("false")";
            break;
        default: {
            std::string_view tag = "datetime";
            if (v.Type() == ValueType::DateTimeLocal) tag = "local_datetime";
            if (v.Type() == ValueType::Date) tag = "local_date";
            if (v.Type() == ValueType::Time) tag = "local_time";
            appendFrame(out, tag);
            out += '"';
            detail::appendDateTime(out, v.Type(), v.DateTimeData());
            out += '"';
        }
    }
    out += '}';
}

constexpr detail::TreeStyle tesselStyle{
    classify, scalar, detail::appendJSONKey, R"({"type": "array", "value": [)", "]}", "[", "]"};

}  // namespace

bool WriteTessel(const Value& value, const Write& write) {
    detail::Output out(write);
    return detail::writeTree(out, value, tesselStyle);
}

bool WriteTessel(const Table& table, const Write& write) {
    detail::Output out(write);
    return detail::writeTree(out, table, tesselStyle);
}

std::string MakeTessel(const Value& value) {
    return detail::collect([&value](const Write& w) { return WriteTessel(value, w); });
}

std::string MakeTessel(const Table& table) {
    return detail::collect([&table](const Write& w) { return WriteTessel(table, w); });
}

std::string renderValue(std::string_view t, std::string_view v) {
    std::string out;
    out.reserve(t.size() + v.size() + 32);
    appendFrame(out, t);
    detail::appendJSON(out, v);
    out += '}';
    return out;
}

std::string toJSON(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    detail::appendJSON(out, s);
    return out;
}

}  // namespace toml::ast
