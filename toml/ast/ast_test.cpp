/*
 * Checks with GoogleTest the tree that holds a TOML document: typed values, tables, arrays, the
 * arena that stores them, and the document that places headers and key/value pairs. Values come
 * from NewValue on an arena and are then put in a Table, an Array or a Document, whose current
 * table decides where the next pair lands. The document tests write their steps as short TOML-like
 * text, which run splits, apply turns into one document call each, and String renders back as a
 * tree to compare. Placement calls and Append return an optional error, so a false result means
 * success. Misuse by the caller instead ends the process with code 2, which the tests check with
 * EXPECT_EXIT.
 */
#include "toml/ast/ast.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "toml/ast/string.hpp"

namespace toml::ast {
namespace {

// --- Types and values ---

TEST(ValueType, OneNameEach) {
    struct Case {
        ValueType type;
        std::string_view name;
    };
    const Case cases[] = {
        {ValueType::String,        "string"         },
        {ValueType::Integer,       "integer"        },
        {ValueType::Float,         "float"          },
        {ValueType::Bool,          "bool"           },
        {ValueType::DateTime,      "datetime"       },
        {ValueType::DateTimeLocal, "datetime-local" },
        {ValueType::Date,          "date"           },
        {ValueType::Time,          "time"           },
        {ValueType::Array,         "array"          },
        {ValueType::Table,         "table"          },
        {ValueType::ImplicitTable, "implicit-table" },
        {ValueType::ArrayOfTables, "array-of-tables"},
    };
    for (const Case& c : cases) {
        // The name must come out the same from the function and from the stream operator, as
        // messages may be built either way.
        EXPECT_EQ(TypeName(c.type), c.name);
        std::ostringstream os;
        os << c.type;
        EXPECT_EQ(os.str(), c.name);
    }
}

// A type known when compiled takes only its own kind of data.
template <typename Tag, typename X>
concept Makes = requires(Arena& arena, Tag tag, X x) {
    // A requires-expression only asks whether the call would compile, so a refused pairing makes
    // the concept false instead of stopping the build.
    NewValue(arena, tag, x);
};
static_assert(Makes<decltype(types::Integer), int64_t>);
static_assert(!Makes<decltype(types::Integer), std::string>);
// An int is refused although it would convert to int64_t, which is why the tests below spell out
// int64_t{7} rather than 7.
static_assert(!Makes<decltype(types::Integer), int>);
// A string literal is refused as well; callers have to build the std::string themselves.
static_assert(!Makes<decltype(types::String), const char*>);
static_assert(Makes<decltype(types::String), std::string>);
static_assert(!Makes<decltype(types::Bool), int64_t>);
static_assert(Makes<decltype(types::Date), DateTime>);
// Both sides are pointers to containers here, yet a table type does not take an array;
// ArrayOfTables does, because its data is an Array.
static_assert(!Makes<decltype(types::Table), Array*>);
static_assert(Makes<decltype(types::ArrayOfTables), Array*>);
// With a ValueType the check of type against data waits until run time, but int is no kind of data
// a value can hold, so it already fails while compiling.
static_assert(!Makes<ValueType, int>);

TEST(NewValue, TypeAndDataAgree) {
    Arena arena;
    Value* v = NewValue(arena, types::Integer, int64_t{7});
    EXPECT_EQ(v->Type(), ValueType::Integer);
    EXPECT_EQ(v->IntegerData(), 7);
    // A new value has the default Position until SetWhere gives it one.
    EXPECT_EQ(v->Where(), Position{});
    v->SetWhere({3, 9});
    EXPECT_EQ(v->Where(), (Position{3, 9}));
    EXPECT_EQ(NewValue(arena, ValueType::Time, DateTime{})->Type(), ValueType::Time);
    EXPECT_EQ(NewValue(arena, types::String, std::string("x"))->StringData(), "x");
}

TEST(NewValue, RunTimeTypeOfAnotherKindIsFatal) {
    Arena arena;
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
    // The pattern is matched against the child's error output, hence the escaped parentheses.
    EXPECT_EXIT(NewValue(arena, ValueType::String, int64_t{1}), testing::ExitedWithCode(2),
                "NewValue\\(\\): a value of type string cannot hold this data");
    EXPECT_EXIT(NewValue(arena, ValueType::Array, arena.NewTable()), testing::ExitedWithCode(2),
                "NewValue\\(\\): a value of type array cannot");
    EXPECT_EXIT(NewValue(arena, ValueType::Integer, DateTime{}), testing::ExitedWithCode(2),
                "NewValue\\(\\): a value of type integer cannot");
    // Making the bool value succeeds; it is reading it as an integer that ends the process. The
    // cast to void drops a result that is never reached.
    EXPECT_EXIT((void)NewValue(arena, types::Bool, true)->IntegerData(), testing::ExitedWithCode(2),
                "value of type bool read as data of another kind");
}

// --- Tables ---

TEST(Table, KeepsDocumentOrderAndFindsEveryKey) {
    // Across the size where the table starts to keep an index, and the sizes where its
    // storage moves to blocks of its own and grows there.
    for (size_t n :
         {size_t{0}, size_t{1}, size_t{8}, size_t{9}, size_t{33}, size_t{1000}, size_t{70000}}) {
        SCOPED_TRACE(n);
        Arena arena;
        Table t;
        std::vector<std::string> keys;
        // The keys are all different: 7919 and 100003 share no factor, so the remainders do not
        // repeat for i below 100003, and n stops at 70000. The first three are "0x", "7919" and
        // "15838x".
        for (size_t i = 0; i < n; ++i) {
            // Not in byte order: the order is the one of insertion.
            keys.push_back(std::to_string((i * 7919) % 100003) + (i % 2 ? "" : "x"));
            // The vector moves its strings whenever it grows, so the table must hold its own copy
            // of the key and not a view of keys.back().
            t.Set(keys.back(), NewValue(arena, types::Integer, static_cast<int64_t>(i)));
        }
        ASSERT_EQ(t.Size(), n);
        size_t i = 0;
        for (const TableEntry e : t) {
            // Stops before keys[i] would be read past its end, should the table yield more entries
            // than were set.
            ASSERT_LT(i, n);
            EXPECT_EQ(e.Key, keys[i]);
            EXPECT_EQ(e.Value->IntegerData(), static_cast<int64_t>(i));
            ++i;
        }
        EXPECT_EQ(i, n);
        for (size_t k = 0; k < n; ++k) {
            // ASSERT rather than EXPECT, because the next line dereferences the result.
            ASSERT_NE(t.Get(keys[k]), nullptr);
            EXPECT_EQ(t.Get(keys[k])->IntegerData(), static_cast<int64_t>(k));
        }
        // Stored keys begin with a digit, so neither of these two can match. With n = 0 this also
        // covers a lookup in a table that never had an entry.
        EXPECT_EQ(t.Get("absent"), nullptr);
        EXPECT_EQ(t.Get(""), nullptr);
    }
}

TEST(Table, SetOfAKnownKeyReplacesInPlace) {
    for (size_t n : {size_t{3}, size_t{20}}) {
        Arena arena;
        Table t;
        for (size_t i = 0; i < n; ++i)
            t.Set("k" + std::to_string(i), NewValue(arena, types::Bool, true));
        Value* v = NewValue(arena, types::Bool, false);
        t.Set("k1", v);
        // An unchanged size shows that the second Set of "k1" added no entry; the iterator below
        // shows that it kept its place as the second one.
        EXPECT_EQ(t.Size(), n);
        EXPECT_EQ(t.Get("k1"), v);
        auto it = t.begin();
        ++it;
        EXPECT_EQ((*it).Key, "k1");
        EXPECT_EQ((*it).Value, v);
    }
}

// --- Storage in the arena ---

// Tables, arrays and documents keep copies of the text they are given, and the arena keeps
// every piece alive across its blocks, small or larger than a block.
TEST(Arena, KeepsCopiesOfTextAndEveryPieceAcrossBlocks) {
    // Declared first and so destroyed last: the values, items and the standalone table's entries
    // all point into this arena.
    auto arena = std::make_shared<Arena>();
    Document doc = NewDocument(arena);
    Table standalone;  // grows in an arena of its own
    std::vector<Value*> values;
    std::vector<std::string> texts;
    Array* items = NewArray(*arena);
    // Most texts have i % 40 characters, so 0 to 39. Five of them, at i = 999, 1999 and so on up
    // to 4999, have 2 MiB plus i.
    for (size_t i = 0; i < 5000; ++i) {
        // Sizes from empty to well beyond a block, so some pieces get blocks of their own.
        std::string text(i % 1000 == 999 ? (size_t{1} << 21) + i : i % 40,
                         static_cast<char>('a' + i % 26));
        texts.push_back(text);
        values.push_back(NewValue(*arena, types::String, text));
        ASSERT_FALSE(items->Append(values.back()));
        std::string key = "k" + std::to_string(i);
        standalone.Set(key, values.back());
        std::string part = "p" + std::to_string(i % 7);
        // These are views into part and key, so the document sees the caller's own buffers and has
        // to copy whatever it keeps.
        const std::vector<std::string_view> parts{part, key};
        // No header is opened, so each pair starts at the root and the pairs share seven tables,
        // p0 to p6. For i = 9 the key is p2.k9.
        ASSERT_FALSE(doc.SetKeyValuePair(KeyView(parts), values.back()));
        // The caller's text changes afterwards; what was stored must not.
        key.assign(key.size(), '#');
        // The new text has the old length and so reuses the same buffer; a view kept by mistake
        // would now read as a row of # characters.
        part.assign(part.size(), '#');
        text.assign(text.size(), '#');
    }
    ASSERT_EQ(items->Size(), values.size());
    ASSERT_EQ(standalone.Size(), values.size());
    // Reading back starts only after everything is stored, so damage done to an early piece by a
    // later allocation shows too.
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string key = "k" + std::to_string(i);
        ASSERT_EQ(values[i]->StringData(), texts[i]) << i;
        ASSERT_EQ((*items)[i], values[i]);
        ASSERT_EQ(standalone.EntryAt(i).Key, key);
        ASSERT_EQ(standalone.Get(key), values[i]);
        const Value* part = doc.Root->Get("p" + std::to_string(i % 7));
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(part->TableData()->Get(key), values[i]);
    }
}

// Texts built in pieces keep every byte wherever they grow: at the end of a block, moved to a
// new block, in a block of their own, and when other allocations come between the pieces.
TEST(TextBuilder, KeepsTextsBuiltInPiecesWhereverTheyGrow) {
    struct Case {
        const char* name;
        std::vector<size_t> pieces;  // sizes of the pieces, each written in one Room
        bool interleave;             // a value is made from the arena between pieces
    };
    const Case cases[] = {
        {"empty",                         {},                               false},
        {"empty pieces",                  {0, 0},                           true },
        {"small",                         {5, 7},                           false},
        {"past its block",                {200, 300, 400, 500},             false},
        {"moved by others",               {100, 100, 100},                  true },
        {"beyond a quarter block",        {100, 5000, 20000},               true },
        {"larger than the largest block", {(size_t{1} << 20) + 3, 1 << 21}, false},
    };
    // One arena serves all cases and rounds, so each text starts wherever the previous ones left
    // the current block.
    auto arena = std::make_shared<Arena>();
    std::vector<std::pair<Value*, std::string>> made;
    std::vector<std::pair<Value*, int64_t>> others;
    // Repeating the cases starts each of them at other fill levels of the blocks, which reaches
    // more of the ways a text can grow.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TextBuilder text(*arena);
            std::string want;
            for (size_t n : c.pieces) {
                // Room may hand back a different address each time, as the text may have moved, so
                // the pointer is fetched anew for each piece.
                char* room = text.Room(n + 2);  // more room than is written
                for (size_t i = 0; i < n; ++i) {
                    // The letters run on from piece to piece, so a lost or swapped piece changes
                    // the text. For pieces of 5 and 7 the first is "abcde" and the second
                    // "fghijkl".
                    room[i] = static_cast<char>('a' + (want.size() + i) % 26);
                }
                want.append(room, n);
                // Wrote takes the end of what was really written. The two spare characters asked
                // for above must not become part of the text.
                text.Wrote(room + n);
                if (c.interleave) {
                    // This allocation falls between two pieces of an unfinished text, so the text
                    // cannot count on the space right behind it being free.
                    others.emplace_back(NewValue(*arena, types::Integer, int64_t{round}), round);
                }
            }
            // Finish is called even when no Room was asked for; the result is then a string value
            // with empty text.
            made.emplace_back(text.Finish(), want);
            ASSERT_EQ(made.back().first->Type(), ValueType::String);
        }
    }
    // Checked only after all rounds, so that a text or integer overwritten by a later one is
    // found.
    for (const auto& [v, want] : made) ASSERT_EQ(v->StringData(), want);
    for (const auto& [v, want] : others) ASSERT_EQ(v->IntegerData(), want);
}

