/*
 * Checks the TOML writer in three ways: exact text for chosen trees, decoding that text again and
 * comparing the tagged JSON of both trees, and refusal of trees that have no TOML form. Trees are
 * built by hand in an arena, drawn at random from a seed, or given as owning documents. written
 * and roundTrip use the overload without options, so texts expected from them have keys in byte
 * order; the layout and streaming tests otherwise keep the table's own order unless their options
 * ask for sorting.
 */
#include "toml/write/write.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "toml/ast/tessel.hpp"
#include "toml/parse/parse.hpp"
#include "toml/write/model.hpp"

namespace toml::write {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using ast::ValueType;
using toml::Parse;
using toml::ParseResult;

// What the decoder makes of text: its tagged JSON, or its error message.
std::string decoded(const std::string& text) {
    read::Outcome o = read::Run(text);
    if (o.Err) return "error: " + o.Err->Message();
    return ast::MakeTessel(*o.Root);
}

std::string written(const ast::Table& root) {
    std::string out;
    const auto err = Document(out, root);
    if (err) return "error: " + err->Message();
    return out;
}

// Writes root, expects success, and checks that the decoder reads the same tree back.
std::string roundTrip(const ast::Table& root) {
    // A refused tree needs no check of its own: its text then starts with "error:", which is not
    // TOML, so the comparison below fails. That comparison does not end the test, and the caller
    // still gets the text.
    std::string text = written(root);
    EXPECT_EQ(decoded(text), ast::MakeTessel(root)) << text;
    return text;
}

// Holds one document under construction. arena comes before root because members are initialised
// in that order and root is allocated from it. The nodes live in the arena, so a Builder has to
// outlive the use of its tree.
struct Builder {
    ast::Arena arena;
    ast::Table* root = arena.NewTable();

