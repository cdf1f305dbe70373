// Documents as values: building and changing owning tables, taking a parsed document as one,
// deep equality, visiting, deep documents, and dates and times against std::chrono.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "toml/ast/value.hpp"
#include "toml/parse/parse.hpp"

namespace toml {
namespace {

// Collects the keys in the table's own iteration order. Comparing the result with a vector
// therefore checks order, which table equality ignores: DeepEquality below holds {a, b} equal to
// {b, a}.
std::vector<std::string> keysOf(const Table& t) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : t) keys.push_back(key);
    return keys;
}

// The steps share one table, and each expectation depends on the changes made before it, so moving
// a step changes what the later ones must expect.
TEST(OwningTable, BuildAndChangeKeepingOrder) {
    Table t{
        {"name", "a"                 },
        {"port", 8080                },
        {"tags", Array{"x", "y"}     },
        {"ok",   true                },
        {"db",   Table{{"user", "u"}}},
    };
    EXPECT_EQ(keysOf(t), (std::vector<std::string>{"name", "port", "tags", "ok", "db"}));
    EXPECT_EQ(t.Find("port")->Type(), ValueType::Integer);
    EXPECT_EQ(*t.Find("port")->GetIf<int64_t>(), 8080);
    EXPECT_EQ(t["tags"].AsArray()->size(), 2U);
    EXPECT_EQ(*(*t["tags"].AsArray())[1].GetIf<std::string>(), "y");
    EXPECT_TRUE(t.Contains("db"));
    EXPECT_FALSE(t.Contains("user"));

    // Insert and Emplace leave a key's value, a table above all, as it was.
    auto [db, added] = t.Insert("db", 5);
    EXPECT_FALSE(added);
    // The value handed back is the entry already stored, still the table with "user", and not the
    // rejected 5.
    EXPECT_TRUE(db.IsTable());
    EXPECT_FALSE(t.Emplace("name", "b").second);
    EXPECT_EQ(*t.Find("name")->GetIf<std::string>(), "a");
    EXPECT_TRUE(t.Emplace("ratio", 0.5).second);

    // Assign replaces in place; Erase keeps the others' order; operator[] implies a table.
    t.Assign("name", "b");
    EXPECT_TRUE(t.Erase("port"));
    // Erasing a key that is no longer there is reported by the result, not by an exception.
    EXPECT_FALSE(t.Erase("port"));
    // "server" does not exist yet: the first [] adds it at the end, and the second turns the new
    // entry into a table to hold "host".
    t["server"]["host"] = "h";
    t["tags"].AsArray()->push_back("z");
    // With "z" appended the array is x, y, z. Removing position 0 leaves y, z, which the
    // comparison below expects.
    t["tags"].AsArray()->Erase(0);
    EXPECT_EQ(keysOf(t), (std::vector<std::string>{"name", "tags", "ok", "db", "ratio", "server"}));
    EXPECT_EQ(*t.Find("name")->GetIf<std::string>(), "b");
    EXPECT_EQ(t["tags"], Value(Array{"y", "z"}));
    EXPECT_EQ(*t["server"].AsTable()->Find("host"), Value("h"));
    // "ok" stood at position 3 and moved to 2 when "port", at position 1, was erased. A lookup
    // still using the old position would land on "db".
    EXPECT_EQ(*t.Find("ok"), Value(true));  // the index follows the entries that moved

    // A repeated key in an initializer list throws, where Insert would just return false. The
    // parentheses around the table keep the macro from splitting its argument at the commas inside
    // the braces.
    EXPECT_THROW((Table{
                     {"k", 1},
                     {"k", 2}
    }),
                 std::invalid_argument);
    EXPECT_THROW(t["name"]["x"] = 1, std::invalid_argument);  // no key under a string
    // The array holds two items here. An index past the end throws and does not grow the array,
    // unlike a new key in a table.
    EXPECT_THROW(t["tags"][5] = 1, std::out_of_range);
    // Integers are stored as int64_t, so 2^64 - 1 does not fit and throws. The unsigned 7 below
    // fits and equals a plain 7.
    EXPECT_THROW(Value{std::numeric_limits<uint64_t>::max()}, std::out_of_range);
    EXPECT_EQ(Value(uint64_t{7}), Value(7));
}

