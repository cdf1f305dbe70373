/*
 * Exercises text-matching handlers on small inputs, covering the ways to combine them, the basic
 * matchers, the modifiers that rewrite matched text and the makers that turn a match into a typed
 * token. Most tests are tables of rows: run() applies a handler to a forked child and merges it on
 * success, and checkCases() compares what reached the root with the row. Tests about tokens call
 * run() directly and inspect the token list. Tests of wrong definitions or unconvertible text
 * expect the process to exit with code 2, so gtest runs those statements in a child process. The
 * last test switches the process-wide locale and puts it back before checking its results.
 */
#include "toolkit/tokenize/handlers_builtin.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fatal_text.hpp"
#include "toolkit/base/text.hpp"

namespace lexloom::tokenize {
namespace {

// What a handler left behind when run the way callers run it: on a fresh child of a root,
// merged only on success.
struct Outcome {
    bool ok = false;
    // This is the output text after any modifier, so it can differ from the input consumed:
    // dropping "ab" leaves this empty while the cursor still stands at 2.
    std::string text;   // the root's runes
    int64_t after = 0;  // the root's cursor, in runes
    std::vector<Token> tokens;
};

// The handler only sees the fork, so whatever it did before failing stays there unless Merge() is
// called. The outcome is read from the root, which is why a failed match reports empty text,
// cursor 0 and no tokens even if the child had already taken some input.
Outcome run(const Handler& h, const std::string& input) {
    API t = NewAPI(input);
    API ch = t.Fork();
    const bool ok = h(ch);
    if (ok) ch.Merge();
    // Reading the root instead of the child makes this check the merge as well: text, cursor and
    // tokens must all have been carried over.
    return {ok, t.Result().String(), t.Result().Cursor().Rune, t.Result().Tokens()};
}

// One handler row: input, match or not, text matched, cursor after (runes). A failed row
// expects the root untouched: empty text, cursor 0.
struct Case {
    Handler h;
    std::string input;
    // When this is false the two fields below must be "" and 0, since both are compared for
    // failing rows too.
    bool ok;
    std::string text;
    // Counted in runes and not bytes: matching "ßé" gives 2 although its UTF-8 form takes four
    // bytes.
    int64_t after;
};

// Uses EXPECT checks throughout, so one wrong row does not hide the rows after it. Tokens are not
// compared here; tests that care about them look at Outcome::tokens themselves.
void checkCases(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The trace lasts for one iteration and adds the row to any failure message, which would
        // otherwise point at the same lines below for the whole table. Rows count from 0.
        SCOPED_TRACE(Sprintf("row %d, input %q", static_cast<int64_t>(i), c.input));
        const Outcome r = run(c.h, c.input);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.after, c.after);
    }
}

// Decodes expected text into runes so that it can be compared with Token::Runes, which holds runes
// rather than a string.
std::vector<rune> runesOf(std::string_view s) { return DecodeRunes(s); }

using fataltext::regexEscape;

// A text callback that changes nothing. It stands in the row where the wrapped handler is the
// absent argument, so that the callback itself cannot be the cause of the error.
std::string sameText(std::string_view s) { return std::string(s); }
// The token callback counterpart: present, but producing no token, so that a row can leave out
// just the handler.
std::optional<Token> noToken(API&) { return std::nullopt; }

// --- Combinators ---

