/*
 * Compares whole output strings, from single scalars up to trees a million levels deep, and checks
 * how the text is cut into pieces and stopped. The fixture's helpers allocate from one arena, so
 * the nodes they build stay valid for the whole test and can be nested freely inside one another.
 */
#include "toml/ast/string.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace toml::ast {
namespace {

class TextForm : public testing::Test {
protected:
    Arena arena;
    template <typename X>
    Value* value(ValueType type, X data) {
        return NewValue(arena, type, std::move(data));
    }
    Value* str(std::string s) { return value(types::String, std::move(s)); }
    Value* integer(int64_t i) { return value(types::Integer, i); }
    // Entries are set in the order given, which lets a case list keys unsorted and expect them
    // sorted.
    Value* table(std::initializer_list<std::pair<std::string, Value*>> entries,
                 ValueType type = types::Table) {
        Table* t = arena.NewTable();
        for (const auto& [k, v] : entries) t->Set(k, v);
        return value(type, t);
    }
    Value* array(std::initializer_list<Value*> items, ValueType type = types::Array) {
        Array* a = NewArray(arena);
        // Append gives a false result on success. The check is an EXPECT because ASSERT needs a
        // function that returns void.
        for (Value* v : items) EXPECT_FALSE(a->Append(v));
        return value(type, a);
    }
};

TEST_F(TextForm, Values) {
    // One value serves all four date and time types. The fraction 120000000 loses its trailing
    // zeros and prints as .12; the offset of -28800 seconds is -480 minutes, so -08:00, and the
    // local types leave it out.
    const DateTime dt{1979, 5, 27, 7, 32, 0, 120000000, -28800};
    const double inf = std::numeric_limits<double>::infinity();
    // Its magnitude does not fit in int64_t, so it catches a writer that negates before converting
    // to unsigned.
    const int64_t minInt = std::numeric_limits<int64_t>::min();
    struct Case {
        Value* v;
        std::string_view text;
    };
    // clang-format off
    const Case cases[] = {
        {str("a\"b\t"),                                       R"("a\"b\t")"},
        // Go-like quoting, unlike the JSON writer.
        {str("\a\x01\x7f\xff"),                               R"("\a\x01\u007f\xff")"},
        {str("<&>\u00e9"),                                    "\"<&>\u00e9\""},
        {integer(42),                                         "42"},
        {integer(minInt),                                     "-9223372036854775808"},
        {value(types::Float, 1e6),                            "1e+06"},
        {value(types::Float, -inf),                           "-Inf"},
        {value(types::Bool, true),                            "true"},
        {value(types::DateTime, dt),                          "1979-05-27T07:32:00.12-08:00"},
        {value(types::DateTimeLocal, dt),                     "1979-05-27 07:32:00.12"},
        {value(types::Date, dt),                              "1979-05-27"},
        {value(types::Time, dt),                              "07:32:00.12"},
        {array({integer(1), integer(2)}),                     "[1, 2]"},
        {array({}),                                           "[]"},
        {array({array({}), array({integer(1)})}),             "[[], [1]]"},
        {array({table({}), table({})}, types::ArrayOfTables), "[{}, {}]"},
        {table({{"b", integer(2)}, {"a", integer(1)}}),       R"({"a": 1, "b": 2})"},
        {table({{"x y", table({})}}, types::ImplicitTable),   R"({"x y": {}})"},
        {table({}),                                           "{}"},
        {table({{"\x01\a", integer(1)}}),                     R"({"\x01\a": 1})"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Names the failing row by its expected text.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(String(*c.v), c.text);
    }
}

TEST_F(TextForm, TableAndStream) {
    Table t;
    t.Set("k", value(types::String, std::string("v")));
    EXPECT_EQ(String(t), R"({"k": "v"})");
    std::ostringstream os;
    os << t << ' ' << *integer(3);
    EXPECT_EQ(os.str(), R"({"k": "v"} 3)");
}

// The text form streams like the tagged JSON: bounded pieces that join to the whole, and a
// stop at the first refused piece.
TEST_F(TextForm, WriteStringInPieces) {
    Array* items = NewArray(arena);
    std::string want = "[";
    // The numbers take 138890 digits, and separators and brackets bring the text to 198890 bytes.
    // Two full pieces need ChunkSize to be at most half of that.
    for (int64_t i = 0; i < 30000; ++i) {
        ASSERT_FALSE(items->Append(integer(i)));
        want += (i == 0 ? "" : ", ") + std::to_string(i);
    }
    want += "]";
    const Value* v = value(types::Array, items);
    std::vector<std::string> pieces;
    auto write = [&pieces](std::string_view piece) {
        pieces.emplace_back(piece);
        // Takes the first piece and refuses the second. The refused piece is recorded too, so a
        // count above two would show that writing went on after the refusal.
        return pieces.size() < 2;
    };
    EXPECT_FALSE(WriteString(*v, write));
    ASSERT_EQ(pieces.size(), 2U);
    EXPECT_EQ(pieces[0] + pieces[1], want.substr(0, 2 * ChunkSize));

    pieces.clear();
    EXPECT_TRUE(WriteString(*v, [&pieces](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    std::string joined;
    for (const std::string& p : pieces) {
        EXPECT_LE(p.size(), ChunkSize);
        joined += p;
    }
    EXPECT_EQ(joined, want);
    EXPECT_EQ(String(*v), want);
}

TEST(StringDepth, MillionNestedTablesAndArrays) {
    // Deep enough that a writer recursing once per level would likely overflow the call stack.
    constexpr size_t deep = 1'000'000;
    Document doc = NewDocument();
    ASSERT_FALSE(
        doc.SetKeyValuePair(Key(deep, "a"), NewValue(doc.arena(), types::Integer, int64_t{1})));
    // The loop starts at 1 because the last key holds the integer, not a table. With a depth of 3
    // the text would be {"a": {"a": {"a": 1}}}.
    std::string want = "{";
    for (size_t i = 1; i < deep; ++i) want += R"("a": {)";
    want += R"("a": 1)";
    want.append(deep, '}');
    EXPECT_EQ(String(*doc.Root), want);

    // Builds from the inside out. Unlike tables of one member, each array opens a frame in the
    // walker, so this half makes its frame stack a million deep.
    Value* v = NewValue(doc.arena(), types::Integer, int64_t{1});
    for (size_t i = 0; i < deep; ++i) {
        Array* a = NewArray(doc.arena());
        ASSERT_FALSE(a->Append(v));
        v = NewValue(doc.arena(), types::Array, a);
    }
    EXPECT_EQ(String(*v), std::string(deep, '[') + "1" + std::string(deep, ']'));
}

}  // namespace
}  // namespace toml::ast