TEST(OwningTable, ParsedDocumentTakenAsOne) {
    // Two [[servers]] headers append two tables to one array, and [a.b] creates "a" on the way to
    // "b".
    const ParseResult doc = Parse(
        "title = 'x'\n[server]\nport = 8080\nwhen = 1979-05-27T07:32:00Z\n"
        "[[servers]]\nname = 'a'\n[[servers]]\nname = 'b'\n[a.b]\nc = [[1], [2.5]]\n");
    ASSERT_TRUE(doc) << doc.Error()->Text;
    Table t = doc.ToTable();
    const Table want{
        {"title",   "x"                                                                  },
        {"server",
         Table{{"port", 8080}, {"when", OffsetDateTime{{1979, 5, 27}, {7, 32, 0, 0}, 0}}}},
        {"servers", Array{Table{{"name", "a"}}, Table{{"name", "b"}}}                    },
        {"a",       Table{{"b", Table{{"c", Array{Array{1}, Array{2.5}}}}}}              },
    };
    EXPECT_EQ(t, want);
    // Checked apart from the equality above, which would hold with the keys in any order.
    EXPECT_EQ(keysOf(t), (std::vector<std::string>{"title", "server", "servers", "a"}));
    t["server"]["port"] = 9090;
    EXPECT_NE(t, want);
    EXPECT_EQ(doc["server"]["port"].Get<int>(), 8080);  // the parsed document is untouched
    // A default-constructed result, with nothing parsed into it, converts to an empty table.
    EXPECT_EQ(ParseResult().ToTable(), Table());
}

TEST(DeepEquality, ValuesTablesAndArrays) {
    const OffsetDateTime utc{
        {1979, 5, 27},
        { 7,  32, 0,  0},
        0
    };
    // 08:32 at an offset of 3600 seconds is 07:32 UTC, the same instant as utc. The next value has
    // the same clock time at offset 0 and so lies an hour later.
    const OffsetDateTime paris{
        {1979, 5, 27},
        { 8,  32, 0,  0},
        3600
    };
    const OffsetDateTime later{
        {1979, 5, 27},
        { 8,  32, 0,  0},
        0
    };
    struct Case {
        Value a, b;
        bool equal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Types must match before values count, so integer 1 differs from float 1.0. Floats follow
    // neither plain == nor their bits: NaN equals NaN, yet 0.0 equals -0.0.
    const Case cases[] = {
        {1,                                1,                                true },
        {1,                                1.0,                              false},
        {"1",                              1,                                false},
        {nan,                              nan,                              true },
        {0.0,                              -0.0,                             true },
        {utc,                              paris,                            true },
        {utc,                              later,                            false},
        {LocalDate{2000, 1, 2},            LocalDateTime{{2000, 1, 2}, {}},  false},
        {Table{{"a", 1}, {"b", 2}},        Table{{"b", 2}, {"a", 1}},        true },
        {Table{{"a", 1}},                  Table{{"a", 1}, {"b", 2}},        false},
        {Table{{"a", 1}},                  Table{{"b", 1}},                  false},
        {Array{1, 2},                      Array{2, 1},                      false},
        {Array{Array{1}, Table{{"x", 1}}}, Array{Array{1}, Table{{"x", 1}}}, true },
        {Array{Array{1}},                  Array{Array{2}},                  false},
        {Array{},                          Table{},                          false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
        // The swapped order matters for tables of different size: a comparison that walked just
        // the left side's keys would find {a} equal to {a, b}.
        EXPECT_EQ(c.b == c.a, c.equal);
        const Value copy = c.a;
        EXPECT_EQ(copy, c.a);
    }
}

TEST(Visit, EachTypeAsItself) {
    const Value values[] = {
        "s",         1,           1.5,      true,           OffsetDateTime{}, LocalDateTime{},
        LocalDate{}, LocalTime{}, Array{1}, Table{{"k", 1}}};
    std::vector<std::string> seen;
    for (const Value& v : values) {
        // The lambda is instantiated once per stored type, so its branches need if constexpr:
        // x.size() would not compile for an integer. The explicit return type lets literals and
        // built strings share one result type.
        seen.push_back(Visit(
            [](const auto& x) -> std::string {
                using X = std::remove_cvref_t<decltype(x)>;
                if constexpr (std::is_same_v<X, std::string>) return "string " + x;
                if constexpr (std::is_same_v<X, int64_t>) return "integer";
                if constexpr (std::is_same_v<X, double>) return "float";
                if constexpr (std::is_same_v<X, bool>) return "bool";
                if constexpr (std::is_same_v<X, Array>)
                    return "array of " + std::to_string(x.size());
                if constexpr (std::is_same_v<X, Table>)
                    return "table of " + std::to_string(x.size());
                // The four date and time types have no branch of their own and end here, which
                // gives the four equal entries in the expected list.
                return "date or time";
            },
            v));
        EXPECT_EQ(std::string(ast::TypeName(v.Type())) == "table", v.IsTable());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"string s", "integer", "float", "bool",
                                              "date or time", "date or time", "date or time",
                                              "date or time", "array of 1", "table of 1"}));
}

