/*
 * Checks the tagged JSON writers in three ways: against fixed texts, against simple byte-by-byte
 * reference writers on seeded random input, and against texts assembled by loops for deep, large
 * and streamed trees. Most tests build nodes in an Arena, pass the root to MakeTessel and compare
 * the whole text, with scalar() supplying the frame of a leaf. The streaming tests pass
 * WriteTessel a Pieces receiver, which records what it is handed and can refuse a piece. Their
 * expected text comes from toJSON and MakeTessel, so they rest on the escape and tree tests that
 * come before them.
 */
#include "toml/ast/tessel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toolkit/base/text.hpp"

namespace toml::ast {
namespace {

using namespace std::string_view_literals;

std::string scalar(std::string_view tag, std::string_view text) {
    return R"({"type": ")" + std::string(tag) + R"(", "value": ")" + std::string(text) + "\"}";
}

TEST(ToJSON, Escapes) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"",                 R"("")"                            },
        {"plain text",       R"("plain text")"                  },
        {"a\"b\\c",          R"("a\"b\\c")"                     },
        {"\n\r\t",           R"("\n\r\t")"                      },
        {"\b\f",             R"("\u0008\u000c")"                },
        {"\x00\x01\x1f"sv,   R"("\u0000\u0001\u001f")"          },
        {"Tom & <Jerry>",    R"("Tom \u0026 \u003cJerry\u003e")"},
        {"\x7f",             "\"\x7f\""                         },
        {"\u00e9\U0001F600", "\"\u00e9\U0001F600\""             },
        {"a\u2028b\u2029",   R"("a\u2028b\u2029")"              },
        {"\xff",             R"("\ufffd")"                      },
        {"x\xe2\x82y",       R"("x\ufffd\ufffdy")"              },
        {"\xed\xa0\x80",     R"("\ufffd\ufffd\ufffd")"          },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(toJSON(c.in), c.out);
    }
}

TEST(RenderValue, Frame) {
    EXPECT_EQ(renderValue("integer", "42"), R"({"type": "integer", "value": "42"})");
    // Shows that the value goes through the same escaping as toJSON, so callers of renderValue
    // pass raw text.
    EXPECT_EQ(renderValue("string", "<"), R"({"type": "string", "value": "\u003c"})");
}

// The data of a scalar case, of whichever kind its type holds.
using Item = std::variant<std::string, int64_t, double, bool>;

TEST(MakeTessel, Scalars) {
    const double inf = std::numeric_limits<double>::infinity();
    // The smallest int64 has no positive counterpart, so a writer that simply negates before
    // taking digits would overflow. Its text, 19 digits and a sign, is also exactly IntegerMax
    // bytes long.
    const int64_t minInt = std::numeric_limits<int64_t>::min();
    struct Case {
        ValueType type;  // also the tag
        Item data;
        std::string_view text;
    };
    // The float cases sit on both sides of the switch to exponent form: 100000 and 0.0001 stay
    // positional, while 1e+06 and 1e-05 do not. Exponents have a sign and at least two digits.
    // Negative zero keeps its sign, and the infinities and NaN are written as words.
    const Case cases[] = {
        {types::String,  std::string("a<b"),    R"(a\u003cb)"         },
        {types::String,  std::string("\x01\f"), R"(\u0001\u000c)"     },
        {types::Integer, int64_t{0},            "0"                   },
        {types::Integer, int64_t{-42},          "-42"                 },
        {types::Integer, minInt,                "-9223372036854775808"},
        {types::Bool,    true,                  "true"                },
        {types::Bool,    false,                 "false"               },
        {types::Float,   1e6,                   "1e+06"               },
        {types::Float,   123456.0,              "123456"              },
        {types::Float,   100000.0,              "100000"              },
        {types::Float,   1.5e-7,                "1.5e-07"             },
        {types::Float,   0.0001,                "0.0001"              },
        {types::Float,   0.00001,               "1e-05"               },
        {types::Float,   3.1415,                "3.1415"              },
        {types::Float,   6.626e-34,             "6.626e-34"           },
        {types::Float,   1.0,                   "1"                   },
        {types::Float,   -0.0,                  "-0"                  },
        {types::Float,   inf,                   "+Inf"                },
        {types::Float,   -inf,                  "-Inf"                },
        {types::Float,   std::nan(""),          "NaN"                 },
    };
    Arena arena;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The visit passes NewValue the C++ type that the variant holds, so the data of a case
        // must be of the kind its ValueType calls for; nothing in the table itself checks that the
        // two agree.
        const Value* v =
            std::visit([&](const auto& data) { return NewValue(arena, c.type, data); }, c.data);
        EXPECT_EQ(MakeTessel(*v), scalar(TypeName(c.type), c.text));
    }
}