TEST(Arena, DateTimesAndHeadersKeepTheirData) {
    Document doc = NewDocument();
    // The last field is the offset from UTC in seconds: -28800 / 3600 = -8, printed below as
    // -08:00.
    const DateTime dt{1979, 5, 27, 7, 32, 0, 999999999, -28800};
    Value* v = NewValue(doc.arena(), types::DateTime, dt);
    EXPECT_EQ(v->DateTimeData(), dt);
    std::string part = "header part longer than a short string";
    // The part is long enough for std::string to keep it outside the object, and it is overwritten
    // right after, so CurrentKey must own its text.
    ASSERT_FALSE(doc.OpenTable(KeyView(std::vector<std::string_view>{part, "b"})));
    part.assign(part.size(), '#');
    EXPECT_EQ(doc.CurrentKey, (Key{"header part longer than a short string", "b"}));
    // The pair goes into the table the header opened, so it appears under "b" and not at the root.
    ASSERT_FALSE(doc.SetKeyValuePair({"when"}, v));
    EXPECT_EQ(
        String(*doc.Root),
        R"({"header part longer than a short string": {"b": {"when": 1979-05-27T07:32:00.999999999-08:00}}})");
}

// --- Append ---

TEST(Append, FirstItemSetsTheType) {
    Arena arena;
    Array* a = NewArray(arena);
    // Before the first item there is no item type, and ItemType returns an empty optional. The
    // first Append fixes it for the later ones.
    EXPECT_FALSE(a->ItemType());
    EXPECT_EQ(a->Size(), 0U);
    EXPECT_EQ(a->begin(), a->end());

    Value* v = NewValue(arena, types::Integer, int64_t{1});
    ASSERT_FALSE(a->Append(v));
    EXPECT_EQ(a->ItemType(), ValueType::Integer);
    EXPECT_EQ(a->Size(), 1U);
    EXPECT_EQ((*a)[0], v);
    EXPECT_EQ(a->Last(), v);
}