    ast::Table* table(ast::Table* in, std::string_view key) {
        auto [v, t] = model::newTable(arena);
        in->Set(key, v);
        return t;
    }
    // ofTables settles how the writer treats the array: true gives [[key]] sections and needs at
    // least one item, false gives a pair with the items in brackets, tables included.
    ast::Array* array(ast::Table* in, std::string_view key, bool ofTables = false) {
        auto [v, a] = model::newArray(arena, ofTables);
        in->Set(key, v);
        return a;
    }
    ast::Value* dt(ValueType type, ast::DateTime d) { return ast::NewValue(arena, type, d); }
};

ast::DateTime date(int32_t y, int32_t mo, int32_t d) { return {y, mo, d, 0, 0, 0, 0, 0}; }
ast::DateTime clock(int32_t h, int32_t mi, int32_t s, int32_t ns) {
    return {0, 1, 1, h, mi, s, ns, 0};
}
ast::DateTime full(int32_t ns, int32_t offset) { return {1979, 5, 27, 7, 32, 9, ns, offset}; }

// --- Tricky values: exact text, then read back ---

TEST(Write, Scalars) {
    Builder b;
    ast::Arena& a = b.arena;
    const double inf = std::numeric_limits<double>::infinity();
    constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
    constexpr int64_t minInt = std::numeric_limits<int64_t>::min();
    auto str = [&](std::string s) { return model::newString(a, std::move(s)); };
    auto num = [&](double d) { return model::newFloat(a, d); };
    auto offset = [&](int32_t ns, int32_t off) { return b.dt(ValueType::DateTime, full(ns, off)); };
    auto local = [&](int32_t ns) { return b.dt(ValueType::DateTimeLocal, full(ns, 0)); };
    // Each value alone in a document: its exact text, and the decoder reads it back.
    auto check = [](ast::Value* value, std::string_view text) {
        SCOPED_TRACE(text);
        ast::Table t;
        t.Set("v", value);
        EXPECT_EQ(roundTrip(t), "v = " + std::string(text) + "\n");
    };
    check(str(""), R"("")");
    check(str("plain \u00e9 \U0001F600"), "\"plain \u00e9 \U0001F600\"");
    check(str("q\"b\\"), R"("q\"b\\")");
    check(str("\b\t\n\f\r"), R"("\b\t\n\f\r")");
    // The s suffix keeps the length: without it the string would end at the leading zero byte and
    // be empty. These bytes have no short escape, so their two halves become hex digits: 0x1F
    // gives 1 and F.
    check(str("\x00\x01\x1f\x7f"s), R"("\u0000\u0001\u001F\u007F")");
    // U+FFFD given as valid text decodes with a size of three bytes, which tells it from a bad
    // byte, reported with size one. It is escaped, not refused.
    check(str("a\uFFFDb"), R"("a\uFFFDb")");
    check(str("\u2028 & <x>"), "\"\u2028 & <x>\"");
    check(model::newInteger(a, 0), "0");
    check(model::newInteger(a, -17), "-17");
    check(model::newInteger(a, maxInt), "9223372036854775807");
    check(model::newInteger(a, minInt), "-9223372036854775808");
    check(num(1.0), "1.0");
    // The sign is taken from the scientific text, here -0e+00, so negative zero keeps it; a test
    // for d < 0 would lose it.
    check(num(-0.0), "-0.0");
    check(num(0.1), "0.1");
    check(num(123456.0), "123456.0");
    check(num(-1234.5678), "-1234.5678");
    // 1.23e-04 has exponent -4, so three zeros follow the point before the digits 123.
    check(num(0.000123), "0.000123");
    check(num(9007199254740993.0), "9007199254740992.0");
    check(num(1e15), "1000000000000000.0");
    // Exponent 15 is the last in plain notation; from 16 on the form is e-notation, without a plus
    // sign.
    check(num(1e16), "1e16");
    // The lower limit works alike: exponent -5 is still plain, with four zeros after the point,
    // while -6 is written as e-6, its leading zero dropped.
    check(num(0.00001), "0.00001");
    check(num(1.5e-6), "1.5e-6");
    check(num(6.626e-34), "6.626e-34");
    check(num(5e-324), "5e-324");
    check(num(std::numeric_limits<double>::max()), "1.7976931348623157e308");
    check(num(inf), "inf");
    check(num(-inf), "-inf");
    check(num(std::nan("")), "nan");
    check(num(-std::nan("")), "nan");
    check(model::newBool(a, true), "true");
    check(model::newBool(a, false), "false");
    check(offset(0, 0), "1979-05-27T07:32:09Z");
    check(offset(500'000'000, -8 * 3600), "1979-05-27T07:32:09.5-08:00");
    check(offset(120'000'000, 5 * 3600 + 1800), "1979-05-27T07:32:09.12+05:30");
    check(offset(1, -60), "1979-05-27T07:32:09.000000001-00:01");
    check(offset(999'999'999, (23 * 60 + 59) * 60), "1979-05-27T07:32:09.999999999+23:59");
    check(local(0), "1979-05-27T07:32:09");
    check(local(100'000), "1979-05-27T07:32:09.0001");
    check(b.dt(ValueType::Date, date(0, 1, 1)), "0000-01-01");
    check(b.dt(ValueType::Date, date(2000, 2, 29)), "2000-02-29");
    check(b.dt(ValueType::Time, clock(0, 0, 0, 0)), "00:00:00");
    check(b.dt(ValueType::Time, clock(23, 59, 59, 10)), "23:59:59.00000001");
}

// Keys made only of letters, digits, - and _ stay bare, even those that look like a number or a
// boolean. The rest are quoted, the empty key too, since nothing would stand before the equals
// sign.
TEST(Write, Keys) {
    struct Case {
        std::string key;
        std::string_view text;
    };
    const Case cases[] = {
        {"bare-_09AZaz", "bare-_09AZaz"         },
        {"1234",         "1234"                 },
        {"true",         "true"                 },
        {"",             R"("")"                },
        {"a.b",          R"("a.b")"             },
        {"a b",          R"("a b")"             },
        {"a\"b\\",       R"("a\"b\\")"          },
        {"a\tb\x01\x7f", R"("a\tb\u0001\u007F")"},
        {"\u00e9",       "\"\u00e9\""           },
        {"\uFFFD",       R"("\uFFFD")"          },
        {"[x]",          R"("[x]")"             },
        {"#",            R"("#")"               },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ast::Arena a;
        ast::Table t;
        t.Set(c.key, model::newInteger(a, 1));
        EXPECT_EQ(roundTrip(t), std::string(c.text) + " = 1\n");
        // The same key as a header and as a part of a dotted header.
        ast::Table outer;
        auto [v, inner] = model::newTable(a);
        outer.Set(c.key, v);
        auto [w, innermost] = model::newTable(a);
        inner->Set(c.key, w);
        innermost->Set("x", model::newInteger(a, 1));
        EXPECT_EQ(roundTrip(outer),
                  "[" + std::string(c.text) + "." + std::string(c.text) + "]\nx = 1\n");
    }
}

// --- Document layout ---

TEST(Write, Sections) {
    // Insertion order differs from the expected text: within a table, sorted plain pairs come
    // first and sorted sections after them. Z precedes x because bytes are compared, 0x5A before
    // 0x78, and it precedes [t.s] though it is added after s.
    Builder b;
    ast::Arena& a = b.arena;
    b.root->Set("a", model::newInteger(a, 1));
    ast::Table* t = b.table(b.root, "t");
    t->Set("x", model::newInteger(a, 2));
    b.table(t, "s")->Set("y", model::newInteger(a, 3));
    t->Set("Z", model::newInteger(a, 4));
    b.table(b.root, "empty");
    // only has no pairs, so [only.sub] creates it without a header of its own, while empty needs
    // its header because nothing else would mention it.
    b.table(b.table(b.root, "only"), "sub")->Set("z", model::newBool(a, true));
    ast::Array* aot = b.array(b.root, "aot", true);
    auto [t1, t1t] = model::newTable(a);
    t1t->Set("k", model::newInteger(a, 5));
    b.table(t1t, "in")->Set("deep", model::newInteger(a, 6));
    b.array(t1t, "inner");
    ASSERT_FALSE(aot->Append(t1));
    ASSERT_FALSE(aot->Append(model::newTable(a).first));
    ast::Array* arr = b.array(b.root, "arr");
    auto [i1, i1t] = model::newTable(a);
    i1t->Set("p", model::newInteger(a, 7));
    b.table(i1t, "q")->Set("r", model::newInteger(a, 8));
    ASSERT_FALSE(arr->Append(i1));
    ASSERT_FALSE(arr->Append(model::newTable(a).first));
    ast::Array* nested = b.array(b.root, "nested");
    auto [n1, n1a] = model::newArray(a, false);
    ASSERT_FALSE(n1a->Append(model::newInteger(a, 1)));
    ASSERT_FALSE(nested->Append(n1));
    ASSERT_FALSE(nested->Append(model::newArray(a, false).first));
    b.array(b.root, "none");

    EXPECT_EQ(roundTrip(*b.root), R"(a = 1
arr = [{ p = 7, q.r = 8 }, {}]
nested = [[1], []]
none = []

[[aot]]
inner = []
k = 5

[aot.in]
deep = 6

[[aot]]

[empty]

[only.sub]
z = true

[t]
Z = 4
x = 2

[t.s]
y = 3
)");
}

TEST(Write, EmptyDocument) {
    ast::Table t;
    EXPECT_EQ(roundTrip(t), "");
}

TEST(Write, RefusesTreesWithoutTOMLForm) {
    Builder b;
    ast::Arena& a = b.arena;
    struct Case {
        ast::Value* value;
        std::string_view message;
    };
    // Builds t.v = [{ x = array of tables }]. The inner array has an item, so its place inside
    // another array is what gets refused, not emptiness. The message names t.v because the key of
    // the pair stays set while its nested members are walked.
    auto [aotInArray, arr] = model::newArray(a, false);
    auto [tableItem, tableItemT] = model::newTable(a);
    auto [innerAot, innerAotA] = model::newArray(a, true);
    ASSERT_FALSE(innerAotA->Append(model::newTable(a).first));
    tableItemT->Set("x", innerAot);
    ASSERT_FALSE(arr->Append(tableItem));
    auto [badKey, badKeyT] = model::newTable(a);
    badKeyT->Set("k\xff", model::newInteger(a, 1));

    auto dt = [&](ValueType t, ast::DateTime d) { return b.dt(t, d); };
    const std::string_view range = "a date or time is out of range at key t.v";
    // Several values lie just past a limit: 1900 is no leap year, an offset of 30 seconds is no
    // whole minute, 86400 exceeds 86340, and 1e9 nanoseconds is one above the largest fraction.
    // \xed\xa0\x80 encodes a surrogate, which UTF-8 does not allow. A problem in a pair's value is
    // reported at its key, one found while opening a section in its table.
    const Case cases[] = {
        {model::newString(a,                  "a\xffz"),            "a string is not UTF-8 at key t.v"},
        {model::newString(a,                                   "\xed\xa0\x80"),                                      "a string is not UTF-8 at key t.v"},
        {dt(ValueType::Date, date(1900,2, 29)), range},
        {dt(ValueType::Date,                          date(10000,                                                              1, 1)), range},
        {dt(ValueType::Date,                              date(1979,                                                  13, 1)), range},
        {dt(ValueType::Time,clock(24,0, 0, 0)), range},
        {dt(ValueType::Time,                              clock(12,                                                  0, 60, 0)), range},
        {dt(ValueType::Time,clock(1,0, 0, 1e9)), range},
        {dt(ValueType::DateTime,                              full(0,                                                  30)), range},
        {dt(ValueType::DateTime,                            full(0,                                                                                          86400)), range},
        {model::newArray(a,                                true).first,                                               "an empty array of tables has no TOML form in table t.v"},
        {aotInArray,                  "an array of tables inside an array has no TOML form at key t.v"},
        {badKey,                                 "a key is not UTF-8 in table t.v"                                                 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ast::Table root;
        auto [tv, t] = model::newTable(a);
        root.Set("t", tv);
        t->Set("v", c.value);
        // Text already in the string shows that a failure cuts back to the old length; had it
        // started empty, clearing it would pass as well.
        std::string out = "kept";
        const auto err = Document(out, root);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->Message(), c.message);
        EXPECT_EQ(out, "kept");
    }
}

// --- Depth and size ---

// Far deeper than the call stack could follow: any recursion on the depth would crash.
constexpr size_t deep = 1'000'000;

TEST(Write, DeepTreesUseNoCallStack) {
    Builder b;
    ast::Table* t = b.root;
    for (size_t i = 0; i < deep; ++i) t = b.table(t, "a");
    t->Set("x", model::newInteger(b.arena, 1));
    std::string want = "[a";
    for (size_t i = 1; i < deep; ++i) want += ".a";
    want += "]\nx = 1\n";
    EXPECT_EQ(written(*b.root), want);

    Builder c;
    auto [v, arr] = model::newArray(c.arena, false);
    c.root->Set("v", v);
    // Counts from 1 because the array under v is the first of the deep levels. The innermost stays
    // empty, so the text is the opening brackets followed by as many closing ones.
    for (size_t i = 1; i < deep; ++i) {
        auto [inner, innerA] = model::newArray(c.arena, false);
        ASSERT_FALSE(arr->Append(inner));
        arr = innerA;
    }
    EXPECT_EQ(written(*c.root), "v = " + std::string(deep, '[') + std::string(deep, ']') + "\n");
}

TEST(Write, NestingTheDecoderReadsBack) {
    Builder b;
    ast::Table* t = b.root;
    ast::Array* arr = b.array(b.root, "arr");
    // A turn adds one table to the chain under a and two containers under arr: an inline table and
    // the array in it. With a limit of 10 the loop turns 4 times, and arr is 1 + 2 * 4 = 9
    // containers deep.
    for (int i = 0; i < read::MaxNestingDepth / 2 - 1; ++i) {
        t = b.table(t, "a");
        t->Set("x", model::newInteger(b.arena, i));
        auto [item, itemT] = model::newTable(b.arena);
        itemT->Set("y", model::newInteger(b.arena, i));
        auto [inner, innerA] = model::newArray(b.arena, false);
        itemT->Set("z", inner);
        ASSERT_FALSE(arr->Append(item));
        arr = innerA;
    }
    roundTrip(*b.root);
}

// Documents whose inline tables hold tables made by dotted keys, as deep as the reader's whole
// nesting limit: written as dotted keys again, they read back; as nested inline tables they
// would not.
TEST(Write, TablesInInlineTablesReadBack) {
    // The key has one part more than the limit, so it creates as many nested tables as the limit
    // counts before the final b.
    std::string deepKey = "b";
    for (int i = 0; i < read::MaxNestingDepth; ++i) deepKey += ".b";
    // The second document has empty tables among the dotted ones: they keep their braces, since a
    // prefix without members would write nothing and lose them. The third needs a new dotted
    // prefix for an inline table inside another.
    const std::string documents[] = {
        "a = [{" + deepKey + " = 1}]",
        "a = [{x.y = 1, x.z = [{p.q = {}, p.r = 2}], w = {}}]\n",
        "a = [[{" + deepKey + ".c = [{" + deepKey + " = 'end'}]}]]",
    };
    for (const std::string& doc : documents) {
        SCOPED_TRACE(doc.substr(0, 60));
        read::Outcome read = read::Run(doc);
        ASSERT_FALSE(read.Err) << read.Err->Message();
        const std::string text = written(*read.Root);
        EXPECT_EQ(decoded(text), ast::MakeTessel(*read.Root)) << text.substr(0, 200);
    }
}

// --- Random trees: whatever is written reads back the same ---

class RandomTree {
public:
    // The choices come from rng, so a seed names one tree and a failing seed can be run again. The
    // standard distributions may give other values with another library, and so another tree.
    explicit RandomTree(uint32_t seed) : rng(seed) {}

    // Fills a table whose entries may become sections. A key drawn twice is skipped before a value
    // is made, so the table can end up with fewer than n entries. At depth 0 value gives scalars
    // only, which ends the recursion.
    void fill(ast::Table& t, int depth) {
        const int n = pick(0, depth > 0 ? 5 : 3);
        for (int i = 0; i < n; ++i) {
            std::string k = key();
            if (t.Get(k) != nullptr) continue;
            t.Set(k, value(depth, true));
        }
    }

    ast::Arena arena;

private:
    std::mt19937 rng;

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    std::string text(bool forKey) {
        static const std::string_view pieces[] = {
            "a",      "b",          "Z",      "_",          "-",      "0",      "9",
            " ",      ".",          "\"",     "\\",         "'",      "#",      "=",
            "[",      "]",          "\t",     "\n",         "\r",     "\x01",   "\x1f",
            "\x7f",   "\0"sv,       "\u00e9", "\U0001F600", "\uFFFD", "\u2028", "\u00a0",
            "\u00ad", "\U0010FFFF", "<&>",    "\"\"\"",     "'''"};
        std::string s;
        const int n = pick(forKey ? 1 : 0, 6);
        for (int i = 0; i < n; ++i) s += pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)];
        return s;
    }

    std::string key() {
        // Two keys in three are one letter from a to f; so few choices make repeats common, which
        // the callers filter out.
        if (pick(0, 2) != 0) return std::string(1, static_cast<char>('a' + pick(0, 5)));
        return text(true);
    }

    double number() {
        switch (pick(0, 4)) {
            case 0:
                return std::bit_cast<double>(std::uniform_int_distribution<uint64_t>()(rng));
            case 1:
                return static_cast<double>(pick(-1000, 1000)) / 8;
            case 2: {
                // 1e15 and 1e16, like 1e-5 and 1e-6, lie on the two sides of a switch between
                // plain and e-notation.
                const double special[] = {0.0,
                                          -0.0,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::nan(""),
                                          std::numeric_limits<double>::denorm_min(),
                                          std::numeric_limits<double>::max(),
                                          1e15,
                                          1e16,
                                          1e-5,
                                          1e-6};
                return special[pick(0, static_cast<int>(std::size(special)) - 1)];
            }
            default:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
        }
    }

    ast::DateTime dateTime() {
        static constexpr int32_t days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        ast::DateTime d{pick(0, 9999), pick(1, 12), 1, pick(0, 23), pick(0, 59), pick(0, 59), 0, 0};
        // The length of the month is known only now, so the 1 set above is replaced. February
        // stops at 28, which is valid in any year; the exact cases cover a leap day.
        d.Day = pick(1, days[d.Month - 1] - (d.Month == 2 ? 1 : 0));
        const int32_t fractions[] = {0, pick(0, 999'999'999), pick(0, 999) * 1'000'000};
        d.Nanosecond = fractions[pick(0, 2)];
        // Drawn in minutes and turned into seconds, up to 1439 * 60 = 86340 either way, because
        // the writer refuses an offset that is not whole minutes.
        d.Offset = pick(0, 1) == 0 ? 0 : pick(-(23 * 60 + 59), 23 * 60 + 59) * 60;
        return d;
    }

    // kind runs from 0 to 7. The last four pick a date or time type by kind - 4, so a larger kind
    // would read past that array.
    ast::Value* scalar(int kind) {
        switch (kind) {
            case 0:
                return model::newString(arena, text(false));
            case 1:
                return model::newInteger(arena, std::uniform_int_distribution<int64_t>()(rng));
            case 2:
                return model::newFloat(arena, number());
            case 3:
                return model::newBool(arena, pick(0, 1) == 1);
            default: {
                const ValueType types[] = {ValueType::DateTime, ValueType::DateTimeLocal,
                                           ValueType::Date, ValueType::Time};
                ast::DateTime d = dateTime();
                const ValueType t = types[kind - 4];
                // The local types have no offset in TOML, so one left in the tree could not be
                // read back.
                if (t != ValueType::DateTime) d.Offset = 0;
                return ast::NewValue(arena, t, d);
            }
        }
    }

    // A value; arrays of tables only where headers can reach them.
    ast::Value* value(int depth, bool sectionsAllowed) {
        // 0 to 7 give a scalar, 8 a table, 9 and 10 a plain array, 11 an array of tables, or a
        // table where sections are not allowed. At depth 0 the draw stops at 7, so the recursion
        // ends.
        const int choice = pick(0, depth > 0 ? 11 : 7);
        if (choice < 8) return scalar(choice);
        if (choice == 8 || (choice == 11 && !sectionsAllowed)) {
            auto [v, t] = model::newTable(arena);
            const int n = pick(0, 3);
            for (int i = 0; i < n; ++i) {
                std::string k = key();
                if (t->Get(k) == nullptr) t->Set(k, value(depth - 1, sectionsAllowed));
            }
            return v;
        }
        if (choice == 9 || choice == 10) {
            auto [v, a] = model::newArray(arena, false);
            const int n = pick(0, 3);
            // One kind is drawn for the whole array, so item types are never mixed. Tables and
            // arrays as items need a depth above 1, which leaves a level for their members.
            const int itemKind = pick(0, depth > 1 ? 9 : 7);
            for (int i = 0; i < n; ++i) {
                ast::Value* item = nullptr;
                if (itemKind < 8) {
                    item = scalar(itemKind);
                } else if (itemKind == 8) {
                    auto [tv, t] = model::newTable(arena);
                    fillInline(*t, depth - 1);
                    item = tv;
                } else {
                    item = value(depth - 1, false);  // arrays of arrays: only arrays go in
                    // value may also return a scalar or a table; those stay unused in the arena,
                    // and the array ends up shorter than n.
                    if (item->Type() != ValueType::Array) continue;
                }
                EXPECT_FALSE(a->Append(item));
            }
            return v;
        }
        auto [v, a] = model::newArray(arena, true);
        // Starts at 1 because the writer refuses an empty array of tables. The items use fill,
        // since headers such as [[a.b]] reach the sections nested in them.
        const int n = pick(1, 3);
        for (int i = 0; i < n; ++i) {
            auto [tv, t] = model::newTable(arena);
            fill(*t, depth - 1);
            EXPECT_FALSE(a->Append(tv));
        }
        return v;
    }

    void fillInline(ast::Table& t, int depth) {
        const int n = pick(0, 3);
        for (int i = 0; i < n; ++i) {
            std::string k = key();
            if (t.Get(k) == nullptr) t.Set(k, value(depth, false));
        }
    }
};

// The layouts the options make; each must read back to the same tree.
std::vector<Options> layouts() {
    // The first of the five keeps the defaults. A width of 24 lets small tables go inline while
    // wider ones stay sections. The last joins inline tables with arrays on lines: only an array
    // that is itself a pair's value is split, and one inside an inline table stays on one line.
    std::vector<Options> all(5);
    all[1].Order = Options::KeyOrder::Sorted;
    all[1].InlineTables = true;
    all[2].InlineWidth = 24;
    all[2].Indent = "  ";
    all[3].Indent = "\t";
    all[3].ArrayItemsOnLines = true;
    all[4].InlineTables = true;
    all[4].ArrayItemsOnLines = true;
    return all;
}

TEST(Write, RandomTreesReadBack) {
    const std::vector<Options> options = layouts();
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE(seed);
        RandomTree r(seed);
        ast::Table root;
        r.fill(root, 4);
        roundTrip(root);
        for (size_t i = 0; i < options.size(); ++i) {
            SCOPED_TRACE(i);
            std::string text;
            ASSERT_FALSE(Document(text, root, options[i]));
            EXPECT_EQ(decoded(text), ast::MakeTessel(root)) << text;
        }
        if (HasFailure()) break;
    }
}

// --- Layouts and owning documents ---

const toml::Table& service() {
    // alpha, a plain pair, is added after two sections. Even in the table's own order it has to be
    // written before them, or it would be read as a key of the last section.
    static const toml::Table doc{
        {"name",     "svc"                                                                  },
        {"ports",    toml::Array{8080, 8443}                                                },
        {"server",   toml::Table{{"host", "h"}, {"tls", toml::Table{{"on", true}}}}         },
        {"replicas", toml::Array{toml::Table{{"id", 2}}, toml::Table{{"id", 1}, {"z", 0.5}}}},
        {"alpha",    1                                                                      },
    };
    return doc;
}

TEST(Write, LayoutsOfAnOwningDocument) {
    struct Case {
        std::string name;
        Options options;
        std::string want;
    };
    Options sorted;
    sorted.Order = Options::KeyOrder::Sorted;
    Options inlined;
    inlined.InlineTables = true;
    Options narrow;
    // { on = true } is exactly 13 bytes and goes inline. The inline form of server, { host = "h",
    // tls.on = true }, has 29, so server stays a section.
    narrow.InlineWidth = 13;
    narrow.Indent = "  ";
    Options lines;
    lines.ArrayItemsOnLines = true;
    // A header is indented one step less than its pairs: [server.tls] has two key parts, giving
    // two spaces before the header and four before its pairs.
    lines.Indent = "  ";
    // Named rather than {}: GCC 12 at -O2 takes a braced Options in the array for uninitialised.
    const Options plain;
    const Case cases[] = {
        {"document order",                plain,
         "name = \"svc\"\nports = [8080, 8443]\nalpha = 1\n\n[server]\nhost = \"h\"\n\n"
         "[server.tls]\non = true\n\n[[replicas]]\nid = 2\n\n[[replicas]]\nid = 1\nz = 0.5\n"    },
        {"sorted",                        sorted,
         "alpha = 1\nname = \"svc\"\nports = [8080, 8443]\n\n[[replicas]]\nid = 2\n\n"
         "[[replicas]]\nid = 1\nz = 0.5\n\n[server]\nhost = \"h\"\n\n[server.tls]\non = true\n"  },
        {"inline tables",                 inlined,
         "name = \"svc\"\nports = [8080, 8443]\nserver = { host = \"h\", tls.on = true }\n"
         "alpha = 1\n\n[[replicas]]\nid = 2\n\n[[replicas]]\nid = 1\nz = 0.5\n"                  },
        {"small tables inline, indented", narrow,
         "name = \"svc\"\nports = [8080, 8443]\nalpha = 1\n\n[server]\n  host = \"h\"\n"
         "  tls = { on = true }\n\n[[replicas]]\n  id = 2\n\n[[replicas]]\n  id = 1\n  z = 0.5\n"},
        {"array items on lines",          lines,
         "name = \"svc\"\nports = [\n  8080,\n  8443,\n]\nalpha = 1\n\n[server]\n  host = \"h\"\n\n"
         "  [server.tls]\n    on = true\n\n[[replicas]]\n  id = 2\n\n[[replicas]]\n  id = 1\n"
         "  z = 0.5\n"                                                                           },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        ASSERT_FALSE(Document(text, service(), c.options));
        EXPECT_EQ(text, c.want);
        const ParseResult back = Parse(text);
        ASSERT_TRUE(back) << back.Error()->Text;
        // This holds for the sorted text too, so the comparison of tables must not depend on key
        // order.
        EXPECT_EQ(back.ToTable(), service());
    }
    // A parsed document written in its own order.
    const ParseResult parsed = Parse("b = 1\na = 2\n[z]\ny = 3\n[c]\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(ToString(parsed.ToTable()), "b = 1\na = 2\n\n[z]\ny = 3\n\n[c]\n");
    std::string text;
    // Options{} matters: for a parsed tree the overload without options sorts, and would put a
    // before b.
    ASSERT_FALSE(Document(text, *parsed.Table(), Options{}));
    EXPECT_EQ(text, "b = 1\na = 2\n\n[z]\ny = 3\n\n[c]\n");
}

TEST(Write, StreamsPiecesAndSingleValues) {
    // A document larger than a piece comes in pieces that join to the string's text.
    toml::Table big;
    // The pairs take about 278,000 bytes, over four times ChunkSize, so several pieces are handed
    // over. Indexing creates the seven tables on first use.
    for (int i = 0; i < 20000; ++i) big["t" + std::to_string(i % 7)]["k" + std::to_string(i)] = i;
    const std::string whole = ToString(big);
    std::vector<std::string> pieces;
    ASSERT_FALSE(Document(
        [&](std::string_view p) {
            // Copies the piece, because the view points into the writer's buffer, which is cleared
            // after the call.
            pieces.emplace_back(p);
            return true;
        },
        big));
    EXPECT_GT(pieces.size(), 2U);
    std::string joined;
    for (const std::string& p : pieces) joined += p;
    EXPECT_EQ(joined, whole);
    const auto stopped = Document([](std::string_view) { return false; }, big);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->Message(), "the output failed: the sink took no more text");

    std::ostringstream os;
    os << service();
    std::string text;
    ASSERT_FALSE(Document(text, service()));
    EXPECT_EQ(os.str(), text);

    struct Case {
        toml::Value value;
        std::string want;
    };
    // Tables keep insertion order here, and a non-empty inner table becomes a dotted key. An array
    // of tables is written inline, as a lone value has no headers to use.
    const Case cases[] = {
        {8080,                                                   "8080"                  },
        {"a\"b",                                                 "\"a\\\"b\""            },
        {toml::Array{1, 2},                                      "[1, 2]"                },
        {toml::Table{{"b", 1}, {"a", toml::Table{{"x", "y"}}}},  "{ b = 1, a.x = \"y\" }"},
        {toml::Array{toml::Table{{"id", 1}}},                    "[{ id = 1 }]"          },
        {toml::Table{{"s", toml::Array{toml::Table{{"n", 1}}}}}, "{ s = [{ n = 1 }] }"   },
        {toml::Array{toml::Value(toml::Array{toml::Table{}})},   "[[{}]]"                },
        {toml::LocalDate{2024, 2, 29},                           "2024-02-29"            },
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_FALSE(Value(out, c.value));
        EXPECT_EQ(out, c.want);
        std::ostringstream one;
        one << c.value;
        EXPECT_EQ(one.str(), c.want);
    }

    // Trees without a form are refused, naming the key; a stream shows it as failed.
    const toml::Table mixed{
        {"m", toml::Table{{"a", toml::Array{1, "x"}}}}
    };
    std::string out;
    // The refusal comes while the owning document is turned into an arena tree, before the writer
    // runs, so out is never touched.
    const auto err = Document(out, mixed);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Message(),
              "an array mixing item types has no TOML form in this dialect at key m.a");
    EXPECT_TRUE(out.empty());
    std::ostringstream refused;
    refused << mixed;
    EXPECT_TRUE(refused.fail());
    EXPECT_THROW(ToString(mixed), std::invalid_argument);
}

}  // namespace
}  // namespace toml::write