TEST(MakeTessel, OffsetDateTimes) {
    // Fixes the date and the clock, so that the cases differ only in nanoseconds and in the
    // offset, which is given in seconds: 19800 is 5 * 3600 + 30 * 60, written +05:30.
    auto at = [](int32_t ns, int32_t offset) {
        return DateTime{1979, 5, 27, 7, 32, 0, ns, offset};
    };
    struct Case {
        DateTime dt;
        std::string_view text;
    };
    // clang-format off
    const Case cases[] = {
        {at(0, 0),                 "1979-05-27T07:32:00Z"},
        {at(500000000, -8 * 3600), "1979-05-27T07:32:00.5-08:00"},
        {at(120000000, 19800),     "1979-05-27T07:32:00.12+05:30"},
        {at(1, 0),                 "1979-05-27T07:32:00.000000001Z"},
        {at(999999999, 60),        "1979-05-27T07:32:00.999999999+00:01"},
        // Offsets count whole minutes; the hours may pass two digits (+99:99 as written).
        {at(0, 30),                "1979-05-27T07:32:00+00:00"},
        {at(0, -30),               "1979-05-27T07:32:00+00:00"},
        {at(0, 359940),            "1979-05-27T07:32:00+99:59"},
        {at(0, 362340),            "1979-05-27T07:32:00+100:39"},
        {at(0, -362340),           "1979-05-27T07:32:00-100:39"},
        {{1, 1, 2, 3, 4, 5, 0, 0}, "0001-01-02T03:04:05Z"},
    };
    // clang-format on
    Arena arena;
    // Only an offset of exactly 0 is written as Z. An offset of 30 seconds is 30 / 60 = 0 minutes
    // and gives +00:00, and -30 also truncates to 0, which loses its minus sign. 362340 seconds
    // are 6039 minutes, so 100 hours and 39 minutes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakeTessel(*NewValue(arena, types::DateTime, c.dt)), scalar("datetime", c.text));
    }
}

TEST(MakeTessel, LocalDateTimes) {
    Arena arena;
    // The offset of 3600 is set on purpose: none of the local forms may show it. The one value
    // serves all three types, each of which writes only its own fields, and the local date-time
    // has a space where the offset form has a T.
    const DateTime dt{1979, 5, 27, 7, 32, 0, 120000000, 3600};
    EXPECT_EQ(MakeTessel(*NewValue(arena, types::DateTimeLocal, dt)),
              scalar("local_datetime", "1979-05-27 07:32:00.12"));
    EXPECT_EQ(MakeTessel(*NewValue(arena, types::Date, dt)), scalar("local_date", "1979-05-27"));
    EXPECT_EQ(MakeTessel(*NewValue(arena, types::Time, dt)), scalar("local_time", "07:32:00.12"));
    // With no nanoseconds the fraction is left out together with its point.
    EXPECT_EQ(MakeTessel(*NewValue(arena, types::Time, DateTime{0, 1, 1, 23, 59, 59, 0, 0})),
              scalar("local_time", "23:59:59"));
}