// Copying, comparing and destroying walk with stacks of their own: a document far deeper
// than the call stack could take (the sanitizer build has the smaller frames to spare).
TEST(DeepDocuments, CopyCompareAndDestroyWithoutRecursion) {
    constexpr int depth = 200'000;
    Value tables = Table{
        {"leaf", 1}
    };
    Value arrays = Array{1};
    for (int i = 0; i < depth; ++i) {
        Table t;
        // Moving matters at this depth: a copy at each step would duplicate i levels at step i,
        // about 2 * 10^10 levels over the loop.
        t.Insert("t", std::move(tables));
        t.Insert("n", i);
        tables = std::move(t);
        Array a;
        a.push_back(std::move(arrays));
        arrays = std::move(a);
    }
    Value copy = tables;
    EXPECT_EQ(copy, tables);
    Value* inner = &copy;
    // After depth steps the pointer stands on the innermost table, the one holding "leaf".
    for (int i = 0; i < depth; ++i) inner = inner->AsTable()->Find("t");
    inner->AsTable()->Assign("leaf", 2);
    // The sole difference lies 200,000 levels down, so the comparison has to reach the bottom. It
    // also shows that the copy shares no state with the original.
    EXPECT_NE(copy, tables);
    const Value arraysCopy = arrays;
    EXPECT_EQ(arraysCopy, arrays);
    copy = arrays;  // the deep table is destroyed by the assignment
    EXPECT_EQ(copy, arrays);

    // From a parsed document nested as deep as its headers allow.
    std::string text = "[a";
    // The header ends up with 50,001 key parts, each one a table inside the one before.
    for (int i = 0; i < 50'000; ++i) text += ".a";
    text += "]\nx = 1\n";
    const ParseResult doc = Parse(text);
    ASSERT_TRUE(doc) << doc.Error()->Text;
    const Table owned = doc.ToTable();
    // Two separate conversions of one document are compared, so neither side shares its tables
    // with the other through copying.
    EXPECT_EQ(owned, doc.ToTable());
}

TEST(DateTimes, OrderedAndConvertedWithChrono) {
    using namespace std::chrono;
    const OffsetDateTime utc{
        {1979, 5, 27 },
        { 7,  32, 0, 500},
        0
    };
    // 08:31 at +1 hour is 07:31 UTC, a minute before utc although its clock reads later. Ordering
    // by the written fields would get this wrong.
    const OffsetDateTime early{
        {1979, 5, 27},
        { 8,  31, 0,  0},
        3600
    };
    // 23:32 on the 26th, eight hours behind UTC, is 07:32 on the 27th: the same instant as utc
    // under another date.
    const OffsetDateTime west{
        {1979, 5, 26 },
        { 23,  32, 0, 500},
        -8 * 3600
    };
    EXPECT_LT(early, utc);
    EXPECT_EQ(west, utc);
    EXPECT_GT((OffsetDateTime{
                  {1979, 5, 27 },
                  { 7,  32, 0, 501},
                  0
    }),
              west);
    // The larger unit decides first: 1999 comes before 2000 although its month and day are higher.
    // The comparisons below do the same with hours and then with date before time.
    EXPECT_LT((LocalDate{1999, 12, 31}), (LocalDate{2000, 1, 1}));
    EXPECT_LT((LocalTime{7, 59, 59, 999}), (LocalTime{8, 0, 0, 0}));
    EXPECT_LT((LocalDateTime{
                  {2000, 1, 1},
                  { 23,   0, 0, 0}
    }),
              (LocalDateTime{{2000, 1, 2}, {}}));

    const sys_time<nanoseconds> instant = sys_days(1979y / May / 27) + 7h + 32min + 500ns;
    EXPECT_EQ(utc.ToChrono(), instant);
    EXPECT_EQ(west.ToChrono(), instant);
    const OffsetDateTime back = OffsetDateTime::FromChrono(instant, -8h);
    // Date, time and offset are compared one by one because == on OffsetDateTime looks at the
    // instant alone and would accept a result with the wrong offset.
    EXPECT_EQ(back.Date, west.Date);
    EXPECT_EQ(back.Time, west.Time);
    EXPECT_EQ(back.Offset, west.Offset);
    // One second before the epoch belongs to the previous day. Dividing -1 second by a day with
    // truncation gives day 0, so the conversion must round down.
    EXPECT_EQ(OffsetDateTime::FromChrono(sys_days(1970y / January / 1) - 1s).Date,
              (LocalDate{1969, 12, 31}));

    EXPECT_EQ((LocalDate{2024, 2, 29}).ToChrono(), 2024y / February / 29);
    EXPECT_EQ(LocalDate::FromChrono(2024y / February / 29), (LocalDate{2024, 2, 29}));
    EXPECT_EQ((LocalTime{23, 59, 58, 7}).ToChrono().to_duration(), 23h + 59min + 58s + 7ns);
    EXPECT_EQ(LocalTime::FromChrono(hh_mm_ss<nanoseconds>(1h + 2min + 3s + 4ns)),
              (LocalTime{1, 2, 3, 4}));
    const LocalDateTime local{
        {9999, 12, 31},
        { 23,  59, 59,  0}
    };
    // Seconds are asked for because 64-bit nanoseconds since 1970 end in the year 2262, far short
    // of 9999. 86399 is 24 * 3600 - 1, the last second of the day.
    EXPECT_EQ(local.ToChrono<seconds>(), local_days(9999y / December / 31) + 86399s);
    EXPECT_EQ(LocalDateTime::FromChrono(local.ToChrono<seconds>()), local);
}

// --- Conversions ---

TEST(Conversions, FloatingTypesInRangeAndExactIntegers) {
    const ParseResult doc = Parse(
        "port = 8080\nbig = 9007199254740993\nmax = 9223372036854775807\nneg = -4\n"
        "half = 0.5\nhuge = 1e300\ninf = -inf\ntiny = 1e-300\n");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc["port"].As<double>(), 8080.0);
    EXPECT_EQ(doc["port"].As<float>(), 8080.0F);
    EXPECT_EQ(doc["neg"].As<long double>(), -4.0L);
    EXPECT_FALSE(doc["big"].As<double>());  // 2^53 + 1 has no double
    // 2^53 + 1 needs 54 significant bits, which a long double with a 64-bit significand has.
    EXPECT_EQ(doc["big"].As<long double>(), 9007199254740993.0L);
    EXPECT_FALSE(doc["max"].As<double>());  // rounds up to 2^63
    EXPECT_EQ(doc["half"].As<float>(), 0.5F);
    EXPECT_FALSE(doc["huge"].As<float>());
    // The document holds a double, so the expected value is the double nearest 1e300, widened. A
    // 1e300L literal could be a closer and therefore different number.
    EXPECT_EQ(doc["huge"].As<long double>(), static_cast<long double>(1e300));
    // Infinity converts although it exceeds the largest finite float; the range check that stops
    // 1e300 does not apply to it.
    EXPECT_EQ(doc["inf"].As<float>(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(doc["tiny"].As<float>(), 0.0F);  // underflow is rounding, not range
    EXPECT_EQ(doc["half"].ValueOr(1.0F), 0.5F);
    try {
        // Get throws where As returns empty. The failure on the next line is reached only if no
        // exception comes.
        doc["huge"].Get<float>();
        ADD_FAILURE() << "no AccessError";
    } catch (const AccessError& e) {
        EXPECT_STREQ(e.what(),
                     "huge (line 6, column 8): expected float from -3.40282e+38 to 3.40282e+38, "
                     "found float 1e+300");
    }
}

TEST(Conversions, ContainersAndCheckedStructure) {
    const ParseResult doc = Parse(
        "ports = [80, 443]\nnames = [['a'], ['b', 'c']]\nusers = 3\n"
        "limits = { cpu = 2, mem = 512 }\nmixed = { a = 1, b = 'x' }\n[db]\nhost = 'h'\n");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc["ports"].Get<std::vector<int>>(), (std::vector<int>{80, 443}));
    EXPECT_EQ(doc["names"].Get<std::vector<std::vector<std::string>>>(),
              (std::vector<std::vector<std::string>>{
                  {"a" },
                  { "b", "c"}
    }));
    // A std::array needs exactly as many items as its size. Two match here, and the size 3 case
    // below is an error.
    EXPECT_EQ((doc["ports"].Get<std::array<uint16_t, 2>>()), (std::array<uint16_t, 2>{80, 443}));
    EXPECT_EQ((doc["limits"].Get<std::map<std::string, int>>()), (std::map<std::string, int>{
                                                                     {"cpu", 2  },
                                                                     {"mem", 512}
    }));
    EXPECT_EQ((doc["limits"].Get<std::unordered_map<std::string, double>>().at("mem")), 512.0);
    // A missing key gives nullopt, but a present value of the wrong type is still an error, as the
    // db.host case below shows.
    EXPECT_EQ(doc["timeout"].Get<std::optional<int>>(), std::nullopt);
    EXPECT_EQ(doc["ports"][1].Get<std::optional<int>>(), 443);
    EXPECT_EQ(doc["db"].Get<Table>(), (Table{
                                          {"host", "h"}
    }));
    EXPECT_EQ(doc["ports"].Get<Array>(), (Array{80, 443}));
    EXPECT_EQ(doc["ports"][0].Get<Value>(), Value(80));
    EXPECT_FALSE(doc["users"].As<std::vector<int>>());
    EXPECT_EQ(doc["ports"].ValueOr(std::vector<int>{1}), (std::vector<int>{80, 443}));
    // The fallback also stands in for a value that exists but does not convert, here the integer
    // 3.
    EXPECT_EQ(doc["users"].ValueOr(std::vector<int>{1}), (std::vector<int>{1}));
    EXPECT_EQ(doc["db"].GetTable()["host"].Get<std::string>(), "h");
    EXPECT_EQ(doc["ports"].GetArray().Size(), 2U);

    // Errors name the item or entry that did not convert.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { doc["users"].GetArray(); },
         "users (line 3, column 9): expected array, found integer"                                       },
        {[&] { doc["users"].GetTable(); },
         "users (line 3, column 9): expected table, found integer"                                       },
        {[&] { doc["nobody"].GetTable(); },                       "nobody: expected table, found nothing"},
        {[&] { doc["users"].Get<std::vector<int>>(); },
         "users (line 3, column 9): expected array, found integer"                                       },
        {[&] { doc["names"].Get<std::vector<std::string>>(); },
         "names[0] (line 2, column 10): expected string, found array"                                    },
        {[&] { doc["mixed"].Get<std::map<std::string, int>>(); },
         "mixed.b (line 5, column 22): expected integer, found string"                                   },
        {[&] { doc["ports"].Get<std::array<int, 3>>(); },
         "ports (line 1, column 9): expected array of 3 items, found array of 2 items"                   },
        {[&] { doc["db"]["host"].Get<std::optional<int>>(); },
         "db.host (line 7, column 8): expected integer, found string"                                    },
        {[&] { doc["ports"].Get<Table>(); },
         "ports (line 1, column 9): expected table, found array"                                         },
    };
    for (const auto& [read, message] : cases) {
        try {
            read();
            ADD_FAILURE() << "no AccessError for " << message;
        } catch (const AccessError& e) {
            // The whole text is compared, so the path and position count too: "names[0]" points at
            // the inner array in column 10, and "nobody", being absent, has no position.
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// A program's own type for the conversion tests. host and port are required when read, while tags
// and weight may be missing. The defaulted == compares member by member, which lets vectors of
// endpoints be compared.
struct Endpoint {
    std::string host;
    uint16_t port = 0;
    std::vector<std::string> tags;
    std::optional<double> weight;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

}  // namespace
}  // namespace toml

// Specializes the conversion for Endpoint in both directions; containers of endpoints use it for
// their elements. It stands outside the unnamed namespace because a specialization must be
// declared in a namespace enclosing its template, and it must come before the first use that would
// instantiate it.
template <>
struct toml::Convert<toml::Endpoint> {
    static Endpoint From(const View& v) {
        // Called for its exception alone: a value that is no table is reported as such, before the
        // lookup of "host" can fail with a less direct message.
        v.GetTable();
        // Braced initializers are evaluated left to right, so with several bad members the error
        // names the first. A "tags" of the wrong type falls back to an empty list, whereas a
        // "weight" of the wrong type throws.
        return {v["host"].Get<std::string>(), v["port"].Get<uint16_t>(),
                v["tags"].ValueOr(std::vector<std::string>{}),
                v["weight"].Get<std::optional<double>>()};
    }
    static Value To(const Endpoint& e) {
        Table t{
            {"host", e.host           },
            {"port", e.port           },
            {"tags", ValueFrom(e.tags)}
        };
        // An empty optional adds no key at all, so reading the table back gives nullopt again.
        InsertIfPresent(t, "weight", e.weight);
        return t;
    }
};

namespace toml {
namespace {

TEST(Conversions, AProgramsOwnTypeBothWays) {
    const ParseResult doc = Parse(
        "[[endpoints]]\nhost = 'a'\nport = 80\nweight = 2\n"
        "[[endpoints]]\nhost = 'b'\nport = 8443\ntags = ['tls']\n"
        "[[broken]]\nhost = 'c'\nport = 70000\n");
    ASSERT_TRUE(doc);
    const auto endpoints = doc["endpoints"].Get<std::vector<Endpoint>>();
    // The integer weight = 2 is read as the double 2.0, and the absent tags of the first endpoint
    // become an empty list.
    const std::vector<Endpoint> want{
        {"a", 80,   {},      2.0         },
        {"b", 8443, {"tls"}, std::nullopt}
    };
    EXPECT_EQ(endpoints, want);
    // Port 70000 exceeds 65535, the largest uint16_t. One element that does not convert makes the
    // whole vector fail.
    EXPECT_FALSE(doc["broken"].As<std::vector<Endpoint>>());
    EXPECT_THROW(doc["broken"].Get<std::vector<Endpoint>>(), AccessError);

    const Value written = ValueFrom(endpoints);
    // Writing does not restore the source text exactly: weight comes back as the float 2.0, not
    // the integer 2, and the first endpoint gains an empty tags array. The second has no weight
    // key.
    EXPECT_EQ(written, (Array{
                           Table{{"host", "a"}, {"port", 80}, {"tags", Array{}}, {"weight", 2.0}},
                           Table{{"host", "b"},             {"port", 8443},             {"tags", Array{"tls"}}   }
    }));
    // A map with string keys becomes a table, with each mapped value going through
    // Convert<Endpoint>::To.
    EXPECT_EQ(ValueFrom(std::map<std::string, Endpoint>{
                  {"x", want[1]}
    }),
              Value(Table{{"x", Convert<Endpoint>::To(want[1])}}));
}

}  // namespace
}  // namespace toml
