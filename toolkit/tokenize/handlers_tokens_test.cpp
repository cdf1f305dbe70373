/*
 * Checks the token makers from outside, by running small handlers on short inputs through the
 * shared run helper and looking at the tokens left on the root. The first tests settle which
 * runes, type and value a token has, its place among inner tokens, and that a failed match leaves
 * none. Tables then cover string escapes and the number and boolean conversions at the edges of
 * their ranges. Rejected text ends the process, so those cases run as death tests. The last test
 * changes the process-wide locale and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fatal_text.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_test.hpp"

namespace lexloom::tokenize {
namespace {

using namespace handlertest;

using fataltext::regexEscape;

TEST(TokenMakers, StrLiteral) {
    // The letters stop before the 1, so neither the matched text nor the token contains it.
    const Outcome r = run(T.Str("word", C.OneOrMore(A.Letter)), "abc1");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "abc");
    ASSERT_EQ(r.tokens.size(), 1u);
    EXPECT_EQ(r.tokens[0].Runes, runesOf("abc"));
    EXPECT_EQ(r.tokens[0].Type, Any("word"));
    EXPECT_EQ(r.tokens[0].Value, Any("abc"));
    EXPECT_EQ(r.tokens[0].Value.TypeName(), "string");
    // The runes are those the handler left, after any modifier inside it.
    const Outcome upper = run(T.Str({}, M.ToUpper(A.Str("ab"))), "ab");
    // The modifier sits inside the maker, so the token is built from the changed result.
    ASSERT_EQ(upper.tokens.size(), 1u);
    EXPECT_EQ(upper.tokens[0].Runes, runesOf("AB"));
    // An empty type is allowed and stays empty on the token.
    EXPECT_FALSE(upper.tokens[0].Type.HasValue());
}

TEST(TokenMakers, OuterTokenComesFirst) {
    const Handler inner = T.Str("inner", A.Rune('a'));
    // Three makers are nested here. The outer one adds its token to the parent first and merges
    // the child holding inner and second only afterwards, which gives the order expected below.
    const Handler outer = T.Str("outer", C.Seq(inner, T.Str("second", A.Rune('b'))));
    // after is made once outer has finished, so it comes last.
    const Outcome r = run(C.Seq(outer, T.Str("after", A.Rune('c'))), "abc");
    EXPECT_TRUE(r.ok);
    std::vector<std::string> order;
    for (const Token& t : r.tokens) order.push_back(t.Type.String() + "=" + t.Value.String());
    EXPECT_EQ(order, (std::vector<std::string>{"outer=ab", "inner=a", "second=b", "after=c"}));
}

TEST(TokenMakers, FailingHandlerMakesNoToken) {
    // Digits does not match x, so the conversion is never reached. Had it been, the text x would
    // have ended the process instead of giving ok == false.
    const Outcome r = run(T.Int("n", A.Digits), "x");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.tokens.empty());
    EXPECT_EQ(r.after, 0);
}

TEST(TokenMakers, ByCallback) {
    const Handler inner = T.Str("inner", A.Rune('a'));
    // A callback that returns nothing must not turn the match into a failure, nor lose the token
    // made inside it.
    const Outcome none =
        run(T.ByCallback(inner, [](API&) -> std::optional<Token> { return std::nullopt; }), "a");
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.text, "a");
    ASSERT_EQ(none.tokens.size(), 1u);
    EXPECT_EQ(none.tokens[0].Type, Any("inner"));

    const Outcome made =
        run(T.ByCallback(C.Seq(inner, A.Rune('b')),
                         [](API& c) -> std::optional<Token> {
                             // The callback sees the match and its inner token.
                             return Token{{},
                                          Any("len"),
                                          Any(static_cast<int64_t>(c.Result().TokenCount() * 10 +
                                                                   c.Result().RuneCount()))};
                         }),
            "ab");
    // Two tokens: the callback's own and the one from inner. The rune b is matched without a
    // maker.
    ASSERT_EQ(made.tokens.size(), 2u);
    // One inner token and two runes: 1*10 + 2 = 12. Any other value would mean that the callback
    // ran before the match was complete, or saw its own token.
    EXPECT_EQ(made.tokens[0].Value, Any(int64_t{12}));
    EXPECT_EQ(made.tokens[1].Type, Any("inner"));
}

TEST(TokenMakers, StrInterpreted) {
    // Backslashes are doubled for C++, so "a\\tb" is the four characters a, backslash, t, b. Rows
    // with a shorter value than expected at first sight show where interpretation stops.
    struct EscCase {
        std::string input;
        // A std::string, so that the row for \000 can hold one NUL character; a plain literal
        // would end there and compare as empty.
        std::string value;
    };
    // clang-format off
    const EscCase cases[] = {
        {"a\\tb",              "a\tb"},
        {"a\\qb",              "a"},
        {"a\"b",               "a"},
        {"a\\\"b\"c",          "a\"b"},
        {"\\\\n",              "\\n"},
        {"\\a\\b\\f\\n\\r\\v", "\a\b\f\n\r\v"},
        {"\\x41",              "A"},
        {"\\x4g",              ""},
        {"x\\x4",              "x"},
        {"\\xff",              "\u00FF"},
        {"\\101",              "A"},
        {"\\377",              "\u00FF"},
        {"\\000",              std::string(1, '\0')},
        {"\\400",              ""},
        {"\\12",               ""},
        {"\\18",               ""},
        {"\\u00e9",            "é"},
        {"\\u00E9\\u20ac",     "é€"},
        {"\\u12",              ""},
        {"\\ud800x",           "\uFFFDx"},
        {"\\U0001D49C",        "𝒜"},
        {"\\U0010FFFF",        "\U0010FFFF"},
        {"\\U00110000",        ""},
        {"\\U0000DFFF",        "\uFFFD"},
        {"é\\'",               "é"},
        {"ab\\",               "ab"},
    };
    // clang-format on
    for (const EscCase& c : cases) {
        SCOPED_TRACE(c.input);
        // AnyRune takes the whole input, so what is cut short below is cut by the interpreter and
        // not by the match.
        const Outcome r = run(T.StrInterpreted("s", C.OneOrMore(A.AnyRune)), c.input);
        // A malformed escape is not an error: the match succeeds and the value just ends early.
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.tokens.size(), 1u);
        EXPECT_EQ(r.tokens[0].Value, Any(c.value));
        // The runes are the full input, including whatever follows the point where the value
        // stopped.
        EXPECT_EQ(r.tokens[0].Runes, runesOf(c.input));
    }
}

TEST(TokenMakers, ByteAndRune) {
    // é is two bytes of UTF-8 but a single rune, so one AnyRune takes it whole.
    const Outcome r = run(T.Rune("r", A.AnyRune), "é");
    ASSERT_EQ(r.tokens.size(), 1u);
    EXPECT_EQ(r.tokens[0].Value, Any(int32_t{0xE9}));
    // A rune value is stored as a 32-bit integer, which is the type name it reports.
    EXPECT_EQ(r.tokens[0].Value.TypeName(), "int32");

    const Outcome b = run(T.Byte("b", A.AnyRune), "é");
    ASSERT_EQ(b.tokens.size(), 1u);
    // 0xE9 fits in one byte, so here the mask changes nothing.
    EXPECT_EQ(b.tokens[0].Value, Any(uint8_t{0xE9}));
    EXPECT_EQ(b.tokens[0].Value.TypeName(), "uint8");

    const Outcome cut = run(T.Byte("b", C.OneOrMore(A.AnyRune)), "\u0141x");
    ASSERT_EQ(cut.tokens.size(), 1u);
    // 0x0141 & 0xFF = 0x41. The x that follows is matched but does not count for the value.
    EXPECT_EQ(cut.tokens[0].Value, Any(uint8_t{0x41}));
    EXPECT_EQ(cut.tokens[0].Runes, runesOf("\u0141x"));

    // EndOfFile matches the empty input without taking a rune, so there is no first rune to build
    // a value from, and the maker ends the process. EXPECT_EXIT runs the statement in a child
    // process, so the test itself goes on.
    EXPECT_EXIT(run(T.Byte("b", A.EndOfFile), ""), testing::ExitedWithCode(2),
                "Handler error: MakeByteToken cannot handle input \"\"");
}

TEST(TokenMakers, Conversions) {
    struct ConvCase {
        // The makers in the table share one type, that of T.Int, which lets a single loop drive
        // them all.
        decltype(T.Int) maker;
        std::string input;
        // Any(int64_t) has the kind named int and Any(uint64_t) the one named uint. The int64 and
        // uint64 rows therefore have to build their values with an explicit Kind.
        Any value;
        const char* typeName;
    };
    constexpr uint64_t maxU64 = std::numeric_limits<uint64_t>::max();
    constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
    // Taken from numeric_limits because 9223372036854775808, the literal a minus would be applied
    // to, does not fit in int64_t.
    constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
    constexpr int32_t min32 = std::numeric_limits<int32_t>::min();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float inf32 = std::numeric_limits<float>::infinity();
    constexpr double maxDouble = std::numeric_limits<double>::max();
    // The smallest positive double. "4.9e-324" must round to it, while "1e-400" lies too far below
    // and must become zero.
    constexpr double denorm = std::numeric_limits<double>::denorm_min();
    // The largest finite float, reached by "3.4028235e38"; the fatal table below has "1e39", which
    // is beyond it.
    constexpr float maxFloat = std::numeric_limits<float>::max();
    // clang-format off
    const ConvCase cases[] = {
        {T.Int,     "+5",                     Any(int64_t{5}),                     "int"},
        {T.Int,     "-9223372036854775808",   Any(min64),                          "int"},
        {T.Int,     "007",                    Any(int64_t{7}),                     "int"},
        {T.Int8,    "127",                    Any(int8_t{127}),                    "int8"},
        {T.Int8,    "-128",                   Any(int8_t{-128}),                   "int8"},
        {T.Int16,   "32767",                  Any(int16_t{32767}),                 "int16"},
        {T.Int16,   "-32768",                 Any(int16_t{-32768}),                "int16"},
        {T.Int32,   "2147483647",             Any(int32_t{2147483647}),            "int32"},
        {T.Int32,   "-2147483648",            Any(min32),                          "int32"},
        {T.Int64,   "9223372036854775807",    Any::Signed(Kind::Int64, max64),     "int64"},
        {T.Int64,   "-1",                     Any::Signed(Kind::Int64, -1),        "int64"},
        {T.Uint,    "18446744073709551615",   Any(maxU64),                         "uint"},
        {T.Uint8,   "255",                    Any(uint8_t{255}),                   "uint8"},
        {T.Uint8,   "007",                    Any(uint8_t{7}),                     "uint8"},
        {T.Uint16,  "65535",                  Any(uint16_t{65535}),                "uint16"},
        {T.Uint32,  "4294967295",             Any(uint32_t{4294967295U}),          "uint32"},
        {T.Uint64,  "18446744073709551615",   Any::Unsigned(Kind::Uint64, maxU64), "uint64"},
        {T.Float64, "1.5",                    Any(1.5),                            "float64"},
        {T.Float64, "-2.5e3",                 Any(-2500.0),                        "float64"},
        {T.Float64, "+.5",                    Any(0.5),                            "float64"},
        {T.Float64, "5.",                     Any(5.0),                            "float64"},
        {T.Float64, "0.1",                    Any(0.1),                            "float64"},
        {T.Float64, "1.7976931348623157e308", Any(maxDouble),                      "float64"},
        {T.Float64, "4.9e-324",               Any(denorm),                         "float64"},
        {T.Float64, "1e-400",                 Any(0.0),                            "float64"},
        {T.Float64, "-1e-400",                Any(-0.0),                           "float64"},
        {T.Float64, "inf",                    Any(inf),                            "float64"},
        {T.Float64, "+Infinity",              Any(inf),                            "float64"},
        {T.Float64, "-INF",                   Any(-inf),                           "float64"},
        {T.Float32, "0.1",                    Any(0.1F),                           "float32"},
        {T.Float32, "3.4028235e38",           Any(maxFloat),                       "float32"},
        {T.Float32, "1e-50",                  Any(0.0F),                           "float32"},
        {T.Float32, "-inf",                   Any(-inf32),                         "float32"},
        {T.Boolean, "1",                      Any(true),                           "bool"},
        {T.Boolean, "t",                      Any(true),                           "bool"},
        {T.Boolean, "T",                      Any(true),                           "bool"},
        {T.Boolean, "TRUE",                   Any(true),                           "bool"},
        {T.Boolean, "true",                   Any(true),                           "bool"},
        {T.Boolean, "True",                   Any(true),                           "bool"},
        {T.Boolean, "0",                      Any(false),                          "bool"},
        {T.Boolean, "f",                      Any(false),                          "bool"},
        {T.Boolean, "F",                      Any(false),                          "bool"},
        {T.Boolean, "FALSE",                  Any(false),                          "bool"},
        {T.Boolean, "false",                  Any(false),                          "bool"},
        {T.Boolean, "False",                  Any(false),                          "bool"},
    };
    // clang-format on
    for (const ConvCase& c : cases) {
        SCOPED_TRACE(c.input + " as " + c.typeName);
        // Needs at least one rune, which every row here has. The empty input belongs to the fatal
        // table.
        const Outcome r = run(c.maker("k", C.OneOrMore(A.AnyRune)), c.input);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.tokens.size(), 1u);
        const Any& v = r.tokens[0].Value;
        EXPECT_EQ(v, c.value) << v.Text();
        // Checked apart from the value, so that a right number stored under a wrong width is still
        // noticed.
        EXPECT_EQ(v.TypeName(), c.typeName);
        // Ordinary floating-point comparison holds 0.0 and -0.0 equal, so the sign bit is what
        // shows that "-1e-400" underflows to a negative zero.
        if (v.IsFloat()) {
            EXPECT_EQ(std::signbit(v.Float()), std::signbit(c.value.Float()));
        }
        EXPECT_EQ(r.tokens[0].Type, Any("k"));
        EXPECT_EQ(r.tokens[0].Runes, runesOf(c.input));
    }
    // NaN is unequal even to itself, so these spellings cannot be rows in the table and are tested
    // with isnan.
    for (const char* nan : {"nan", "NaN", "NAN"}) {
        SCOPED_TRACE(nan);
        const Outcome r = run(T.Float64({}, C.OneOrMore(A.AnyRune)), nan);
        ASSERT_EQ(r.tokens.size(), 1u);
        EXPECT_EQ(r.tokens[0].Value.TypeName(), "float64");
        EXPECT_TRUE(std::isnan(r.tokens[0].Value.Float()));
    }
}

TEST(TokenMakers, ConversionErrorsAreFatal) {
#if GTEST_USES_SIMPLE_RE
    // GTEST_SKIP returns from the test, so none of the death tests below is started.
    GTEST_SKIP() << "GoogleTest's own regular expressions (on Windows) have no bracket "
                    "expressions, which this test's messages are matched with";
#endif
    struct FatalCase {
        decltype(T.Int) maker;
        // The maker's public name as it must appear in the message; it shows that each maker
        // passes on its own.
        const char* name;
        std::string input;
    };
    // clang-format off
    const FatalCase cases[] = {
        {T.Int8,    "MakeInt8Token",    "128"},
        {T.Int8,    "MakeInt8Token",    "-129"},
        {T.Int8,    "MakeInt8Token",    "1_0"},
        {T.Int16,   "MakeInt16Token",   "32768"},
        {T.Int32,   "MakeInt32Token",   "-2147483649"},
        {T.Int64,   "MakeInt64Token",   "9223372036854775808"},
        {T.Int,     "MakeIntToken",     "+-5"},
        {T.Int,     "MakeIntToken",     "-"},
        {T.Int,     "MakeIntToken",     ""},
        {T.Int,     "MakeIntToken",     " 5"},
        {T.Uint,    "MakeUintToken",    "18446744073709551616"},
        {T.Uint8,   "MakeUint8Token",   "+5"},
        {T.Uint8,   "MakeUint8Token",   "-1"},
        {T.Uint8,   "MakeUint8Token",   "256"},
        {T.Uint16,  "MakeUint16Token",  "65536"},
        {T.Uint32,  "MakeUint32Token",  "4294967296"},
        {T.Uint64,  "MakeUint64Token",  "1e3"},
        {T.Float64, "MakeFloat64Token", "1e309"},
        {T.Float64, "MakeFloat64Token", "-1e309"},
        {T.Float64, "MakeFloat64Token", "+nan"},
        {T.Float64, "MakeFloat64Token", "-nan"},
        {T.Float64, "MakeFloat64Token", "nan(1)"},
        {T.Float64, "MakeFloat64Token", "infinit"},
        {T.Float64, "MakeFloat64Token", "1e"},
        {T.Float64, "MakeFloat64Token", "0x10"},
        {T.Float64, "MakeFloat64Token", "1,5"},
        {T.Float64, "MakeFloat64Token", "+-1"},
        {T.Float64, "MakeFloat64Token", "."},
        {T.Float32, "MakeFloat32Token", "1e39"},
        {T.Boolean, "MakeBooleanToken", "yes"},
        {T.Boolean, "MakeBooleanToken", "tRUE"},
    };
    // clang-format on
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.input);
        // ZeroOrMore, where the test above has OneOrMore: the row with empty input must match too,
        // or its handler would simply fail and the conversion would never be reached.
        const Handler h = c.maker("k", C.ZeroOrMore(A.AnyRune));
        // The input is escaped because rows such as "nan(1)", "+5" and "." hold characters special
        // to a regular expression. The part [^(]+ accepts either reason, syntax or range, up to
        // the bracket of the fixed ending.
        EXPECT_EXIT(run(h, c.input), testing::ExitedWithCode(2),
                    Sprintf("^Handler error: %s cannot handle input ", c.name) +
                        regexEscape(Quote(c.input)) +
                        ": [^(]+ \\(only use a type conversion token maker, when the input has "
                        "been validated on beforehand\\)");
    }
}

// Number text never goes through the locale: a decimal comma locale changes nothing.
TEST(TokenMakers, ConversionIgnoresTheLocale) {
    // The same locale can be installed under different spellings, so several are tried and the
    // first that works is used.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8",
                           "nl_NL.UTF-8", "ru_RU.UTF-8", "de_DE"};
    // A null name only asks for the current locale. The answer is copied into a string because
    // later setlocale calls may overwrite the buffer it points to.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : names) {
        // A successful call already switches the C library's locale, so nothing more is to be done
        // for it after the loop. A failed call changes nothing, which is why the skip below needs
        // no restoring.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    std::locale named;
    try {
        named = std::locale(chosen);
    } catch (const std::runtime_error&) {
        // MinGW's C++ library knows the "C" locale only: the C library's locale alone is set.
    }
    // Returns the locale that was global until now, kept for restoring it below.
    const std::locale before = std::locale::global(named);
    const Handler all = C.OneOrMore(A.AnyRune);
    // A parser that followed a decimal comma locale would stop at the point and read only 1234.
    const Outcome f = run(T.Float64({}, all), "1234.5");
    const Outcome g = run(T.Float32({}, all), "-0.25");
    const Outcome i = run(T.Int({}, all), "-1234567");
    // The C++ locale goes back first, since setting a named one also sets the C library's locale;
    // the setlocale call after it then has the last word.
    std::locale::global(before);
    std::setlocale(LC_ALL, previous.c_str());
    // The checks wait until both locales are restored: a failing ASSERT returns at once and would
    // otherwise leave the changed locale to the tests that follow.
    ASSERT_EQ(f.tokens.size(), 1u);
    EXPECT_EQ(f.tokens[0].Value, Any(1234.5));
    EXPECT_EQ(f.tokens[0].Value.Text(), "1234.5");
    ASSERT_EQ(g.tokens.size(), 1u);
    // 0.25 is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(g.tokens[0].Value, Any(-0.25F));
    ASSERT_EQ(i.tokens.size(), 1u);
    EXPECT_EQ(i.tokens[0].Value, Any(int64_t{-1234567}));
}

}  // namespace
}  // namespace lexloom::tokenize