// Builders for small trees. The nodes come from the fixture's arena, which googletest makes anew
// for each test, so the raw pointers that the builders return hold until the test ends.
class Tree : public testing::Test {
protected:
    Arena arena;
    Value* integer(int64_t i) { return NewValue(arena, types::Integer, i); }
    Value* string(std::string s) { return NewValue(arena, types::String, std::move(s)); }
    // Takes any number of members, and is the overload that table(type, {}) selects for an empty
    // table. The type is a parameter because an implicit table must be written like an ordinary
    // one.
    Value* table(ValueType type, std::initializer_list<std::pair<std::string, Value*>> entries) {
        Table* t = arena.NewTable();
        for (const auto& [k, v] : entries) t->Set(k, v);
        return NewValue(arena, type, t);
    }
    Value* array(ValueType type, std::initializer_list<Value*> items) {
        Array* a = NewArray(arena);
        // Append gives a result that tests false when the item was taken. This has to be EXPECT
        // and not ASSERT, because a failed ASSERT returns without a value and this method returns
        // a pointer.
        for (Value* v : items) EXPECT_FALSE(a->Append(v));
        return NewValue(arena, type, a);
    }
    Value* table(ValueType type, std::string_view key, Value* v) {
        Table* t = arena.NewTable();
        t->Set(key, v);
        return NewValue(arena, type, t);
    }
    // Gives every key an empty table as its value, so the text shows little but the keys, their
    // escapes and their order.
    std::string tesselOfKeys(std::initializer_list<std::string> keys) {
        Table* t = arena.NewTable();
        for (const std::string& k : keys) t->Set(k, table(types::Table, {}));
        return MakeTessel(*t);
    }
};

TEST_F(Tree, KeysInByteOrder) {
    // The order is by byte, not by alphabet: B is 0x42, _ is 0x5f, a is 0x61 and b is 0x62.
    EXPECT_EQ(tesselOfKeys({"b", "B", "a", "_"}), R"({"B": {}, "_": {}, "a": {}, "b": {}})");
    // Bytes compare unsigned: DEL before é, every ASCII key before a non-ASCII one.
    EXPECT_EQ(tesselOfKeys({"\u00e9", "z", "\x7f", "ab", "a", ""}),
              "{\"\": {}, \"a\": {}, \"ab\": {}, \"z\": {}, \"\\u007f\": {}, \"\u00e9\": {}}");
}