TEST(Append, KeepsOrder) {
    Arena arena;
    Array* a = NewArray(arena);
    std::vector<Value*> values;
    for (int64_t i = 0; i < 3; ++i) {
        values.push_back(NewValue(arena, types::Integer, i));
        ASSERT_FALSE(a->Append(values.back()));
    }
    EXPECT_EQ(a->Size(), 3U);
    EXPECT_EQ(std::vector<Value*>(a->begin(), a->end()), values);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ((*a)[i], values[i]);
    EXPECT_EQ(a->Last(), values.back());
}

// A value of type: any data of the kind that type holds.
Value* anyValueOf(Arena& arena, ValueType type) {
    // This uses the NewValue that checks at run time, so the data in each branch must be of the
    // kind its type holds; a wrong pairing would end the test process.
    switch (type) {
        case ValueType::String:
            return NewValue(arena, type, std::string("s"));
        case ValueType::Integer:
            return NewValue(arena, type, int64_t{1});
        case ValueType::Float:
            return NewValue(arena, type, 1.0);
        case ValueType::Bool:
            return NewValue(arena, type, true);
        case ValueType::Array:
        case ValueType::ArrayOfTables:
            return NewValue(arena, type, NewArray(arena));
        case ValueType::Table:
        case ValueType::ImplicitTable:
            return NewValue(arena, type, arena.NewTable());
        // The four date and time types are left, and all of them hold a DateTime.
        default:
            return NewValue(arena, type, DateTime{});
    }
}