TEST(Combinators, MatchTable) {
    // Shared by many rows below, which also shows that one handler can be built into several
    // others. With WhileFollowedBy(a, a) on "aaab", the first two runes are each followed by
    // another a, the third is followed by b, so the match is "aa" with the cursor at 2.
    const Handler a = A.Rune('a');
    // clang-format off
    checkCases({
        {C.Any(),                                         "a",      false, "",      0},
        {C.Any(a, A.Rune('b')),                           "b",      true,  "b",     1},
        {C.Any(A.Str("ab"), A.Str("abc")),                "abc",    true,  "ab",    2},
        {C.Seq(),                                         "a",      true,  "",      0},
        {C.Seq(a, A.Rune('b')),                           "abc",    true,  "ab",    2},
        {C.Seq(a, A.Rune('b')),                           "ac",     false, "",      0},
        {C.Not(a),                                        "bc",     true,  "b",     1},
        {C.Not(a),                                        "a",      false, "",      0},
        {C.Not(a),                                        "",       false, "",      0},
        {C.Not(A.Str("abc")),                             "abx",    true,  "a",     1},
        {C.Optional(a),                                   "b",      true,  "",      0},
        {C.Optional(a),                                   "aa",     true,  "a",     1},
        {C.ZeroOrMore(a),                                 "b",      true,  "",      0},
        {C.ZeroOrMore(a),                                 "aab",    true,  "aa",    2},
        {C.OneOrMore(a),                                  "b",      false, "",      0},
        {C.OneOrMore(a),                                  "aaab",   true,  "aaa",   3},
        {C.Repeated(3, a),                                "aaaa",   true,  "aaa",   3},
        {C.Repeated(3, a),                                "aa",     false, "",      0},
        {a.Times(0),                                      "aaa",    true,  "",      0},
        {a.Times(-1),                                     "aaab",   true,  "aaa",   3},
        {a.Times(-1),                                     "b",      true,  "",      0},
        {C.Min(2, a),                                     "aaab",   true,  "aaa",   3},
        {C.Min(2, a),                                     "ab",     false, "",      0},
        {C.Max(2, a),                                     "aaa",    true,  "aa",    2},
        {C.MinMax(2, 3, a),                               "aaaa",   true,  "aaa",   3},
        {C.MinMax(2, 3, a),                               "a",      false, "",      0},
        {C.Seq(C.ZeroOrMore(a), a),                       "aaa",    false, "",      0},
        {C.Separated(A.Comma, A.Digits),                  "1,2,3,", true,  "1,2,3", 5},
        {C.Separated(A.Comma, A.Digits),                  "12",     true,  "12",    2},
        {C.Separated(A.Comma, A.Digits),                  ",1",     false, "",      0},
        {C.Except(A.AnyRune, A.DoubleQuote),              "x\"",    true,  "x",     1},
        {C.Except(A.AnyRune, A.DoubleQuote),              "\"",     false, "",      0},
        {C.Except(A.AnyRune, A.DoubleQuote),              "",       false, "",      0},
        {C.Except(A.Digits, A.Str("12")),                 "123",    false, "",      0},
        {C.Except(A.Str("ab"), A.Str("abc")),             "abd",    true,  "ab",    2},
        {C.FollowedBy(A.Colon, A.Digits),                 "12:",    true,  "12",    2},
        {C.FollowedBy(A.Colon, A.Digits),                 "12;",    false, "",      0},
        {C.Seq(C.FollowedBy(A.Colon, A.Digits), A.Colon), "12:",    true,  "12:",   3},
        {C.WhileFollowedBy(a, a),                         "aaab",   true,  "aa",    2},
        {C.WhileFollowedBy(a, a),                         "ab",     false, "",      0},
        {a.Or(A.Rune('b')),                               "b",      true,  "b",     1},
        {a.Then(A.Rune('b')),                             "ab",     true,  "ab",    2},
        {a.Then(A.Rune('b')),                             "aa",     false, "",      0},
        {a.Optional(),                                    "b",      true,  "",      0},
    });
    // clang-format on
}

// The node a failing handler was called with: a sequence never merges its partial work, a
// repetition merges every successful attempt straight away.
TEST(Combinators, StateOfTheNodeAfterFailure) {
    struct NodeCase {
        const char* what;
        Handler h;
        std::string input;
        // Text expected on the child itself after the failure, not on the root.
        std::string left;
    };
    // clang-format off
    const NodeCase cases[] = {
        {"Seq(a, b)",      C.Seq(A.Rune('a'), A.Rune('b')), "ac",  ""},
        {"Str(ab)",        A.Str("ab"),                     "ac",  ""},
        {"Min(3, a)",      C.Min(3, A.Rune('a')),           "aab", "aa"},
        {"Repeated(3, a)", C.Repeated(3, A.Rune('a')),      "aab", "aa"},
    };
    // clang-format on
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        API t = NewAPI(c.input);
        API ch = t.Fork();
        EXPECT_FALSE(c.h(ch));
        EXPECT_EQ(ch.Result().String(), c.left);
        // The root stays empty in these rows because nobody merged the child, whatever the child
        // was left with.
        EXPECT_EQ(t.Result().String(), "");
    }
}

// Looking at the result alone could not tell zero attempts from an attempt that was thrown away,
// so the calls are counted.
TEST(Combinators, MaxZeroNeverRunsTheHandler) {
    // Held through a shared pointer so that the lambda, and any copy of it inside a handler, adds
    // to the same counter that the test reads.
    auto runs = std::make_shared<int>(0);
    const Handler counting([runs](API& t) {
        ++*runs;
        return A.AnyRune(t);
    });
    const Outcome r = run(C.Max(0, counting), "a");
    // Zero repetitions is a successful match that consumes nothing, not a failure.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.after, 0);
    EXPECT_EQ(*runs, 0);
    EXPECT_TRUE(run(C.Max(2, counting), "abc").ok);
    // The count is cumulative. Max(0) added nothing and Max(2) on "abc" ran twice, so the handler
    // was not tried a third time even though "c" was still waiting.
    EXPECT_EQ(*runs, 2);
}