TEST_F(Tree, KeyEscapes) {
    struct Case {
        std::string_view middle, shown;
    };
    const Case cases[] = {
        {"\"",         R"(\")"          },
        {"\\",         R"(\\)"          },
        {"\t",         R"(\t)"          },
        {"\n",         R"(\n)"          },
        {"\r",         R"(\r)"          },
        {"\b",         R"(\b)"          },
        {"\f",         R"(\f)"          },
        {"\a",         R"(\u0007)"      },
        {"\v",         R"(\u000b)"      },
        {"\x01",       R"(\u0001)"      },
        {"\x7f",       R"(\u007f)"      },
        {"\u00a0",     R"(\u00a0)"      },
        {"\u00ad",     R"(\u00ad)"      },
        {"\u2028",     R"(\u2028)"      },
        {"\U000E0001", R"(\udb40\udc01)"},
        {"\U000F0000", R"(\udb80\udc00)"},
        {"\xff",       R"(\ufffd)"      },
        {"\xc3",       R"(\ufffd)"      },
        {" ",          " "              },
        {"<>&",        "<>&"            },
        {"\u00e9",     "\u00e9"         },
        {"\U0001F600", "\U0001F600"     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The letters on both sides show that an escape consumes no neighbour: after the lone lead
        // byte c3 the b must survive. The key is joined at run time because in one literal "\x01b"
        // would be read as the single byte 0x1b.
        const std::string key = "a" + std::string(c.middle) + "b";
        const std::string want = R"({"a)" + std::string(c.shown) + R"(b": {}})";
        EXPECT_EQ(tesselOfKeys({key}), want);
    }
}

TEST_F(Tree, Containers) {
    const std::string one = scalar("integer", "1");
    const std::string tagged = R"({"type": "array", "value": [)";
    // Tables are bare objects without a type tag, and an implicit table looks the same as any
    // other. Plain arrays have the tagged frame, while an array of tables is a bare list.
    EXPECT_EQ(MakeTessel(Table{}), "{}");
    EXPECT_EQ(MakeTessel(*table(types::Table, {})), "{}");
    EXPECT_EQ(MakeTessel(*table(types::ImplicitTable, "x", integer(1))), R"({"x": )" + one + "}");
    EXPECT_EQ(MakeTessel(*array(types::Array, {})), tagged + "]}");
    EXPECT_EQ(MakeTessel(*array(types::Array, {integer(1), integer(1)})),
              tagged + one + ", " + one + "]}");
    EXPECT_EQ(MakeTessel(*array(types::Array,
                                {array(types::Array, {}), array(types::Array, {integer(1)})})),
              tagged + tagged + "]}, " + tagged + one + "]}]}");
    EXPECT_EQ(MakeTessel(*array(types::Array,
                                {table(types::Table, {}), table(types::Table, "x", integer(1))})),
              tagged + R"({}, {"x": )" + one + "}]}");
    EXPECT_EQ(MakeTessel(*array(types::ArrayOfTables,
                                {table(types::Table, {}), table(types::Table, "x", integer(1))})),
              R"([{}, {"x": )" + one + "}]");
}

// Tables of one member close their braces after what they hold, however that is written.
TEST_F(Tree, OneMemberTablesCloseAfterTheirMember) {
    const std::string one = scalar("integer", "1");
    const std::string tagged = R"({"type": "array", "value": [)";
    // Puts v two one-member tables deep, so whatever v writes must be followed by exactly two
    // closing braces.
    const auto wrap = [this](Value* v) {
        return table(types::Table, "a", table(types::Table, "b", v));
    };
    struct Case {
        Value* v;
        std::string want;
    };
    // In the last case the end of the text unwinds as }} for the inner tables, ]} for the array in
    // them, }} for the outer tables and ]} for the outermost array. Closing braces written too
    // early or in the wrong number would show here.
    const Case cases[] = {
        {wrap(integer(1)),                                                    R"({"a": {"b": )" + one + "}}"     },
        { wrap(table(types::Table,                                                               {})),               R"({"a": {"b": {}}})"},
        { wrap(array(types::Array,                                                               {})), R"({"a": {"b": )" + tagged + "]}}}"},
        { wrap(table(types::Table,                           {{"x", integer(1)}, {"y", integer(1)}})),
         R"({"a": {"b": {"x": )" + one + R"(, "y": )" + one + "}}}"},
        {                                               array(types::Array, {wrap(integer(1)), wrap(array(types::Array, {wrap(integer(1))}))}),
         tagged + R"({"a": {"b": )" + one + R"(}}, {"a": {"b": )" + tagged + R"({"a": {"b": )" +
             one + "}}]}}}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(MakeTessel(*c.v), c.want);
    }
}

TEST_F(Tree, WholeDocument) {
    Document doc = NewDocument(std::make_shared<Arena>());
    // The values are made in the document's own arena, so they live as long as the tree that
    // points to them.
    Arena& a = doc.arena();
    ASSERT_FALSE(
        doc.SetKeyValuePair({"title"}, NewValue(a, types::String, std::string("Tom & <Jerry>"))));
    // Opening a table moves the place where later pairs go: dob, score and tags land in owner, not
    // in the root.
    ASSERT_FALSE(doc.OpenTable({"owner"}));
    ASSERT_FALSE(doc.SetKeyValuePair(
        {"dob"}, NewValue(a, types::DateTime, DateTime{1979, 5, 27, 7, 32, 0, 500000000, -28800})));
    ASSERT_FALSE(doc.SetKeyValuePair({"score"}, NewValue(a, types::Float, 1e6)));
    Array* tags = NewArray(a);
    ASSERT_FALSE(tags->Append(NewValue(a, types::String, std::string("a"))));
    ASSERT_FALSE(tags->Append(NewValue(a, types::String, std::string("b"))));
    ASSERT_FALSE(doc.SetKeyValuePair({"tags"}, NewValue(a, types::Array, tags)));
    ASSERT_FALSE(doc.OpenArrayOfTables({"fruit"}));
    ASSERT_FALSE(doc.SetKeyValuePair({"name"}, NewValue(a, types::String, std::string("apple"))));
    // A second opening of the same name adds a new element to the array. Nothing is set in it, so
    // it must appear as {} after the apple.
    ASSERT_FALSE(doc.OpenArrayOfTables({"fruit"}));

    // The members come out in key order at each level, so title is last although it was set first.
    EXPECT_EQ(MakeTessel(*doc.Root),
              R"({"fruit": [{"name": {"type": "string", "value": "apple"}}, {}], )"
              R"("owner": {"dob": {"type": "datetime", "value": "1979-05-27T07:32:00.5-08:00"}, )"
              R"("score": {"type": "float", "value": "1e+06"}, )"
              R"("tags": {"type": "array", "value": [{"type": "string", "value": "a"}, )"
              R"({"type": "string", "value": "b"}]}}, )"
              R"("title": {"type": "string", "value": "Tom \u0026 \u003cJerry\u003e"}})");
}

// --- Randomized, against the former byte-at-a-time writers ---

void appendUnicodeEscape(std::string& out, uint32_t c) {
    char buf[16];
    // Pads to at least four lowercase hex digits. A character above U+FFFF would get more than
    // four, which is no valid JSON escape, so callers must split it into surrogates first.
    std::snprintf(buf, sizeof buf, "\\u%04x", c);
    out += buf;
}

// The escapes of a value's string as the writer made them one byte at a time.
std::string referenceJSON(std::string_view s) {
    std::string out = "\"";
    const auto u = [&out](uint32_t c) { appendUnicodeEscape(out, c); };
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int size = 1;
        const lexloom::rune r = b < 0x80 ? b : lexloom::DecodeRune(s.substr(i), size);
        // A genuine U+FFFD in the text decodes to the same rune but takes three bytes, so only the
        // size of 1 tells an undecodable byte from it. The genuine one is copied, the bad byte is
        // escaped.
        const bool invalid = r == lexloom::RuneError && size == 1;
        // Moves past the character before the switch, which is why the default branch subtracts
        // size again to find where it began.
        i += static_cast<size_t>(size);
        switch (r) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '<':
            case '>':
            case '&':
            case 0x2028:
            case 0x2029:
                u(static_cast<uint32_t>(r));
                break;
            default:
                if (invalid) {
                    u(0xFFFD);
                } else if (r < 0x20) {
                    u(static_cast<uint32_t>(r));
                } else {
                    out.append(s, i - static_cast<size_t>(size), static_cast<size_t>(size));
                }
        }
    }
    return out + "\"";
}