TEST(Append, TypeRule) {
    struct Case {
        ValueType first, second;
        const char* err;  // empty: the second value is accepted
    };
    // clang-format off
    const Case cases[] = {
        {ValueType::Integer,       ValueType::Float,         "type mismatch in array of integers: found an item of type float"},
        {ValueType::Date,          ValueType::Time,          "type mismatch in array of dates: found an item of type time"},
        {ValueType::DateTimeLocal, ValueType::DateTime,      "type mismatch in array of datetime-locals: found an item of type datetime"},
        {ValueType::Table,         ValueType::ImplicitTable, "type mismatch in array of tables: found an item of type implicit-table"},
        {ValueType::String,        ValueType::String,        ""},
        {ValueType::Array,         ValueType::Array,         ""},
        {ValueType::Table,         ValueType::Table,         ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(TypeName(c.first)) + " then " + std::string(TypeName(c.second)));
        Arena arena;
        Array* a = NewArray(arena);
        Value* first = anyValueOf(arena, c.first);
        ASSERT_FALSE(a->Append(first));
        // The second item is compared by its exact type. Even Table and ImplicitTable do not mix,
        // although both hold a Table.
        auto err = a->Append(anyValueOf(arena, c.second));
        if (*c.err == '\0') {
            EXPECT_FALSE(err);
            EXPECT_EQ(a->Size(), 2U);
            continue;
        }
        ASSERT_TRUE(err);
        EXPECT_EQ(err->Message(), c.err);
        // The refused item leaves no trace.
        EXPECT_EQ(a->Size(), 1U);
        EXPECT_EQ(a->ItemType(), c.first);
        EXPECT_EQ((*a)[0], first);
        EXPECT_EQ(a->Last(), first);
    }
}

