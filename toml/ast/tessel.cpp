#include "toml/ast/tessel.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

namespace detail {

// --- Output ---

Output::Output(const Write& w)
    : write(w),
      buf(std::make_unique_for_overwrite<char[]>(ChunkSize + Slack)),
      at(buf.get()),
      limit(buf.get() + ChunkSize + Slack) {}

// Called with fewer free bytes than a Room asked for, at most Slack, so more than ChunkSize
// bytes are held: one piece goes, and the rest moves to the front.
void Output::makeRoom() {
    char* const b = buf.get();
    if (ok) ok = write(std::string_view(b, ChunkSize));
    if (!ok) {
        at = b;
        return;
    }
    const size_t rest = static_cast<size_t>(at - b) - ChunkSize;
    std::memmove(b, b + ChunkSize, rest);
    at = b + rest;
}

void Output::appendLong(std::string_view s) {
    while (ok) {
        const size_t n = std::min(static_cast<size_t>(limit - at), s.size());
        std::memcpy(at, s.data(), n);
        at += n;
        s.remove_prefix(n);
        if (s.empty()) return;
        makeRoom();
    }
}

bool Output::Finish() {
    const char* const b = buf.get();
    const auto used = static_cast<size_t>(at - b);
    for (size_t done = 0; ok && done < used; done += ChunkSize) {
        ok = write(std::string_view(b + done, std::min(ChunkSize, used - done)));
    }
    at = buf.get();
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

// --- Tree walk ---

namespace {

// An entry of a table being written, with its key's first eight bytes as a big-endian number
// (zeros past the end), which orders most pairs of keys without reading them.
struct Entry {
    uint64_t prefix;
    std::string_view key;
    const Value* value;
};

uint64_t keyPrefix(std::string_view key) {
    uint64_t v = 0;
    if (key.empty()) return v;  // its data may be null, which memcpy must not see
    std::memcpy(&v, key.data(), std::min(key.size(), sizeof v));
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// string_view compares through char_traits<char>, which orders bytes as unsigned char, as the
// prefixes do.
bool byKey(const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.key < b.key;
}

struct Frame {
    Node kind;
    // A table walked as it stands (table), for it holds its entries in key order already.
    bool inPlace = false;
    // Tables that hold this container as their only member, whose braces close with it.
    size_t wrapping = 0;
    // Tables: their entries in key order, begin to end in the shared entry stack, or in the
    // table itself; arrays: the items.
    union {
        const Array* array = nullptr;
        const Table* table;
    };
    size_t begin = 0;
    size_t next = 0;  // the entry or item to write next
    size_t end = 0;
};

// One walk over a tree: the frames of the open containers and, for the open tables, their
// entries in key order, both as stacks, so that no table or level allocates on its own.
// A table of one member opens no frame: its key is written as it opens, and its closing brace
// waits with the next frame opened, or goes right after a value that opens none.
class Walker {
public:
    Walker(Output& o, const TreeStyle& s) : out(o), style(s) {}

    bool Run(const Value& value) {
        open(&value);
        return drain();
    }
    bool Run(const Table& table) {
        size_t wrapping = 0;
        const Value* member = openTable(table, wrapping);
        open(member, wrapping);
        return drain();
    }

private:
    Output& out;
    const TreeStyle& style;
    std::vector<Frame> frames;
    std::vector<Entry> entries;

    // Writes the start of value and of the only members of tables within; the braces of those
    // tables close now unless a frame was opened to hold them.
    void open(const Value* value, size_t wrapping = 0) {
        const size_t depth = frames.size();
        while (value != nullptr) value = openOne(*value, wrapping);
        if (frames.size() == depth) closeBraces(wrapping);
    }

    void closeBraces(size_t n) {
        for (; n != 0; --n) out.Put('}');
    }

    // Writes the start of value; returns the only member of a table, to open next.
    const Value* openOne(const Value& value, size_t& wrapping) {
        switch (value.Type()) {
            case ValueType::Table:
            case ValueType::ImplicitTable:
                return openTable(*value.TableData(), wrapping);
            case ValueType::Array:
                openArray(Node::Array, *value.ArrayData(), style.arrayOpen, wrapping);
                return nullptr;
            case ValueType::ArrayOfTables:
                openArray(Node::ArrayOfTables, *value.ArrayData(), style.tablesOpen, wrapping);
                return nullptr;
            default:
                style.scalar(out, value);
                return nullptr;
        }
    }

    void openArray(Node kind, const Array& array, std::string_view text, size_t wrapping) {
        out.Append(text);
        frames.push_back(Frame{kind, false, wrapping, {&array}, 0, 0, array.Size()});
    }

    const Value* openTable(const Table& table, size_t& wrapping) {
        out.Put('{');
        const size_t n = table.Size();
        if (n == 0) {
            out.Put('}');
            return nullptr;
        }
        if (n == 1) {
            const TableEntry e = table.EntryAt(0);
            style.member(out, e.Key);
            ++wrapping;
            return e.Value;
        }
        openSorted(table, wrapping);
        return nullptr;
    }

    // Out of line, so that tables of one member open with little work.
    [[gnu::noinline]] void openSorted(const Table& table, size_t wrapping) {
        const size_t n = table.Size();
        const size_t begin = entries.size();
        if (n > 16 && inKeyOrder(table)) {
            Frame f{Node::Table, true, wrapping, {nullptr}, 0, 0, n};
            f.table = &table;
            frames.push_back(f);
            return;
        }
        for (const TableEntry e : table) entries.push_back(Entry{keyPrefix(e.Key), e.Key, e.Value});
        // Keys come in document order, often in runs already sorted: small tables sort in
        // place, where a sorted run costs one comparison a key.
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(begin);
        if (n <= 16) {
            for (auto i = first + 1; i != entries.end(); ++i) {
                if (!byKey(*i, *(i - 1))) continue;
                const Entry e = *i;
                auto j = i;
                for (; j != first && byKey(e, *(j - 1)); --j) *j = *(j - 1);
                *j = e;
            }
        } else {
            // Keys of a table differ, so an unstable sort gives the one order there is.
            std::sort(first, entries.end(), byKey);
        }
        frames.push_back(
            Frame{Node::Table, false, wrapping, {nullptr}, begin, begin, entries.size()});
    }

    // Whether the table holds its keys in byte order already, as a large one written in that
    // order does: it is then walked as it stands, without a sorted copy of its entries.
    static bool inKeyOrder(const Table& table) {
        std::string_view last = table.EntryAt(0).Key;
        for (size_t i = 1; i < table.Size(); ++i) {
            const std::string_view key = table.EntryAt(i).Key;
            if (!(last < key)) return false;
            last = key;
        }
        return true;
    }

    bool drain() {
        while (!frames.empty() && out.Ok()) {
            Frame& f = frames.back();
            if (f.next == f.end) {
                close(f);
                continue;
            }
            if (f.next != f.begin) out.Append(", ");
            const Value* child = nullptr;
            if (f.kind == Node::Table) {
                if (f.inPlace) {
                    const TableEntry e = f.table->EntryAt(f.next++);
                    style.member(out, e.Key);
                    child = e.Value;
                } else {
                    const Entry& e = entries[f.next++];
                    style.member(out, e.key);
                    child = e.value;
                }
            } else {
                child = (*f.array)[f.next++];
            }
            // Most members and items are scalars, which need none of open's steps.
            if (!child->IsTable() && !child->IsArray()) {
                style.scalar(out, *child);
                continue;
            }
            open(child);  // may push frames: f is not used after this
        }
        return out.Ok();
    }

    void close(const Frame& f) {
        switch (f.kind) {
            case Node::Table:
                out.Put('}');
                if (!f.inPlace) entries.resize(f.begin);
                break;
            case Node::Array:
                out.Append(style.arrayClose);
                break;
            case Node::ArrayOfTables:
                out.Append(style.tablesClose);
                break;
            case Node::Scalar:
                break;
        }
        closeBraces(f.wrapping);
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

// --- Numbers, dates and times ---

namespace {

constexpr auto powersOfTen = [] {
    std::array<uint64_t, 20> t{};
    t[0] = 1;
    for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
}();

// The decimal digits of u: the bit width gives the count up to one.
int digitCount(uint64_t u) {
    u |= 1;  // the same count, and 0 counts one digit
    const auto guess = static_cast<size_t>((std::bit_width(u) * 1233) >> 12);
    return static_cast<int>(guess) + (u >= powersOfTen[guess] ? 1 : 0);
}

char* writePair(char* out, uint64_t v) {
    std::memcpy(out, &lexloom::DigitPairs[2 * v], 2);
    return out + 2;
}

// Writes the n = digitCount(u) digits of u, four at a time from the last, then two.
char* writeDigits(char* out, uint64_t u, int n) {
    char* p = out + n;
    while (u >= 10000) {
        const auto four = static_cast<uint32_t>(u % 10000);
        u /= 10000;
        p -= 4;
        writePair(p, four / 100);
        writePair(p + 2, four % 100);
    }
    while (u >= 100) {
        p -= 2;
        writePair(p, u % 100);
        u /= 100;
    }
    if (u >= 10) {
        writePair(p - 2, u);
    } else {
        p[-1] = static_cast<char>('0' + u);
    }
    return out + n;
}

// v with a "-" when negative and its digits padded with zeros to width.
[[gnu::noinline]] char* writePaddedAnyValue(char* out, int64_t v, int width) {
    if (v < 0) {
        *out++ = '-';
        v = -v;
    }
    const auto u = static_cast<uint64_t>(v);
    const int n = digitCount(u);
    for (int i = n; i < width; ++i) *out++ = '0';
    return writeDigits(out, u, n);
}

// The same, with the widths of dates and times in their ranges written in pairs in line.
char* writePadded(char* out, int64_t v, int width) {
    const auto u = static_cast<uint64_t>(v);
    if (width == 2 && u < 100) return writePair(out, u);
    if (width == 4 && u < 10000) return writePair(writePair(out, u / 100), u % 100);
    if (width == 9 && u < 1000000000) {
        out = writePair(out, u / 10000000);
        out = writePair(out, u / 100000 % 100);
        out = writePair(out, u / 1000 % 100);
        out = writePair(out, u / 10 % 100);
        *out++ = static_cast<char>('0' + u % 10);
        return out;
    }
    return writePaddedAnyValue(out, v, width);
}

char* writeDate(char* out, const DateTime& dt) {
    out = writePadded(out, dt.Year, 4);
    *out++ = '-';
    out = writePadded(out, dt.Month, 2);
    *out++ = '-';
    return writePadded(out, dt.Day, 2);
}

char* writeClock(char* out, const DateTime& dt) {
    out = writePadded(out, dt.Hour, 2);
    *out++ = ':';
    out = writePadded(out, dt.Minute, 2);
    *out++ = ':';
    out = writePadded(out, dt.Second, 2);
    if (dt.Nanosecond != 0) {
        *out++ = '.';
        out = writePadded(out, dt.Nanosecond, 9);
        while (out[-1] == '0') --out;
    }
    return out;
}

char* writeZone(char* out, const DateTime& dt) {
    if (dt.Offset == 0) {
        *out++ = 'Z';
        return out;
    }
    int64_t minutes = dt.Offset / 60;
    if (minutes < 0) {
        *out++ = '-';
        minutes = -minutes;
    } else {
        *out++ = '+';
    }
    out = writePadded(out, minutes / 60, 2);
    *out++ = ':';
    return writePadded(out, minutes % 60, 2);
}

}  // namespace

char* writeInteger(char* out, int64_t i) {
    auto u = static_cast<uint64_t>(i);
    if (i < 0) {
        *out++ = '-';
        u = 0 - u;
    }
    return writeDigits(out, u, digitCount(u));
}

char* writeDateTime(char* out, ValueType type, const DateTime& dt) {
    switch (type) {
        case ValueType::Date:
            return writeDate(out, dt);
        case ValueType::Time:
            return writeClock(out, dt);
        case ValueType::DateTimeLocal:
            out = writeDate(out, dt);
            *out++ = ' ';
            return writeClock(out, dt);
        default:
            out = writeDate(out, dt);
            *out++ = 'T';
            out = writeClock(out, dt);
            return writeZone(out, dt);
    }
}

void appendDateTime(std::string& out, ValueType type, const DateTime& dt) {
    char buf[DateTimeMax];
    out.append(buf, writeDateTime(buf, type, dt));
}

// --- JSON strings ---

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

char* writeU(char* out, uint32_t u) {
    *out++ = '\\';
    *out++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = hexDigits[(u >> shift) & 0xF];
    return out;
}

// The bytes copied as they are inside a JSON string; every other ASCII byte has an escape,
// and bytes from 0x80 start a UTF-8 sequence to look at.
constexpr std::array<bool, 256> plainASCII(bool inKey) {
    std::array<bool, 256> t{};
    for (size_t b = 0x20; b < 0x7F; ++b) t[b] = true;
    t['"'] = t['\\'] = false;
    if (!inKey) {
        t[0x7F] = true;
        t['<'] = t['>'] = t['&'] = false;
    }
    return t;
}
constexpr auto plainInValue = plainASCII(false);
constexpr auto plainInKey = plainASCII(true);

// Escapes one ASCII byte that the tables above do not pass; keys name \b and \f.
char* writeASCIIEscape(char* out, unsigned char b, bool inKey) {
    char named = 0;
    switch (b) {
        case '"':
            named = '"';
            break;
        case '\\':
            named = '\\';
            break;
        case '\n':
            named = 'n';
            break;
        case '\r':
            named = 'r';
            break;
        case '\t':
            named = 't';
            break;
        case '\b':
            named = inKey ? 'b' : 0;
            break;
        case '\f':
            named = inKey ? 'f' : 0;
            break;
        default:
            break;
    }
    if (named == 0) return writeU(out, b);
    *out++ = '\\';
    *out++ = named;
    return out;
}

// The length of the valid UTF-8 sequence at p, whose first byte is at least 0x80, and its code
// point in r; 0 when none starts there (the byte alone is then invalid), as DecodeRune has it.
size_t decodeSequence(const unsigned char* p, const unsigned char* end, uint32_t& r) {
    const auto left = static_cast<size_t>(end - p);
    const auto in = [&](size_t i, unsigned lo, unsigned hi) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    const unsigned b0 = p[0];
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!in(1, 0x80, 0xBF)) return 0;
        r = ((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!in(1, b0 == 0xE0 ? 0xA0 : 0x80, b0 == 0xED ? 0x9F : 0xBF) || !in(2, 0x80, 0xBF)) {
            return 0;
        }
        r = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!in(1, b0 == 0xF0 ? 0x90 : 0x80, b0 == 0xF4 ? 0x8F : 0xBF) || !in(2, 0x80, 0xBF) ||
            !in(3, 0x80, 0xBF)) {
            return 0;
        }
        r = ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

// The first byte at or after p that a value's string does not copy as it is, or end; sixteen
// bytes at a time where SSE2 is there.
const unsigned char* skipPlainInValue(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const auto splat = [](char c) { return _mm_set1_epi8(c); };
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Compared as signed, bytes from 0x80 are below 0x20 too.
        __m128i hit = _mm_cmplt_epi8(x, splat(0x20));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, splat('"')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, splat('\\')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, splat('<')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, splat('>')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, splat('&')));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p != end && plainInValue[*p]) ++p;
    return p;
}

const unsigned char* skipPlainInKey(const unsigned char* p, const unsigned char* end) {
    while (p != end && plainInKey[*p]) ++p;
    return p;
}

std::string_view chars(const unsigned char* from, const unsigned char* to) {
    return {reinterpret_cast<const char*>(from), static_cast<size_t>(to - from)};
}

// What a value's string and a key escape differently.
struct ValueRules {
    static constexpr bool inKey = false;
    static const unsigned char* skip(const unsigned char* p, const unsigned char* end) {
        return skipPlainInValue(p, end);
    }
    static bool keeps(uint32_t r) { return r != 0x2028 && r != 0x2029; }
    static char* escape(char* out, uint32_t r) { return writeU(out, r); }
};

struct KeyRules {
    static constexpr bool inKey = true;
    static const unsigned char* skip(const unsigned char* p, const unsigned char* end) {
        return skipPlainInKey(p, end);
    }
    static bool keeps(uint32_t r) { return lexloom::IsPrint(static_cast<lexloom::rune>(r)); }
    static char* escape(char* out, uint32_t r) {
        if (r <= 0xFFFF) return writeU(out, r);
        out = writeU(out, 0xD800 + ((r - 0x10000) >> 10));
        return writeU(out, 0xDC00 + ((r - 0x10000) & 0x3FF));
    }
};

// The most bytes an escape takes: a surrogate pair.
constexpr size_t escapeMax = 12;

// s escaped for the inside of a JSON string literal: runs of bytes that need no escape are
// copied whole.
template <typename Rules>
void writeBody(Output& out, std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    const auto* run = p;  // start of the bytes not yet written
    for (;;) {
        p = Rules::skip(p, end);
        if (p == end) break;
        if (*p < 0x80) {
            out.Append(chars(run, p));
            out.Commit(writeASCIIEscape(out.Room(escapeMax), *p, Rules::inKey));
            run = ++p;
            continue;
        }
        uint32_t r = 0;
        const size_t n = decodeSequence(p, end, r);
        if (n != 0 && Rules::keeps(r)) {
            p += n;
            continue;
        }
        out.Append(chars(run, p));
        out.Commit(Rules::escape(out.Room(escapeMax), n == 0 ? 0xFFFD : r));
        p += n == 0 ? 1 : n;
        run = p;
    }
    if (run != end) out.Append(chars(run, end));
}

// Out of line, so that the plain path of writeJSONMember stays small.
[[gnu::noinline]] void writeKeyBody(Output& out, std::string_view key) {
    writeBody<KeyRules>(out, key);
}

}  // namespace

void writeJSON(Output& out, std::string_view s) {
    out.Put('"');
    writeBody<ValueRules>(out, s);
    out.Put('"');
}

void writeJSONMember(Output& out, std::string_view key) {
    // Keys are mostly short and plain: copied byte by byte into room, the rest escaped in runs
    // from the first byte that is not plain, where no UTF-8 sequence is cut.
    size_t i = 0;
    if (key.size() <= Output::Slack - 4) {
        char* o = out.Room(key.size() + 4);
        *o++ = '"';
        for (; i < key.size() && plainInKey[static_cast<unsigned char>(key[i])]; ++i) o[i] = key[i];
        if (i == key.size()) {
            o[i] = '"';
            o[i + 1] = ':';
            o[i + 2] = ' ';
            out.Commit(o + i + 3);
            return;
        }
        out.Commit(o + i);
    } else {
        out.Put('"');
    }
    writeKeyBody(out, key.substr(i));
    out.Append("\": ");
}

}  // namespace detail

// --- Tagged JSON ---

namespace {

template <size_t N>
char* put(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// Room for the frame of a scalar, with its tag, around its text.
constexpr size_t frameMax = 64;

void scalar(detail::Output& out, const Value& v) {
    char* p = nullptr;
    switch (v.Type()) {
        case ValueType::String:
            out.Commit(put(out.Room(frameMax), R"({"type": "string", "value": )"));
            detail::writeJSON(out, v.StringData());
            out.Put('}');
            return;
        case ValueType::Integer:
            p = put(out.Room(frameMax + detail::IntegerMax), R"({"type": "integer", "value": ")");
            p = detail::writeInteger(p, v.IntegerData());
            break;
        case ValueType::Float:
            p = put(out.Room(frameMax + lexloom::FloatCharsMax), R"({"type": "float", "value": ")");
            p = lexloom::FloatChars(p, v.FloatData());
            break;
        case ValueType::Bool:
            out.Commit(put(out.Room(frameMax), R"({"type": "bool", "value": ")"));
            out.Append(v.BoolData() ? R"(true"})" : R"(false"})");
            return;
        default:
            p = out.Room(frameMax + detail::DateTimeMax);
            switch (v.Type()) {
                case ValueType::DateTimeLocal:
                    p = put(p, R"({"type": "local_datetime", "value": ")");
                    break;
                case ValueType::Date:
                    p = put(p, R"({"type": "local_date", "value": ")");
                    break;
                case ValueType::Time:
                    p = put(p, R"({"type": "local_time", "value": ")");
                    break;
                default:
                    p = put(p, R"({"type": "datetime", "value": ")");
            }
            p = detail::writeDateTime(p, v.Type(), v.DateTimeData());
    }
    out.Commit(put(p, R"("})"));
}

constexpr detail::TreeStyle tesselStyle{
    scalar, detail::writeJSONMember, R"({"type": "array", "value": [)", "]}", "[", "]"};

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
    return detail::collect([t, v](const Write& w) {
        detail::Output out(w);
        out.Append(R"({"type": ")");
        out.Append(t);
        out.Append(R"(", "value": )");
        detail::writeJSON(out, v);
        out.Put('}');
        return out.Finish();
    });
}

std::string toJSON(std::string_view s) {
    return detail::collect([s](const Write& w) {
        detail::Output out(w);
        detail::writeJSON(out, s);
        return out.Finish();
    });
}

}  // namespace toml::ast