// The same for a key: printable characters kept, \b and \f named, surrogate pairs above U+FFFF.
std::string referenceKey(std::string_view s) {
    std::string out = "\"";
    const auto u = [&out](uint32_t c) { appendUnicodeEscape(out, c); };
    for (size_t i = 0; i < s.size();) {
        int size = 0;
        const lexloom::rune r = lexloom::DecodeRune(s.substr(i), size);
        const bool invalid = r == lexloom::RuneError && size == 1;
        const std::string_view named[] = {"\\b", "\\t", "\\n", "", "\\f", "\\r"};
        if (r == '"' || r == '\\') {
            out += '\\';
            out += static_cast<char>(r);
        } else if (r >= '\b' && r <= '\r' && !named[r - '\b'].empty()) {
            out += named[r - '\b'];
        } else if (invalid) {
            u(0xFFFD);
        } else if (r < 0x80 ? r < 0x20 || r == 0x7F : !lexloom::IsPrint(r)) {
            // Reached by ASCII controls, DEL and characters above ASCII that are not printable.
            const auto c = static_cast<uint32_t>(r);
            if (c > 0xFFFF) {
                u(0xD800 + ((c - 0x10000) >> 10));
                u(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                u(c);
            }
        } else {
            out.append(s, i, static_cast<size_t>(size));
        }
        // Here the position moves only after the character is written, so the copy above can start
        // at i, unlike in referenceJSON.
        i += static_cast<size_t>(size);
    }
    return out + "\"";
}

// Texts of random pieces: plain runs of every length around the 16-byte blocks, escapes,
// valid and invalid UTF-8 (cut, overlong, surrogates, above U+10FFFF), U+2028, printable and
// non-printable characters.
std::string randomText(std::mt19937& gen, size_t pieces) {
    // Neighbouring pieces can combine: a lone c3 followed by 80 forms a valid two-byte character.
    // The expected text therefore has to come from the reference writers and cannot be joined from
    // a fixed escape per piece.
    static const std::string_view bits[] = {
        "a",
        "Z",
        " ",
        "~",
        "\x7f",
        "\"",
        "\\",
        "<",
        ">",
        "&",
        "\n",
        "\r",
        "\t",
        "\b",
        "\f",
        "\x01",
        "\x1f",
        "\0"sv,
        "\xc3\xa9",
        "\xc2\xa0",
        "\xc2\xad",
        "\xe2\x80\xa8",
        "\xe2\x80\xa9",
        "\xe6\x97\xa5",
        "\xef\xbf\xbd",
        "\xf0\x9d\x84\x9e",
        "\xf3\xa0\x80\x81",
        "\xf4\x8f\xbf\xbf",
        "\xff",
        "\x80",
        "\xc3",
        "\xe2\x82",
        "\xed\xa0\x80",
        "\xc0\x80",
        "\xe0\x80\xaf",
        "\xf4\x90\x80\x80",
        "\xf0\x9f\x98",
    };
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        if (gen() % 4 == 0) {
            // A run of 0 to 39 equal letters moves the next special byte to a varying distance
            // from the start of a block.
            s.append(gen() % 40, static_cast<char>('a' + gen() % 26));
        } else {
            s += bits[gen() % std::size(bits)];
        }
    }
    return s;
}