TEST(Append, NestedArraysOfOtherItemTypesMix) {
    Arena arena;
    Array* ints = NewArray(arena);
    ASSERT_FALSE(ints->Append(NewValue(arena, types::Integer, int64_t{1})));
    Array* strs = NewArray(arena);
    ASSERT_FALSE(strs->Append(NewValue(arena, types::String, std::string("x"))));
    Array* outer = NewArray(arena);
    // The outer array looks only at the type of its items, which is Array both times, and not at
    // what those arrays contain. So [[1], ["x"]] is accepted.
    EXPECT_FALSE(outer->Append(NewValue(arena, types::Array, ints)));
    EXPECT_FALSE(outer->Append(NewValue(arena, types::Array, strs)));
    EXPECT_EQ(outer->Size(), 2U);
}

// --- Document ---

TEST(NewDocument, RootIsCurrent) {
    Document doc = NewDocument();
    // Pairs that come before any header therefore land in the root.
    EXPECT_EQ(doc.Root, doc.Current);
    EXPECT_TRUE(doc.CurrentKey.empty());
    ASSERT_FALSE(doc.SetKeyValuePair({"k"}, NewValue(doc.arena(), types::Bool, true)));
    ASSERT_NE(doc.Root->Get("k"), nullptr);
    EXPECT_EQ(doc.Root->Get("k")->Type(), types::Bool);

    auto arena = std::make_shared<Arena>();
    // The document shares ownership of the arena it is given, so values made from that arena live
    // at least as long as the document.
    EXPECT_EQ(NewDocument(arena).sharedArena(), arena);
}

// A step written the way TOML spells it: "[a.b]", "[[a]]" or "k.x = V" with V one of 1, 2,
// {x=1}, {y=1}, [1] and [{x=1}]. Key parts are split at dots.
Key splitKey(std::string_view text) {
    // The key starts with one empty part and each dot adds another. "a.b" gives {"a", "b"}, and a
    // text without dots gives a single part.
    Key key(1);
    for (char ch : text) {
        if (ch == '.') {
            key.emplace_back();
        } else {
            key.back() += ch;
        }
    }
    return key;
}

Value* makeValue(Arena& arena, std::string_view text) {
    if (text == "1" || text == "2") return NewValue(arena, types::Integer, int64_t{text[0] - '0'});
    // Only the one letter after the brace is read, and the value is fixed at 1, so "{y=1}" becomes
    // a table with y set to 1.
    if (text.front() == '{') {
        Table* t = arena.NewTable();
        t->Set(std::string(text.substr(1, 1)), NewValue(arena, types::Integer, int64_t{1}));
        return NewValue(arena, types::Table, t);
    }
    // What is left is an array with one item. Its brackets are cut off and the rest goes through
    // makeValue again, so "[{x=1}]" becomes an array holding the table {x=1}. The first item of an
    // array sets its type, so the result of Append is ignored.
    Array* a = NewArray(arena);
    (void)a->Append(makeValue(arena, text.substr(1, text.size() - 2)));
    return NewValue(arena, types::Array, a);
}

