/*
 * Runs the handlers reachable through A against short inputs and compares the outcome: whether the
 * match succeeds, the text it yields and how far it moved, counted in runes. The first two tests
 * feed rows to checkCases, while the character test calls run itself for each named field. The
 * last test matches no input; it takes the matcher body out of each handler and compares the two
 * ways of asking what that handler may do with an upcoming rune. The tests share no state beyond A
 * and C, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_test.hpp"
#include "toolkit/tokenize/internal/engine.hpp"

namespace lexloom::tokenize {
namespace {

using namespace handlertest;

// Each row reads handler, input, success, matched text, runes consumed; a failed row expects an
// empty text and 0. The count is in runes, so "ßé" gives 2 although it takes four bytes. Matching
// stops at the end of what the handler wants, so "ab" with Rune('a') succeeds and leaves the 'b'.
// Integer ranges are judged on the whole run of digits: "13" against 1 to 12 fails instead of
// falling back to "1", and "007" passes as 7 with its zeros kept in the text.
TEST(Atoms, Constructors) {
    // The two limits serve as range bounds in the saturation rows. Moving a bound by one (max64 -
    // 1, min64 + 1) must turn a pass into a failure, which shows that an oversized number is held
    // at exactly the limit and not somewhere near it.
    constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
    constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
    // Twenty digits, one more than the largest 64-bit signed value has, so the number cannot be
    // represented and is taken as max64. It therefore lies inside 0 to max64 but outside 0 to
    // max64 - 1.
    const std::string nines(20, '9');
    // The negative counterpart is 21 runes with its sign and is taken as min64, so a range that
    // starts at min64 + 1 has to refuse it.
    const std::string minusNines = "-" + nines;
    // The smallest value itself, a sign and 19 digits. It fits without saturating, and covers the
    // one magnitude that has no positive 64-bit counterpart.
    const std::string minText = std::to_string(min64);
    // A callback handler with an easily checked rule: 'a' is 97 and passes, 'b' is 98 and fails.
    const Handler odd = MatchRuneByCallback([](rune r) { return r % 2 == 1; });
    // clang-format off
    checkCases({
        {A.Rune('a'),                    "ab",       true,  "a",        1},
        {A.Rune('a'),                    "b",        false, "",         0},
        {A.Rune('a'),                    "",         false, "",         0},
        {A.Runes('a', 'b'),              "b",        true,  "b",        1},
        {A.Runes('a', 'b'),              "c",        false, "",         0},
        {A.Runes(),                      "a",        false, "",         0},
        {A.Runes(0xD800),                "\xff",     true,  "\uFFFD",   1},
        {A.RuneRange('a', 'a'),          "a",        true,  "a",        1},
        {A.RuneRange('a', 'a'),          "b",        false, "",         0},
        {A.RuneRange('a', 'c'),          "c",        true,  "c",        1},
        {A.Str(""),                      "ab",       true,  "",         0},
        {A.Str("ab"),                    "abc",      true,  "ab",       2},
        {A.Str("ab"),                    "ac",       false, "",         0},
        {A.Str("ab"),                    "a",        false, "",         0},
        {A.Str("ßé"),                    "ßé!",      true,  "ßé",       2},
        {A.StrNoCase("true"),            "TrUe",     true,  "TrUe",     4},
        {A.StrNoCase("true"),            "TRUE",     true,  "TRUE",     4},
        {A.StrNoCase("true"),            "trux",     false, "",         0},
        {A.StrNoCase("é"),               "É",        true,  "É",        1},
        {A.StrNoCase("é"),               "é",        true,  "é",        1},
        {A.Signed(A.Digits),             "+12",      true,  "+12",      3},
        {A.Signed(A.Digits),             "-3x",      true,  "-3",       2},
        {A.Signed(A.Digits),             "+",        false, "",         0},
        {A.Signed(A.Digits),             "--3",      false, "",         0},
        {A.IntegerBetween(1, 12),        "007",      true,  "007",      3},
        {A.IntegerBetween(1, 12),        "12ab",     true,  "12",       2},
        {A.IntegerBetween(1, 12),        "13",       false, "",         0},
        {A.IntegerBetween(1, 12),        "-0",       false, "",         0},
        {A.IntegerBetween(1, 12),        "+1",       true,  "+1",       2},
        {A.IntegerBetween(-5, -1),       "-5",       true,  "-5",       2},
        {A.IntegerBetween(-5, -1),       "-6",       false, "",         0},
        {A.IntegerBetween(0, max64),     nines,      true,  nines,      20},
        {A.IntegerBetween(0, max64 - 1), nines,      false, "",         0},
        {A.IntegerBetween(min64, -1),    minusNines, true,  minusNines, 21},
        {A.IntegerBetween(min64 + 1, 0), minusNines, false, "",         0},
        {A.IntegerBetween(min64, -1),    minText,    true,  minText,    20},
        {odd,                            "ab",       true,  "a",        1},
        {odd,                            "b",        false, "",         0},
    });
    // clang-format on
}

// Every prebuilt field that is not a single character or a network address.
TEST(Atoms, PrebuiltFields) {
    // The end of input is matched without consuming anything, so it can be matched twice in a row
    // and the sequence still counts one rune for "x". Several rows below pin down partial matches:
    // "12." gives "12" because the fraction is optional as a whole, "007" as an Integer gives only
    // "0", and "tru" as a Boolean falls back to the single letter "t". Undecodable input such as
    // "\xff" appears as U+FFFD, which is why ValidRune also refuses a U+FFFD that was really
    // written in the input.
    const Handler eofTwice = C.Seq(A.AnyRune, A.EndOfFile, A.EndOfFile);
    // clang-format off
    checkCases({
        {A.EndOfFile,    "",              true,  "",             0},
        {A.EndOfFile,    "x",             false, "",             0},
        {eofTwice,       "x",             true,  "x",            1},
        {A.AnyRune,      "é",             true,  "é",            1},
        {A.AnyRune,      "\xff",          true,  "\uFFFD",       1},
        {A.AnyRune,      "",              false, "",             0},
        {A.ValidRune,    "x",             true,  "x",            1},
        {A.ValidRune,    "\xff",          false, "",             0},
        {A.ValidRune,    "\uFFFD",        false, "",             0},
        {A.InvalidRune,  "\xff",          true,  "\uFFFD",       1},
        {A.InvalidRune,  "x",             false, "",             0},
        {A.Newline,      "\n",            true,  "\n",           1},
        {A.Newline,      "\r\nx",         true,  "\r\n",         2},
        {A.Newline,      "\r",            false, "",             0},
        {A.Newline,      "\r\r\n",        false, "",             0},
        {A.Blank,        "\t",            true,  "\t",           1},
        {A.Blank,        "\n",            false, "",             0},
        {A.Blanks,       " \t \nx",       true,  " \t ",         3},
        {A.Blanks,       "x",             false, "",             0},
        {A.Whitespace,   " \t\n\rx",      true,  " \t\n\r",      4},
        {A.Whitespace,   "\u00A0\u3000x", true,  "\u00A0\u3000", 2},
        {A.Whitespace,   "\u0085\v\f",    true,  "\u0085\v\f",   3},
        {A.Whitespace,   "x",             false, "",             0},
        {A.EndOfLine,    "",              true,  "",             0},
        {A.EndOfLine,    "\r\n",          true,  "\r\n",         2},
        {A.EndOfLine,    "x",             false, "",             0},
        {A.Digit,        "09",            true,  "0",            1},
        {A.Digit,        "a",             false, "",             0},
        {A.DigitNotZero, "9",             true,  "9",            1},
        {A.DigitNotZero, "0",             false, "",             0},
        {A.Digits,       "123a",          true,  "123",          3},
        {A.Digits,       "a",             false, "",             0},
        {A.Zero,         "01",            true,  "0",            1},
        {A.Zero,         "1",             false, "",             0},
        {A.Float,        "12.5",          true,  "12.5",         4},
        {A.Float,        "12.",           true,  "12",           2},
        {A.Float,        "12.5.6",        true,  "12.5",         4},
        {A.Float,        ".5",            false, "",             0},
        {A.Boolean,      "TRUE",          true,  "TRUE",         4},
        {A.Boolean,      "True",          true,  "True",         4},
        {A.Boolean,      "false",         true,  "false",        5},
        {A.Boolean,      "FALSE",         true,  "FALSE",        5},
        {A.Boolean,      "1",             true,  "1",            1},
        {A.Boolean,      "0",             true,  "0",            1},
        {A.Boolean,      "tru",           true,  "t",            1},
        {A.Boolean,      "tRUE",          true,  "t",            1},
        {A.Boolean,      "Falsy",         true,  "F",            1},
        {A.Boolean,      "yes",           false, "",             0},
        {A.Integer,      "007",           true,  "0",            1},
        {A.Integer,      "120",           true,  "120",          3},
        {A.Integer,      "-1",            false, "",             0},
        {A.ASCII,        "\x7f",          true,  "\x7f",         1},
        {A.ASCII,        "\u0080",        false, "",             0},
        {A.ASCIILower,   "z",             true,  "z",            1},
        {A.ASCIILower,   "A",             false, "",             0},
        {A.ASCIILower,   "ä",             false, "",             0},
        {A.ASCIIUpper,   "Z",             true,  "Z",            1},
        {A.ASCIIUpper,   "z",             false, "",             0},
        {A.Letter,       "ß",             true,  "ß",            1},
        {A.Letter,       "ж",             true,  "ж",            1},
        {A.Letter,       "1",             false, "",             0},
        {A.Lower,        "ж",             true,  "ж",            1},
        {A.Lower,        "Ж",             false, "",             0},
        {A.Upper,        "Ж",             true,  "Ж",            1},
        {A.Upper,        "ж",             false, "",             0},
        {A.HexDigit,     "f",             true,  "f",            1},
        {A.HexDigit,     "F",             true,  "F",            1},
        {A.HexDigit,     "9",             true,  "9",            1},
        {A.HexDigit,     "g",             false, "",             0},
    });
    // clang-format on
}

// Pairs each named character field with the text it must match. Several characters have two names,
// such as RoundOpen and LeftParen for "(", and both are listed, since each is a separate field
// that could be filled with the wrong character.
TEST(Atoms, CharacterFields) {
    struct CharCase {
        // The field's name is there only for the failure message; the handler itself is not looked
        // up by it.
        const char* field;
        // A reference to the field inside A, so the row tests that very object and needs A to
        // outlive the table.
        const Handler& h;
        std::string text;
    };
    // clang-format off
    const CharCase cases[] = {
        {"Space", A.Space, " "},           {"Tab", A.Tab, "\t"},
        {"CR",          A.CR,          "\r"},                {"LF",         A.LF,          "\n"},
        {"CRLF",        A.CRLF,        "\r\n"},          {"Excl",           A.Excl,        "!"},
        {"DoubleQuote", A.DoubleQuote, "\""}, {"Hash",                      A.Hash,        "#"},
        {"Dollar",      A.Dollar,      "$"},         {"Percent",            A.Percent,     "%"},
        {"Amp",         A.Amp,         "&"},               {"SingleQuote",  A.SingleQuote, "'"},
        {"RoundOpen",   A.RoundOpen,   "("},   {"LeftParen",                A.LeftParen,   "("},
        {"RoundClose",  A.RoundClose,  ")"}, {"RightParen",                 A.RightParen,  ")"},
        {"Asterisk",    A.Asterisk,    "*"},     {"Multiply",               A.Multiply,    "*"},
        {"Plus",        A.Plus,        "+"},             {"Add",            A.Add,         "+"},
        {"Comma",       A.Comma,       ","},           {"Minus",            A.Minus,       "-"},
        {"Subtract",    A.Subtract,    "-"},     {"Dot",                    A.Dot,         "."},
        {"Slash",       A.Slash,       "/"},           {"Divide",           A.Divide,      "/"},
        {"Colon",       A.Colon,       ":"},           {"Semicolon",        A.Semicolon,   ";"},
        {"AngleOpen",   A.AngleOpen,   "<"},   {"LessThan",                 A.LessThan,    "<"},
        {"Equal",       A.Equal,       "="},           {"AngleClose",       A.AngleClose,  ">"},
        {"GreaterThan", A.GreaterThan, ">"}, {"Question",                   A.Question,    "?"},
        {"At",          A.At,          "@"},                 {"SquareOpen", A.SquareOpen,  "["},
        {"Backslash",   A.Backslash,   "\\"},  {"SquareClose",              A.SquareClose, "]"},
        {"Caret",       A.Caret,       "^"},           {"Underscore",       A.Underscore,  "_"},
        {"Backquote",   A.Backquote,   "`"},   {"CurlyOpen",                A.CurlyOpen,   "{"},
        {"Pipe",        A.Pipe,        "|"},             {"CurlyClose",     A.CurlyClose,  "}"},
        {"Tilde", A.Tilde, "~"},
    };
    // clang-format on
    for (const CharCase& c : cases) {
        // Adds the field name to failures inside this round of the loop, as the expectations below
        // would otherwise look alike for all rows.
        SCOPED_TRACE(c.field);
        // The trailing "x" gives the handler something to stop at: a field that took too much
        // would show up in both the text and the count.
        const Outcome hit = run(c.h, c.text + "x");
        EXPECT_TRUE(hit.ok);
        EXPECT_EQ(hit.text, c.text);
        // The byte size can stand in for the rune count because the texts in this table are ASCII;
        // CRLF gives 2.
        EXPECT_EQ(hit.after, static_cast<int64_t>(c.text.size()));
        // With the "x" in front the same text is no longer at the start, so a field that searched
        // ahead or accepted any rune would be caught here.
        EXPECT_FALSE(run(c.h, "x" + c.text).ok);
    }
    // CRLF needs both runes; a carriage return followed by the end of the input is not enough.
    EXPECT_FALSE(run(A.CRLF, "\r").ok);
}

// The start tables are filled from each handler's structure (its parts' tables, its predicate's
// runes) in one go; every ASCII rune must get the answer the handler gives when asked for it.
TEST(Atoms, StartTablesAgreeWithTheRuneByRuneAnswers) {
    // clang-format off
    const std::vector<std::pair<const char*, Handler>> handlers = {
        {"Rune", A.Rune('a')},
        {"Rune beyond ASCII", A.Rune(0xE9)},
        {"RuneRange across halves", A.RuneRange(60, 70)},
        {"RuneRange from below", A.RuneRange(-5, 64)},
        {"RuneRange past ASCII", A.RuneRange(127, 300)},
        {"AnyRune", A.AnyRune},
        {"Digit", A.Digit},
        {"DigitNotZero", A.DigitNotZero},
        {"ASCII", A.ASCII},
        {"ASCIILower", A.ASCIILower},
        {"ASCIIUpper", A.ASCIIUpper},
        {"HexDigit", A.HexDigit},
        {"Whitespace", A.Whitespace},
        {"Float", A.Float},
        {"Boolean", A.Boolean},
        {"Integer", A.Integer},
        {"EndOfLine", A.EndOfLine},
        {"IPv4Net", A.IPv4Net},
        {"IPv6Net", A.IPv6Net},
        {"Seq past empty parts",
         MatchSeq(MatchOptional(A.Rune('a')), MatchZeroOrMore(A.Digit), A.Rune('b'))},
        {"Seq stopped by a part that cannot be empty",
         MatchSeq(A.Rune('a'), MatchOptional(A.Rune('b')))},
        {"Any of mixed parts", MatchAny(MatchStr("xy"), MatchOptional(A.Rune('~')), A.EndOfFile)},
        {"Repeat at least twice", MatchMin(2, MatchOptional(A.Rune('q')))},
        {"Repeat never", MatchMax(0, A.Rune('q'))},
        {"Token over a choice", MakeStrLiteralToken("t", MatchAny(A.Rune('k'), A.Digits))},
        {"Seq over a callback", MatchSeq(Handler([](API&) { return true; }), A.Rune('z'))},
    };
    // clang-format on
    for (const auto& [name, handler] : handlers) {
        // The question is put to the matcher body, where the two spellings that differ in their
        // first letter are separate members: one gives the stored answer, the other the direct
        // one. The rows lean on the edges of the stored range: 60 to 70 runs across 64, -5 to 64
        // starts below the first rune, and 127 to 300 shares just its first rune with ASCII.
        const detail::Matcher& body = detail::HandlerCore::body(handler);
        // Runs over the ASCII runes 0 to 127; larger runes and the end of input are not compared
        // here.
        for (rune r = 0; r < 128; ++r) {
            // EXPECT and not ASSERT, so one run reports each rune that differs, with the handler's
            // name and the rune's number.
            EXPECT_EQ(body.MayConsume(r), body.mayConsume(r)) << name << " consuming " << r;
            // Consuming and matching empty are separate answers and both may be yes or no for one
            // rune: MatchOptional(A.Rune('~')) may consume '~' and may also match empty.
            EXPECT_EQ(body.MayMatchEmpty(r), body.mayMatchEmpty(r)) << name << " empty at " << r;
        }
    }
}

}  // namespace
}  // namespace lexloom::tokenize