TEST(WriteTessel, EscapesAsTheReferenceOnRandomTexts) {
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 gen(11);
    Arena arena;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = randomText(gen, gen() % 30);
        // Traces the escaped form, since the raw text may hold control characters and broken UTF-8
        // that a log would not show.
        SCOPED_TRACE(referenceJSON(text));
        ASSERT_EQ(toJSON(text), referenceJSON(text));
        // The same text serves as a key in a fresh table of one member, so the key escapes are
        // checked without any effect from sorting.
        Table* t = arena.NewTable();
        t->Set(text, NewValue(arena, types::Integer, int64_t{1}));
        ASSERT_EQ(MakeTessel(*t), "{" + referenceKey(text) + ": " + scalar("integer", "1") + "}");
    }
}

TEST(MakeTessel, IntegersAndDateTimesAsTheReference) {
    std::mt19937_64 gen(5);
    // The sign does not count towards the width: -5 at width 2 gives -05. Taking an int64_t lets
    // the smallest int32 value be negated without overflow.
    const auto padded = [](int64_t v, size_t width) {
        std::string digits = std::to_string(v < 0 ? -v : v);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return (v < 0 ? "-" : "") + digits;
    };
    Arena arena;
    for (int i = 0; i < 20000; ++i) {
        // Shifting by 0 to 63 bits spreads the numbers over all lengths; unshifted, nearly all of
        // them would have 18 or 19 digits. A shift of 63 leaves 0 or -1.
        const auto n = static_cast<int64_t>(gen()) >> (gen() % 64);
        ASSERT_EQ(MakeTessel(*NewValue(arena, types::Integer, n)),
                  scalar("integer", std::to_string(n)));
        // Fields mostly in range, some of any int32 value.
        const auto field = [&gen](int32_t top) {
            return gen() % 8 == 0 ? static_cast<int32_t>(gen())
                                  : static_cast<int32_t>(gen() % static_cast<uint64_t>(top));
        };
        // Mostly offsets within twelve hours of UTC, from -43200 to 43199 seconds, with one in
        // eight drawn from the whole int32 range.
        const int32_t offset = gen() % 8 == 0 ? static_cast<int32_t>(gen())
                                              : static_cast<int32_t>(gen() % 86400) - 43200;
        const DateTime dt{field(10000), field(13), field(32),         field(24),
                          field(60),    field(60), field(1000000000), offset};
        std::string fraction;
        if (dt.Nanosecond != 0) {
            // Nine padded digits less their trailing zeros: 120000000 becomes .12 and 1 becomes
            // .000000001. The loop stops at a digit other than 0, which is there because the field
            // is not zero.
            fraction = "." + padded(dt.Nanosecond, 9);
            while (fraction.back() == '0') fraction.pop_back();
        }
        const int64_t minutes = dt.Offset / 60;
        // Z depends on the offset in seconds, but the sign depends on the whole minutes. An offset
        // of -59 is not Z, and with 0 minutes it is written +00:00.
        const std::string zone = dt.Offset == 0 ? "Z"
                                                : (minutes < 0 ? "-" : "+") +
                                                      padded(std::abs(minutes) / 60, 2) + ":" +
                                                      padded(std::abs(minutes) % 60, 2);
        const std::string date =
            padded(dt.Year, 4) + "-" + padded(dt.Month, 2) + "-" + padded(dt.Day, 2);
        const std::string clock =
            padded(dt.Hour, 2) + ":" + padded(dt.Minute, 2) + ":" + padded(dt.Second, 2) + fraction;
        SCOPED_TRACE(date + "T" + clock + zone);
        ASSERT_EQ(MakeTessel(*NewValue(arena, types::DateTime, dt)),
                  scalar("datetime", date + "T" + clock + zone));
        ASSERT_EQ(MakeTessel(*NewValue(arena, types::DateTimeLocal, dt)),
                  scalar("local_datetime", date + " " + clock));
    }
}