std::optional<PlacementError> apply(Document& doc, std::string_view step) {
    // The double bracket has to be tested first, since "[[a]]" also starts with a single one.
    if (step.starts_with("[["))
        return doc.OpenArrayOfTables(splitKey(step.substr(2, step.size() - 4)));
    if (step.starts_with("[")) return doc.OpenTable(splitKey(step.substr(1, step.size() - 2)));
    // For "k.x = 1" the separator is found at 3: the key is "k.x" and the value starts at 6.
    const size_t eq = step.find(" = ");
    return doc.SetKeyValuePair(splitKey(step.substr(0, eq)),
                               makeValue(doc.arena(), step.substr(eq + 3)));
}

// Runs steps separated by "; ", all but the last expected to succeed; returns the outcome of
// the last one.
std::optional<PlacementError> run(Document& doc, std::string_view steps) {
    // In "[a.b]; [a]" the separator is found at 5, so "[a.b]" is applied and "[a]" remains. The
    // view is a copy, so the caller's steps are not shortened.
    for (size_t end; (end = steps.find("; ")) != std::string_view::npos;
         steps.remove_prefix(end + 2)) {
        auto err = apply(doc, steps.substr(0, end));
        // The message is streamed only when the check fails, so an empty optional is not
        // dereferenced.
        EXPECT_FALSE(err) << err->Message();
    }
    return apply(doc, steps);
}