// Bad bounds are reported while the handler is being built; no input is involved. EXPECT_EXIT runs
// its statement in a child process, so the exit does not end the test program, and matches the
// pattern against what that process wrote to stderr.
TEST(Combinators, DefinitionErrors) {
    const Handler h = A.AnyRune;
    // Serves as a format and a regular expression at once: %s is filled with the constructor's
    // reported name, and the rest must match a location in this source file at some line number.
    // Other percent signs would be taken as format directives.
    const std::string at = "Handler: %s definition error at .*handlers_builtin_test\\.cpp:[0-9]+: ";
    EXPECT_EXIT(C.Min(-1, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMin") + "min must be >= 0");
    EXPECT_EXIT(C.Max(-1, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMax") + "max must be >= 0");
    EXPECT_EXIT(C.MinMax(-1, 2, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMinMax") + "min must be >= 0");
    // Here the maximum is both negative and below the minimum. The expected text shows that the
    // sign is checked before the two bounds are compared.
    EXPECT_EXIT(C.MinMax(1, -2, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMinMax") + "max must be >= 0");
    // Both bounds are valid by themselves, and only their order is wrong. Equal bounds are not an
    // error: RuneRange('a', 'a') is used as a normal handler in the atom table.
    EXPECT_EXIT(C.MinMax(3, 2, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMinMax") + "max 2 must not be < min 3");
    // Only the name and location are matched here; the pattern ends at the colon and leaves the
    // wording that follows open.
    EXPECT_EXIT(A.RuneRange('b', 'a'), testing::ExitedWithCode(2), Sprintf(at, "MatchRuneRange"));
    EXPECT_EXIT(A.IntegerBetween(5, 4), testing::ExitedWithCode(2),
                Sprintf(at, "MatchIntegerBetween") + "max 4 must not be < min 5");
}

// Every constructor that takes a handler names its own call when one is absent, through the
// free function, the table field and the Handler operations alike.
TEST(Combinators, AbsentHandlerIsADefinitionError) {
    const Handler h = A.AnyRune;
    // A default-constructed handler holds no function and plays the absent argument in the rows.
    const Handler none;
    struct AbsentCase {
        // Line of the row itself, taken from __LINE__. The error must name this very position, so
        // the marker and the call have to stay on one source line; wrapping a row would shift one
        // from the other.
        int line;
        // Wrapped in a function so that building the table does not trigger the error. The
        // construction runs only when EXPECT_EXIT calls it in the child process.
        std::function<void()> make;
        // The name expected in the message is that of the underlying constructor, not of the
        // spelling used: Or reports MatchAny, Then reports MatchSeq, and Times and Repeated both
        // report MatchRep.
        const char* name;
        // Positions in a handler list count from 1, so Any(h, none) complains about handler 2.
        // Constructors with fixed arguments name the role instead, such as separator, lookAhead or
        // callback.
        const char* detail;
    };
    // clang-format off
    const AbsentCase cases[] = {
        {__LINE__, [&] { C.Any(h, none); },                    "MatchAny",                "handler 2 of the list is absent"},
        {__LINE__, [&] { MatchAny({none}); },                  "MatchAny",                "handler 1 of the list is absent"},
        {__LINE__, [&] { C.Seq(none, h); },                    "MatchSeq",                "handler 1 of the list is absent"},
        {__LINE__, [&] { MatchSeq(h, h, none); },              "MatchSeq",                "handler 3 of the list is absent"},
        {__LINE__, [&] { C.Not(none); },                       "MatchNot",                "handler is absent"},
        {__LINE__, [&] { C.Min(1, none); },                    "MatchMin",                "handler is absent"},
        {__LINE__, [&] { C.Max(1, none); },                    "MatchMax",                "handler is absent"},
        {__LINE__, [&] { C.Repeated(2, none); },               "MatchRep",                "handler is absent"},
        {__LINE__, [&] { C.Optional(none); },                  "MatchOptional",           "handler is absent"},
        {__LINE__, [&] { C.ZeroOrMore(none); },                "MatchZeroOrMore",         "handler is absent"},
        {__LINE__, [&] { C.OneOrMore(none); },                 "MatchOneOrMore",          "handler is absent"},
        {__LINE__, [&] { C.MinMax(1, 2, none); },              "MatchMinMax",             "handler is absent"},
        {__LINE__, [&] { C.Separated(none, h); },              "MatchSeparated",          "separator is absent"},
        {__LINE__, [&] { C.Separated(h, none); },              "MatchSeparated",          "separated is absent"},
        {__LINE__, [&] { C.Except(none, h); },                 "MatchExcept",             "handler is absent"},
        {__LINE__, [&] { C.Except(h, none); },                 "MatchExcept",             "except is absent"},
        {__LINE__, [&] { C.FollowedBy(none, h); },             "MatchFollowedBy",         "lookAhead is absent"},
        {__LINE__, [&] { C.WhileFollowedBy(h, none); },        "MatchWhileFollowedBy",    "handler is absent"},
        {__LINE__, [&] { none.Or(h); },                        "MatchAny",                "handler 1 of the list is absent"},
        {__LINE__, [&] { h.Then(none); },                      "MatchSeq",                "handler 2 of the list is absent"},
        {__LINE__, [&] { none.Times(3); },                     "MatchRep",                "handler is absent"},
        {__LINE__, [&] { none.Optional(); },                   "MatchOptional",           "handler is absent"},
        {__LINE__, [&] { A.Signed(none); },                    "MatchSigned",             "handler is absent"},
        {__LINE__, [&] { M.Drop(none); },                      "ModifyDrop",              "handler is absent"},
        {__LINE__, [&] { M.Trim(none, " "); },                 "ModifyTrim",              "handler is absent"},
        {__LINE__, [&] { M.TrimLeft(none, " "); },             "ModifyTrimLeft",          "handler is absent"},
        {__LINE__, [&] { M.TrimRight(none, " "); },            "ModifyTrimRight",         "handler is absent"},
        {__LINE__, [&] { M.TrimSpace(none); },                 "ModifyTrimSpace",         "handler is absent"},
        {__LINE__, [&] { M.ToLower(none); },                   "ModifyToLower",           "handler is absent"},
        {__LINE__, [&] { M.ToUpper(none); },                   "ModifyToUpper",           "handler is absent"},
        {__LINE__, [&] { M.Replace(none, "x"); },              "ModifyReplace",           "handler is absent"},
        {__LINE__, [&] { M.ByCallback(none, sameText); },   "ModifyByCallback",        "handler is absent"},
        {__LINE__, [&] { M.ByCallback(h, TextFunc()); },       "ModifyByCallback",        "modfunc is absent"},
        {__LINE__, [&] { T.Str("k", none); },                  "MakeStrLiteralToken",     "handler is absent"},
        {__LINE__, [&] { T.StrInterpreted("k", none); },       "MakeStrInterpretedToken", "handler is absent"},
        {__LINE__, [&] { T.Rune("k", none); },                 "MakeRuneToken",           "handler is absent"},
        {__LINE__, [&] { T.Uint16("k", none); },               "MakeUint16Token",         "handler is absent"},
        {__LINE__, [&] { T.Float64("k", none); },              "MakeFloat64Token",        "handler is absent"},
        {__LINE__, [&] { T.Boolean("k", none); },              "MakeBooleanToken",        "handler is absent"},
        {__LINE__, [&] { T.ByCallback(none, noToken); },       "MakeTokenByCallback",     "handler is absent"},
        {__LINE__, [&] { T.ByCallback(h, TokenFunc()); },      "MakeTokenByCallback",     "callback is absent"},
    };
    // clang-format on
    for (const AbsentCase& c : cases) {
        // The source line identifies the row, as several rows share the same name and detail.
        SCOPED_TRACE(c.line);
        // The pattern starts with ^, so nothing may be printed before the message. The location is
        // built from this file and the row's own line, which proves that the error points at the
        // caller and not at the code inside the library.
        EXPECT_EXIT(c.make(), testing::ExitedWithCode(2),
                    Sprintf("^Handler: %s definition error at ", c.name) +
                        fataltext::at(__FILE__, c.line) + ": " + c.detail);
    }
}

// Without an upper bound, a repetition takes a match that consumed nothing once and stops
// there instead of taking it for ever; bounded ones keep counting.
TEST(Combinators, UnboundedRepetitionStopsAtAnEmptyMatch) {
    // Succeeds with or without an a. On "aab", OneOrMore takes a, a and then one empty match at b,
    // where it stops with "aa" and cursor 2. Min(2) on "a" reaches its minimum through that empty
    // match. The Drop row produces no text and still advances to 2, so progress has to be judged
    // by the cursor and not by the output.
    const Handler maybeA = C.Optional(A.Rune('a'));
    // clang-format off
    checkCases({
        {C.ZeroOrMore(A.EndOfFile),                          "",     true, "",   0},
        {C.OneOrMore(maybeA),                                "aab",  true, "aa", 2},
        {C.Min(2, maybeA),                                   "a",    true, "a",  1},
        {maybeA.Times(-1),                                   "aab",  true, "aa", 2},
        {C.ZeroOrMore(M.Drop(maybeA)),                       "aab",  true, "",   2},
        {C.ZeroOrMore(C.Seq()),                              "x",    true, "",   0},
        {C.WhileFollowedBy(C.Seq(), C.Optional(A.Dot)),      "..",   true, "..", 2},
    });
    // clang-format on
    EXPECT_EQ(run(C.ZeroOrMore(T.Str("e", A.EndOfFile)), "").tokens.size(), 1u);
    // Since each accepted attempt leaves a token, the tokens count matches that consume nothing.
    // The unbounded repetition above stops after one, while a fixed count of 3 must give 3.
    EXPECT_EQ(run(C.Repeated(3, T.Str("e", A.EndOfFile)), "").tokens.size(), 3u);
    // The minimum of 0 is already met at the start, yet the repetition goes on to its maximum: an
    // empty match does not end a bounded repetition early.
    EXPECT_EQ(run(C.MinMax(0, 2, T.Str("e", A.EndOfFile)), "").tokens.size(), 2u);
}

// --- Atoms ---

TEST(Atoms, Constructors) {
    constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
    constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
    // Twenty digits are more than int64_t can hold, whose largest value has nineteen. The rows
    // expect such a number to count as the nearest limit: it passes when the upper bound is max64
    // and fails when the bound is max64 - 1.
    const std::string nines(20, '9');
    // The same check at the lower end: accepted from min64, refused from min64 + 1. The matched
    // text keeps its 21 runes, sign included.
    const std::string minusNines = "-" + nines;
    // The exact minimum, which fits without overflowing. It is 20 runes long: a sign and nineteen
    // digits.
    const std::string minText = std::to_string(min64);
    // Tests a rune by its number: 'a' is 97 and matches, 'b' is 98 and does not.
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
    // End of input consumes nothing, so it must match again when asked a second time. The row
    // checks that the cursor stays at 1 after the only rune.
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

TEST(Atoms, CharacterFields) {
    struct CharCase {
        const char* field;
        // A reference and not a copy, so the handlers named in the rows must outlive the table.
        const Handler& h;
        // Serves as the input and as the expected match, so a row passes only if the handler
        // reproduces its text unchanged.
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
        SCOPED_TRACE(c.field);
        // The extra x shows that the handler stops after its own text and does not need to be at
        // the end of the input.
        const Outcome hit = run(c.h, c.text + "x");
        EXPECT_TRUE(hit.ok);
        EXPECT_EQ(hit.text, c.text);
        // The cursor counts runes and size() counts bytes. They agree here because the texts in
        // the table are plain ASCII; a row with a wider character would need a rune count instead.
        EXPECT_EQ(hit.after, static_cast<int64_t>(c.text.size()));
        // With the x in front, the wanted text is still present but not at the cursor. A handler
        // must fail then, not search ahead.
        EXPECT_FALSE(run(c.h, "x" + c.text).ok);
    }
    // Half of the two-character sequence is not enough.
    EXPECT_FALSE(run(A.CRLF, "\r").ok);
}

// --- Modifiers ---

TEST(Modifiers, MatchTable) {
    // Takes the complete input, so the cursor in these rows equals the length of the input in
    // runes, and any difference in the text comes from the modifier.
    const Handler all = C.OneOrMore(A.AnyRune);
    // Returns more text than was matched. "12x" gives "<12>", four runes of output, while the
    // cursor moves by the two digits read.
    const Handler wrap =
        M.ByCallback(A.Digits, [](std::string_view s) { return "<" + std::string(s) + ">"; });
    // Text that does not decode comes back as U+FFFD; the cursor follows the input.
    const Handler invalid =
        M.ByCallback(A.Digits, [](std::string_view) { return std::string("é\xff"); });
    // clang-format off
    checkCases({
        {M.Drop(A.Str("ab")),                     "abc",             true,  "",         2},
        {C.Seq(M.Drop(A.Str("ab")), A.Rune('c')), "abc",             true,  "c",        3},
        {M.Drop(A.Str("ab")),                     "ax",              false, "",         0},
        {M.Trim(all, " _"),                       "_ a_b _",         true,  "a_b",      7},
        {M.TrimLeft(all, " _"),                   "_ a_b _",         true,  "a_b _",    7},
        {M.TrimRight(all, " _"),                  "_ a_b _",         true,  "_ a_b",    7},
        {M.Trim(all, ""),                         " a ",             true,  " a ",      3},
        {M.Trim(all, "ab"),                       "abba",            true,  "",         4},
        {M.Trim(all, "é"),                        "ééxé",            true,  "x",        4},
        {M.Trim(all, "𝒜"),                        "𝒜a𝒜𝒜",            true,  "a",        4},
        {M.TrimRight(all, "é"),                   "\xffé",           true,  "\uFFFD",   2},
        {M.Trim(A.Rune('y'), "x"),                "x",               false, "",         0},
        {M.TrimSpace(all),                        "\t x \n",         true,  "x",        5},
        {M.TrimSpace(all),                        "\u3000x y\u00A0", true,  "x y",      5},
        {M.TrimSpace(A.Blanks),                   " \t ",            true,  "",         3},
        {M.ToUpper(all),                          "Ab1é-!",          true,  "AB1É-!",   6},
        {M.ToLower(all),                          "ÀB",              true,  "àb",       2},
        {M.ToLower(all),                          "\xff",            true,  "\uFFFD",   1},
        {M.Replace(A.Str("abc"), "x"),            "abcd",            true,  "x",        3},
        {M.Replace(A.Str("abc"), ""),             "abc",             true,  "",         3},
        {M.Replace(A.Str("abc"), "x"),            "abd",             false, "",         0},
        {wrap,                                    "12x",             true,  "<12>",     2},
        {invalid.Then(A.Rune('x')),               "12x",             true,  "é\uFFFDx", 3},
    });
    // clang-format on
}

TEST(Modifiers, TokensOfTheWrappedHandler) {
    // Makes a token and leaves text as well, so the test can tell which of the two a modifier
    // removes.
    const Handler word = T.Str("w", A.Str("ab"));
    const Outcome dropped = run(M.Drop(word), "ab");
    EXPECT_TRUE(dropped.ok);
    // Drop discards the tokens made inside it along with the text, while the match itself still
    // succeeds.
    EXPECT_TRUE(dropped.tokens.empty());

    // Unlike Drop, an empty replacement keeps the tokens.
    const Outcome replaced = run(M.Replace(word, ""), "ab");
    EXPECT_TRUE(replaced.ok);
    EXPECT_EQ(replaced.text, "");
    // An ASSERT, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(replaced.tokens.size(), 1u);
    // The token was made by the inner handler before the text was replaced, so its value is still
    // "ab" although the root's text is now empty.
    EXPECT_EQ(replaced.tokens[0].Value, Any("ab"));
}

// --- Token makers ---

TEST(TokenMakers, StrLiteral) {
    // The digit at the end is not a letter, so it stays unread and must not show up in the token.
    const Outcome r = run(T.Str("word", C.OneOrMore(A.Letter)), "abc1");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "abc");
    ASSERT_EQ(r.tokens.size(), 1u);
    EXPECT_EQ(r.tokens[0].Runes, runesOf("abc"));
    // A token's type is a value of any kind chosen by the caller. It is compared as such here, and
    // the tests below use "k", "n" or nothing at all in the same place.
    EXPECT_EQ(r.tokens[0].Type, Any("word"));
    EXPECT_EQ(r.tokens[0].Value, Any("abc"));
    EXPECT_EQ(r.tokens[0].Value.TypeName(), "string");
    // The runes are those the handler left, after any modifier inside it.
    const Outcome upper = run(T.Str({}, M.ToUpper(A.Str("ab"))), "ab");
    ASSERT_EQ(upper.tokens.size(), 1u);
    EXPECT_EQ(upper.tokens[0].Runes, runesOf("AB"));
    // An empty type is kept as no value, which is not the same as a type holding an empty string.
    EXPECT_FALSE(upper.tokens[0].Type.HasValue());
}

// An outer token can only be made once its handler has matched, when the inner tokens already
// exist, so it has to be placed in front of them. The resulting order is parent, its children from
// left to right, then whatever follows: outer=ab, inner=a, second=b, after=c.
TEST(TokenMakers, OuterTokenComesFirst) {
    const Handler inner = T.Str("inner", A.Rune('a'));
    const Handler outer = T.Str("outer", C.Seq(inner, T.Str("second", A.Rune('b'))));
    const Outcome r = run(C.Seq(outer, T.Str("after", A.Rune('c'))), "abc");
    EXPECT_TRUE(r.ok);
    std::vector<std::string> order;
    // Joining type and value into one string lets a single comparison check order, count and
    // content together.
    for (const Token& t : r.tokens) order.push_back(t.Type.String() + "=" + t.Value.String());
    EXPECT_EQ(order, (std::vector<std::string>{"outer=ab", "inner=a", "second=b", "after=c"}));
}

// The maker must look at the handler's result before converting anything. Converting text that is
// not a number ends the process, so a plain mismatch has to return false before that point.
TEST(TokenMakers, FailingHandlerMakesNoToken) {
    const Outcome r = run(T.Int("n", A.Digits), "x");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.tokens.empty());
    EXPECT_EQ(r.after, 0);
}

TEST(TokenMakers, ByCallback) {
    const Handler inner = T.Str("inner", A.Rune('a'));
    const Outcome none =
        run(T.ByCallback(inner, [](API&) -> std::optional<Token> { return std::nullopt; }), "a");
    // Returning no token is not a failure. The match stands, its text is merged and the token made
    // inside the wrapped handler is kept.
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.text, "a");
    ASSERT_EQ(none.tokens.size(), 1u);
    EXPECT_EQ(none.tokens[0].Type, Any("inner"));

    // Packs two counts into one number so that the callback can report both through the token's
    // value: tokens times ten plus runes.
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
    ASSERT_EQ(made.tokens.size(), 2u);
    // 12 means one token and two runes: the callback ran after the complete "ab" had matched, and
    // could already see the inner token.
    EXPECT_EQ(made.tokens[0].Value, Any(int64_t{12}));
    // The token from the callback is placed ahead of the inner one, the same order as with the
    // other makers.
    EXPECT_EQ(made.tokens[1].Type, Any("inner"));
}

TEST(TokenMakers, StrInterpreted) {
    struct EscCase {
        // Backslashes are doubled for the C++ compiler, so "a\\tb" is the four runes a, backslash,
        // t and b.
        std::string input;
        // Escapes stand for code points and not for raw bytes: \xff must give the character
        // U+00FF, which is two bytes in UTF-8.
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
        // The handler accepts any non-empty input, so a bad escape can only show in the token's
        // value and never as a failed match.
        const Outcome r = run(T.StrInterpreted("s", C.OneOrMore(A.AnyRune)), c.input);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.tokens.size(), 1u);
        EXPECT_EQ(r.tokens[0].Value, Any(c.value));
        // The runes keep the source text with its escapes, including the part after the point
        // where interpretation stopped. Only the value is interpreted.
        EXPECT_EQ(r.tokens[0].Runes, runesOf(c.input));
    }
}

TEST(TokenMakers, ByteAndRune) {
    const Outcome r = run(T.Rune("r", A.AnyRune), "é");
    ASSERT_EQ(r.tokens.size(), 1u);
    // The value is the code point, U+00E9, stored as a signed 32-bit integer.
    EXPECT_EQ(r.tokens[0].Value, Any(int32_t{0xE9}));
    EXPECT_EQ(r.tokens[0].Value.TypeName(), "int32");

    const Outcome b = run(T.Byte("b", A.AnyRune), "é");
    ASSERT_EQ(b.tokens.size(), 1u);
    // A byte token is made from the code point, not from the UTF-8 form. Encoded, é would start
    // with 0xC3; the expected value is 0xE9.
    EXPECT_EQ(b.tokens[0].Value, Any(uint8_t{0xE9}));
    EXPECT_EQ(b.tokens[0].Value.TypeName(), "uint8");

    const Outcome cut = run(T.Byte("b", C.OneOrMore(A.AnyRune)), "\u0141x");
    ASSERT_EQ(cut.tokens.size(), 1u);
    // Only the low eight bits of the first rune are kept: 0x0141 becomes 0x41. The x after it does
    // not affect the value.
    EXPECT_EQ(cut.tokens[0].Value, Any(uint8_t{0x41}));
    // Nothing is cut from the runes, so the token still records the complete match.
    EXPECT_EQ(cut.tokens[0].Runes, runesOf("\u0141x"));

    // End of input matches with empty text, which leaves no rune to take a byte from. That is a
    // fatal conversion error and not a failed match.
    EXPECT_EXIT(run(T.Byte("b", A.EndOfFile), ""), testing::ExitedWithCode(2),
                "Handler error: MakeByteToken cannot handle input \"\"");
}

// The rows sit at the edges of the types: the smallest and largest values, the optional plus sign,
// leading zeros and the accepted spellings of infinity and booleans. For floats, a number too
// small to represent becomes zero, while one that is too large is an error, covered by the next
// test.
TEST(TokenMakers, Conversions) {
    struct ConvCase {
        // Takes its type from one table entry, so the other makers used in the rows have to be
        // convertible to it.
        decltype(T.Int) maker;
        std::string input;
        // A plain int64_t is stored under the kind "int" and a plain uint64_t under "uint". Rows
        // for "int64" and "uint64" therefore have to name the kind explicitly through Signed and
        // Unsigned.
        Any value;
        const char* typeName;
    };
    constexpr uint64_t maxU64 = std::numeric_limits<uint64_t>::max();
    constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
    // Taken from numeric_limits because C++ has no negative literals: 9223372036854775808 would
    // have to fit a signed 64-bit type before the minus is applied.
    constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
    constexpr int32_t min32 = std::numeric_limits<int32_t>::min();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float inf32 = std::numeric_limits<float>::infinity();
    constexpr double maxDouble = std::numeric_limits<double>::max();
    // The smallest positive double, which "4.9e-324" has to round to. The row with "1e-400" is far
    // below it and must come out as zero.
    constexpr double denorm = std::numeric_limits<double>::denorm_min();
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
        // Hands the complete input to the maker, so the conversion decides about any character and
        // the handler filters nothing out.
        const Outcome r = run(c.maker("k", C.OneOrMore(A.AnyRune)), c.input);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.tokens.size(), 1u);
        const Any& v = r.tokens[0].Value;
        // Prints the actual value as text on failure, since the trace shows only the input and the
        // type.
        EXPECT_EQ(v, c.value) << v.Text();
        EXPECT_EQ(v.TypeName(), c.typeName);
        // Zero and negative zero compare equal as floating-point numbers, so the sign is checked
        // separately. Without this, "-1e-400" could lose its minus unnoticed.
        if (v.IsFloat()) {
            EXPECT_EQ(std::signbit(v.Float()), std::signbit(c.value.Float()));
        }
        EXPECT_EQ(r.tokens[0].Type, Any("k"));
        // The runes stay as typed: "007" keeps its zeros although the value is 7.
        EXPECT_EQ(r.tokens[0].Runes, runesOf(c.input));
    }
    // NaN is not equal to itself, so it cannot be a row in the table above and is recognised with
    // isnan instead.
    for (const char* nan : {"nan", "NaN", "NAN"}) {
        SCOPED_TRACE(nan);
        const Outcome r = run(T.Float64({}, C.OneOrMore(A.AnyRune)), nan);
        ASSERT_EQ(r.tokens.size(), 1u);
        EXPECT_EQ(r.tokens[0].Value.TypeName(), "float64");
        EXPECT_TRUE(std::isnan(r.tokens[0].Value.Float()));
    }
}

// Text the type cannot hold ends the process instead of failing the match, so callers must let
// through only text that converts. The rows cover values one step outside each integer range,
// stray characters and sign rules: signed makers accept "+5" but unsigned ones do not, and "nan"
// is a float while "+nan" and "-nan" are not.
TEST(TokenMakers, ConversionErrorsAreFatal) {
    struct FatalCase {
        decltype(T.Int) maker;
        // The constructor's name as the message spells it, which differs from the field used in
        // the row: T.Int8 reports MakeInt8Token.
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
        // ZeroOrMore and not OneOrMore, because one row has empty input. OneOrMore would fail to
        // match it, the conversion would never run and the process would not exit.
        const Handler h = c.maker("k", C.ZeroOrMore(A.AnyRune));
        // The handler was built outside, so only running it may end the child process. The input
        // is quoted and then escaped, as rows such as "+-5" and "nan(1)" contain characters with a
        // meaning in regular expressions. The reason for the error is left open: [^(]+ accepts any
        // text up to the bracket of the fixed hint.
        EXPECT_EXIT(run(h, c.input), testing::ExitedWithCode(2),
                    Sprintf("^Handler error: %s cannot handle input ", c.name) +
                        regexEscape(Quote(c.input)) +
                        ": [^(]+ \\(only use a type conversion token maker, when the input has "
                        "been validated on beforehand\\)");
    }
}

// Number text never goes through the locale: a decimal comma locale changes nothing.
TEST(TokenMakers, ConversionIgnoresTheLocale) {
    // Locale names are spelled differently between systems and few are installed by default, so
    // several are tried and the first one available is used.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8",
                           "nl_NL.UTF-8", "ru_RU.UTF-8", "de_DE"};
    // Calling with a null name only asks for the current setting. The answer is copied into a
    // string because a later setlocale call may overwrite the buffer it points to.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : names) {
        // A successful call already switches the C locale; a failed one returns null and changes
        // nothing. That is why the loop stops at the first success, and why skipping below leaves
        // nothing to restore.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // C++ streams follow their own global locale, so that one is switched too. The call returns
    // the previous locale, which is kept for restoring.
    const std::locale before = std::locale::global(std::locale(chosen));
    const Handler all = C.OneOrMore(A.AnyRune);
    // Parsing that followed the locale would stop at the dot, since the decimal mark is now a
    // comma, and would see just 1234.
    const Outcome f = run(T.Float64({}, all), "1234.5");
    const Outcome g = run(T.Float32({}, all), "-0.25");
    // Seven digits, long enough that a locale's thousands grouping could matter if it were
    // applied.
    const Outcome i = run(T.Int({}, all), "-1234567");
    // Restored before the first ASSERT, because a failing ASSERT returns from the test at once and
    // would leave the foreign locale in place for the tests that run afterwards.
    std::locale::global(before);
    // Comes last because setting a named global C++ locale also sets the C locale, which could
    // otherwise replace the saved setting.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(f.tokens.size(), 1u);
    EXPECT_EQ(f.tokens[0].Value, Any(1234.5));
    EXPECT_EQ(f.tokens[0].Value.Text(), "1234.5");
    ASSERT_EQ(g.tokens.size(), 1u);
    // Both 1234.5 and -0.25 have exact binary forms, so comparing for equality involves no
    // rounding.
    EXPECT_EQ(g.tokens[0].Value, Any(-0.25F));
    ASSERT_EQ(i.tokens.size(), 1u);
    EXPECT_EQ(i.tokens[0].Value, Any(int64_t{-1234567}));
}

}  // namespace
}  // namespace lexloom::tokenize