// --- Depth ---

constexpr size_t deep = 1'000'000;

// Large tables are written in key order whether they hold their keys in that order (walked
// as they stand) or not (sorted), with each key's own value.
TEST(MakeTessel, LargeTablesInAndOutOfKeyOrder) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Arena arena;
        Table t;
        const int n = 40;
        for (int i = 0; i < n; ++i) {
            // Reversed, the keys are set from k49 down to k10.
            const int k = reversed ? n - 1 - i : i;
            // Adding 10 gives every key two digits, so byte order agrees with number order.
            // Without it k10 would sort before k2 and the expected text below would be wrong.
            t.Set("k" + std::to_string(10 + k), NewValue(arena, types::Integer, int64_t{k}));
        }
        std::string want = "{";
        for (int k = 0; k < n; ++k) {
            if (k > 0) want += ", ";
            want += "\"k" + std::to_string(10 + k) + "\": " + scalar("integer", std::to_string(k));
        }
        EXPECT_EQ(MakeTessel(t), want + "}");
    }
}

TEST(MakeTesselDepth, MillionNestedTables) {
    Document doc = NewDocument();
    // One dotted key of a million parts makes the whole chain of tables in a single call.
    const Key key(deep, "a");
    ASSERT_FALSE(doc.SetKeyValuePair(key, NewValue(doc.arena(), types::Integer, int64_t{1})));

    std::string want = "{";
    // The root brace is already there and the innermost member follows separately, so this adds
    // one opening fewer than there are levels. With three levels it would run twice, and three
    // braces would close the text.
    for (size_t i = 1; i < deep; ++i) want += R"("a": {)";
    want += R"("a": )" + scalar("integer", "1");
    want.append(deep, '}');
    EXPECT_EQ(MakeTessel(*doc.Root), want);
}

TEST(MakeTesselDepth, MillionNestedArrays) {
    Arena arena;
    Value* v = NewValue(arena, types::Integer, int64_t{1});
    // Builds from the inside out: v is always the outermost array so far and becomes the only item
    // of the next. A writer that called itself for each level would risk running out of call stack
    // at this depth.
    for (size_t i = 0; i < deep; ++i) {
        Array* a = NewArray(arena);
        ASSERT_FALSE(a->Append(v));
        v = NewValue(arena, types::Array, a);
    }
    std::string want;
    for (size_t i = 0; i < deep; ++i) want += R"({"type": "array", "value": [)";
    want += scalar("integer", "1");
    for (size_t i = 0; i < deep; ++i) want += "]}";
    EXPECT_EQ(MakeTessel(*v), want);
}

// --- Streaming ---