TEST(Document, AllowedRedefinitions) {
    struct Case {
        std::string_view steps;
        std::string_view tree;  // the root's text form afterwards
    };
    // The text form lists keys in byte order, not in document order: "a = {x=1}; [a.b]" shows b
    // before x. A header or pair that passes through an array of tables goes into its last
    // element, which is why the second [a.b] after two [[a]] fills the second table.
    const Case cases[] = {
  // Tables opened by headers.
        {"[a.b]; [a]",                 R"({"a": {"b": {}}})"              },
        {"a.b = 1; [a]",               R"({"a": {"b": 1}})"               },
        {"a = {x=1}; [a.b]",           R"({"a": {"b": {}, "x": 1}})"      },
        {"[a.b.c]; [a]; [a.b]",        R"({"a": {"b": {"c": {}}}})"       },
 // Arrays of tables.
        {"[[a]]; [[a]]",               R"({"a": [{}, {}]})"               },
        {"[[a]]; [a.b]",               R"({"a": [{"b": {}}]})"            },
        {"[[a]]; [[a.b]]",             R"({"a": [{"b": [{}]}]})"          },
        {"[[a]]; [a.b]; [[a]]; [a.b]", R"({"a": [{"b": {}}, {"b": {}}]})" },
        {"[[a]]; x = 1; [[a]]; x = 2", R"({"a": [{"x": 1}, {"x": 2}]})"   },
 // Key/value pairs.
        {"k.x = 1; k.y = 2",           R"({"k": {"x": 1, "y": 2}})"       },
        {"k = {y=1}; k.x = 1",         R"({"k": {"x": 1, "y": 1}})"       },
        {"[t]; x.y = 1; z = 2",        R"({"t": {"x": {"y": 1}, "z": 2}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Document doc = NewDocument();
        auto err = run(doc, c.steps);
        EXPECT_FALSE(err) << err->Message();
        EXPECT_EQ(String(*doc.Root), c.tree);
    }
}

// The path in a message ends at the part that is in the way, not at the full key: "a = 1; [a.b]"
// names [a]. For pairs it starts with the current header, so x under [t] is [t->x]; elements of an
// array of tables add no index. A table implied by a longer header may be opened once, and a
// second time is refused.
TEST(Document, RefusedRedefinitions) {
    struct Case {
        std::string_view steps, err;
    };
    // clang-format off
    const Case cases[] = {
        // Tables opened by headers.
        {"[a]; [a]",               "invalid table: table value already exists at key [a]"},
        {"[a.b]; [a]; [a]",        "invalid table: table value already exists at key [a]"},
        {"[[a]]; [a]",             "invalid table: array-of-tables value already exists at key [a]"},
        {"a = {x=1}; [a]",         "invalid table: table value already exists at key [a]"},
        {"a = 1; [a.b]",           "invalid table: integer value already exists at key [a]"},
        {"a = [1]; [a.b]",         "invalid table: array value already exists at key [a]"},
        {"a = [{x=1}]; [a.b]",     "invalid table: array value already exists at key [a]"},
        {"[a.b.c]; [a.b]; [a.b]",  "invalid table: table value already exists at key [a->b]"},
        {"[t]; x = 1; [t.x.y]",    "invalid table: integer value already exists at key [t->x]"},
        // Arrays of tables.
        {"[a]; [[a]]",             "invalid table array: table value already exists at key [a]"},
        {"[a.b]; [[a]]",           "invalid table array: implicit-table value already exists at key [a]"},
        {"a = 1; [[a.b]]",         "invalid table array: integer value already exists at key [a]"},
        {"a = [{x=1}]; [[a]]",     "invalid table array: array value already exists at key [a]"},
        // Key/value pairs.
        {"k = 1; k = 2",           "invalid key/value pair: integer value already exists at key [k]"},
        {"[t]; x = 1; x = 1",      "invalid key/value pair: integer value already exists at key [t->x]"},
        {"k.x = 1; k = 1",         "invalid key/value pair: implicit-table value already exists at key [k]"},
        {"[t]; k = {y=1}; k.y = 2", "invalid key/value pair: integer value already exists at key [t->k->y]"},
        {"[[a]]; [[a]]; x.y = 1; x.y.z = 2",
                                   "invalid key/value pair: integer value already exists at key [a->x->y]"},
        // The walk fails deep down: nothing is created on the way.
        {"x.y = 1; x.y.z.w = 2",   "invalid key/value pair: integer value already exists at key [x->y]"},
        {"a = 1; [a.b.c]",         "invalid table: integer value already exists at key [a]"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Document doc = NewDocument();
        // Splits off the last step, the one to be refused. Each row has at least two steps, so a
        // separator is always found.
        const size_t last = c.steps.rfind("; ");
        ASSERT_FALSE(run(doc, c.steps.substr(0, last)));
        // The text form is taken before the refused step, so a table created halfway along a
        // failed path would show as a difference.
        const std::string before = String(*doc.Root);
        auto err = apply(doc, c.steps.substr(last + 2));
        ASSERT_TRUE(err);
        EXPECT_EQ(err->Message(), c.err);
        EXPECT_EQ(String(*doc.Root), before);
        // The key path is the one the message names, part by part.
        std::string named;
        // Joins the parts the way the message does: {"t", "x"} gives "t->x".
        for (const std::string& part : err->KeyPath()) {
            named += (named.empty() ? "" : "->") + formatKeyName(part);
        }
        EXPECT_TRUE(c.err.ends_with(" at key [" + named + "]")) << named;
        // Nothing here was placed by a parse, so nothing has a place to point at.
        EXPECT_FALSE(err->FirstDefined());
    }
}

TEST(Document, HeadersSetCurrent) {
    Document doc = NewDocument();
    ASSERT_FALSE(doc.OpenTable({"a", "b"}));
    EXPECT_EQ(doc.CurrentKey, (Key{"a", "b"}));
    Value* a = doc.Root->Get("a");
    ASSERT_NE(a, nullptr);
    // The header [a.b] only implies a, so a is marked as implicit and may still be opened by a
    // header of its own.
    EXPECT_EQ(a->Type(), types::ImplicitTable);
    Table* b = a->TableData()->Get("b")->TableData();
    EXPECT_EQ(doc.Current, b);

    // An implied table becomes a defined one, in place.
    ASSERT_FALSE(doc.OpenTable({"a"}));
    // The same Value changes its type, so pointers to it taken earlier stay valid and b remains
    // inside.
    EXPECT_EQ(doc.Root->Get("a"), a);
    EXPECT_EQ(a->Type(), types::Table);
    EXPECT_EQ(doc.Current, a->TableData());

    ASSERT_FALSE(doc.OpenArrayOfTables({"t"}));
    Array* tables = doc.Root->Get("t")->ArrayData();
    EXPECT_EQ(tables->ItemType(), types::Table);
    EXPECT_EQ(doc.Current, tables->Last()->TableData());
    ASSERT_FALSE(doc.OpenArrayOfTables({"t"}));
    // The second [[t]] appends to the same array, so the pointer taken before still sees both
    // tables, and the new one becomes current.
    EXPECT_EQ(tables->Size(), 2U);
    EXPECT_EQ(doc.Current, tables->Last()->TableData());

    // A refused header leaves the root current.
    ASSERT_TRUE(doc.OpenTable({"t"}));
    EXPECT_EQ(doc.Current, doc.Root);
    EXPECT_TRUE(doc.CurrentKey.empty());
    // Moves current away from the root first, so that the checks after the next refusal cannot
    // pass on a leftover state.
    ASSERT_FALSE(doc.OpenTable({"x"}));
    ASSERT_TRUE(doc.OpenArrayOfTables({"a", "b"}));
    EXPECT_EQ(doc.Current, doc.Root);
    EXPECT_TRUE(doc.CurrentKey.empty());
}

TEST(Document, PairsKeepCurrent) {
    Document doc = NewDocument();
    ASSERT_FALSE(doc.OpenTable({"t"}));
    Table* t = doc.Current;
    ASSERT_FALSE(
        doc.SetKeyValuePair({"a", "b"}, NewValue(doc.arena(), types::Integer, int64_t{1})));
    // The dotted key creates table a inside t on its way to b, but only headers move the current
    // table, so the next pair would still go into t.
    EXPECT_EQ(doc.Current, t);
    EXPECT_EQ(doc.CurrentKey, Key{"t"});
}

TEST(Document, EmptyKeyIsFatal) {
    Document doc = NewDocument();
    EXPECT_EXIT(detail::DocumentAccess::makeTablePath(doc, Key{}), testing::ExitedWithCode(2),
                "makeTablePath\\(\\): empty key provided; a key must have at least one key part");
}

TEST(FormatKeyName, QuotesAllButWords) {
    struct Case {
        std::string_view part, shown;
    };
    // The dash makes the difference to isBareKey: "a-1" is quoted here although it could stand
    // bare in TOML. Quoting keeps é as it is but escapes quotes and control characters.
    const Case cases[] = {
        {"a_1",  "a_1"      },
        {"Az09", "Az09"     },
        {"a-1",  R"("a-1")" },
        {"a b",  R"("a b")" },
        {"a.b",  R"("a.b")" },
        {"",     R"("")"    },
        {"é",   R"("é")"  },
        {"a\"b", R"("a\"b")"},
        {"\t",   R"("\t")"  },
        {"\x01", R"("\x01")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(formatKeyName(c.part), c.shown);
    }
}

TEST(IsBareKey, LettersDigitsUnderscoreAndDashOnly) {
    // Digits alone or a single dash are enough for a bare key; the empty text below is not.
    for (std::string_view bare : {"a", "Az09", "a_b-c", "-", "1234"}) {
        EXPECT_TRUE(detail::isBareKey(bare)) << bare;
    }
    for (std::string_view quoted : {"", "a b", "a.b", "é", "a\"b", "\x7f", "a=b"}) {
        EXPECT_FALSE(detail::isBareKey(quoted)) << quoted;
    }
}

TEST(DaysInMonth, GregorianLeapYears) {
    struct Case {
        int32_t year, month, days;
    };
    // 1900 is divisible by 100 but not by 400 and so has 28 days in February, while 2000 and year
    // 0 are divisible by 400 and have 29. Months count from 1.
    const Case cases[] = {
        {2023, 1,  31},
        {2023, 2,  28},
        {2024, 2,  29},
        {1900, 2,  28},
        {2000, 2,  29},
        {0,    2,  29},
        {2023, 4,  30},
        {9999, 12, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
}

TEST(FormatKeyPath, CurrentKeyThenKeyUpToEnd) {
    struct Case {
        Key current, key;
        // Index of the last part of key to show, itself included: with {"a", "b", "c"} and 0 only
        // a appears.
        size_t end;
        std::string_view shown;
    };
    const Case cases[] = {
        {{},                   {"a", "b"},      1, "[a->b]"               },
        {{},                   {"a", "b", "c"}, 0, "[a]"                  },
        {{"servers", "alpha"}, {"x"},           0, "[servers->alpha->x]"  },
        {{"a b"},              {"", "c-d"},     1, R"(["a b"->""->"c-d"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Document doc = NewDocument();
        // Set directly, without opening a header. The path is built from the key parts alone, so
        // the tables they name need not exist.
        doc.CurrentKey = c.current;
        EXPECT_EQ(detail::DocumentAccess::formatKeyPath(doc, c.key, c.end), c.shown);
    }
}

}  // namespace
}  // namespace toml::ast