// The pieces a writer hands on: none empty, none above ChunkSize, all but the last full.
struct Pieces {
    std::vector<std::string> got;
    size_t refuseAt = SIZE_MAX;  // the index of the first piece refused
    Write write() {
        // The callback points back at this object, so the Pieces must stay in place and outlive
        // the Write.
        return [this](std::string_view piece) {
            got.emplace_back(piece);
            // The piece is stored before the decision, so a refused one is kept as well. With
            // refuseAt at 2 the pieces 0 and 1 are taken, and the third makes the size 3 and is
            // refused. The default SIZE_MAX refuses nothing.
            return got.size() <= refuseAt;
        };
    }
    std::string joined() const {
        std::string s;
        for (const std::string& p : got) s += p;
        return s;
    }
    void expectBounded() const {
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(got[i].empty());
            EXPECT_LE(got[i].size(), ChunkSize);
            if (i + 1 < got.size()) {
                // A short piece is allowed only at the end; a writer that flushed early in the
                // middle would fail here.
                EXPECT_EQ(got[i].size(), ChunkSize);
            }
        }
    }
};

// Items, one long string with multi-byte characters, escapes and invalid bytes on every side
// of the piece boundaries: the pieces join to the text built whole.
TEST(WriteTessel, PiecesJoinToTheWholeText) {
    Arena arena;
    Array* items = NewArray(arena);
    std::string want = R"({"type": "array", "value": [)";
    for (int64_t i = 0; i < 20000; ++i) {
        ASSERT_FALSE(items->Append(NewValue(arena, types::Integer, i)));
        want += (i == 0 ? "" : ", ") + scalar("integer", std::to_string(i));
    }
    want += "]}";
    std::string text;
    const std::string_view bits[] = {"a",    "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",    "<",
                                     "\x01", "\xFF",     "\xE2\x82",     "\x80\x80\x80\x80\x80"};
    // Since 7 and 9 share no factor, every nine steps use each entry once, and i / 9 shifts the
    // order from one round to the next. The varied lengths let piece boundaries fall at different
    // places within characters and escapes.
    for (size_t i = 0; text.size() < 4 * ChunkSize; ++i) text += bits[(i * 7 + i / 9) % 9];
    Table* root = arena.NewTable();
    root->Set("items", NewValue(arena, types::Array, items));
    root->Set("text", NewValue(arena, types::String, text));
    const std::string whole =
        R"({"items": )" + want + R"(, "text": {"type": "string", "value": )" + toJSON(text) + "}}";

    Pieces pieces;
    EXPECT_TRUE(WriteTessel(*root, pieces.write()));
    // The string alone is at least four pieces long before escaping, which only lengthens it, and
    // the items and frames come on top.
    EXPECT_GT(pieces.got.size(), 4U);
    pieces.expectBounded();
    EXPECT_EQ(pieces.joined(), whole);
    // The collecting form must give the same text as the streamed pieces.
    EXPECT_EQ(MakeTessel(*root), whole);
}

// A refused piece stops the writer: nothing more is handed on, and the outcome is false.
TEST(WriteTessel, StopsAtTheFirstRefusedPiece) {
    Arena arena;
    Array* items = NewArray(arena);
    // Each item takes 41 bytes and a separator of two, so the text is over two million bytes. That
    // is far more than the three pieces needed, and each piece handed on before the stop is a full
    // one.
    for (int64_t i = 0; i < 50000; ++i) {
        ASSERT_FALSE(items->Append(NewValue(arena, types::String, std::string(10, 'x'))));
    }
    const Value* v = NewValue(arena, types::Array, items);
    for (size_t refuseAt : {size_t{0}, size_t{2}}) {
        SCOPED_TRACE(refuseAt);
        Pieces pieces;
        pieces.refuseAt = refuseAt;
        EXPECT_FALSE(WriteTessel(*v, pieces.write()));
        // The refused piece is the last one seen, so a refusal at index 2 leaves three pieces. One
        // more would mean that the writer went on after the refusal, perhaps when handing on the
        // rest at the end.
        EXPECT_EQ(pieces.got.size(), refuseAt + 1);
        // What arrived must be an exact prefix of the whole text, cut at a multiple of ChunkSize.
        EXPECT_EQ(pieces.joined(), MakeTessel(*v).substr(0, (refuseAt + 1) * ChunkSize));
    }
}

}  // namespace
}  // namespace toml::ast
