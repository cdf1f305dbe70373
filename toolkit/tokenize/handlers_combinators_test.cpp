/*
 * Checks which input the handler constructors match, what a handler leaves on the API node it ran
 * on, and how bad arguments are refused. Most matching behaviour sits in tables whose rows pair a
 * handler with an input and the expected outcome. Where state after a failure or between calls
 * matters, a test builds and forks API nodes itself and reads their results directly. Definition
 * errors end the process with code 2, so they are checked in death tests. The tests on runs and
 * entry points compare against a reference instead: a rune-by-rune loop, or the outcome of the run
 * helper.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/support/fatal_text.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_test.hpp"

namespace lexloom::tokenize {
namespace {

using namespace handlertest;

// A present text callback, so that in the row using it the handler is the only absent argument.
std::string sameText(std::string_view s) { return std::string(s); }
// The token counterpart: a present callback that makes no token, leaving the handler as the only
// absent argument.
std::optional<Token> noToken(API&) { return std::nullopt; }

// Columns are handler, input, success, matched text and the number of runes the cursor moved; a
// failing row expects empty text and 0. Choices take the first alternative that matches, not the
// longest: Any of "ab" and "abc" on "abc" yields "ab". Repetitions are greedy and give nothing
// back, so ZeroOrMore(a) followed by a fails on "aaa", the first part having taken all three
// runes.
TEST(Combinators, MatchTable) {
    // Shared by rows that probe boundaries. Not needs a rune to take, so it fails on empty input.
    // Except tries the excluded handler at the same start, so "123" is refused because "12"
    // matches there, though Digits would take more. Lookahead consumes nothing: a while followed
    // by a takes two runes of "aaab", as the third is followed by b. Separated leaves a trailing
    // separator unread, ending at 5 in "1,2,3,".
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
    // The field left holds the text expected on the node after the failed call, which the outcome
    // tables don't show, since they expect empty text for failures.
    struct NodeCase {
        const char* what;
        Handler h;
        std::string input;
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
        // The handler is called straight on this fork, so whatever it merged before failing stays
        // visible here.
        API ch = t.Fork();
        EXPECT_FALSE(c.h(ch));
        // With Min(3, a) on "aab" two attempts succeed and are merged, then the third meets b, so
        // "aa" remains. Seq(a, b) on "ac" also matched its a, but leaves nothing.
        EXPECT_EQ(ch.Result().String(), c.left);
        // The fork is never merged, so its leftovers must not reach the parent. A caller that
        // discards the fork after a failure is therefore unaffected by partial work.
        EXPECT_EQ(t.Result().String(), "");
    }
}

TEST(Combinators, MaxZeroNeverRunsTheHandler) {
    // Held through a shared pointer because the lambda captures by value: copies of the handler
    // still count into this one integer.
    auto runs = std::make_shared<int>(0);
    const Handler counting([runs](API& t) {
        ++*runs;
        return A.AnyRune(t);
    });
    // The input would match, so success with the cursor at 0 and no run shows that the zero bound
    // is tested before the handler is tried.
    const Outcome r = run(C.Max(0, counting), "a");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.after, 0);
    EXPECT_EQ(*runs, 0);
    // The third rune would match too, but the bound of 2 must stop the loop without another
    // attempt. The counter started this call at 0, so 2 is the count of this run alone.
    EXPECT_TRUE(run(C.Max(2, counting), "abc").ok);
    EXPECT_EQ(*runs, 2);
}

// Each statement runs in a child process that must exit with code 2 and print a message matching
// the pattern. The constructors are never applied to input: building the handler is already the
// error.
TEST(Combinators, DefinitionErrors) {
#if GTEST_USES_SIMPLE_RE
    GTEST_SKIP() << "GoogleTest's own regular expressions (on Windows) have no bracket "
                    "expressions, which this test's messages are matched with";
#endif
    // A present handler, so the bounds are the only thing wrong in these calls.
    const Handler h = A.AnyRune;
    // A pattern and a format at once: %s takes the constructor's name, and the rest requires the
    // location to lie in this test file, that is at the caller and not inside the library. Any
    // line number is accepted.
    const std::string at =
        "Handler: %s definition error at .*handlers_combinators_test\\.cpp:[0-9]+: ";
    EXPECT_EXIT(C.Min(-1, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMin") + "min must be >= 0");
    EXPECT_EXIT(C.Max(-1, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMax") + "max must be >= 0");
    // The reported name must be that of the constructor called here, although the same message
    // about min exists for MatchMin.
    EXPECT_EXIT(C.MinMax(-1, 2, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMinMax") + "min must be >= 0");
    // This max is both negative and below min. The expected message is the one about the sign, so
    // that check has to come before the comparison of the two bounds.
    EXPECT_EXIT(C.MinMax(1, -2, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMinMax") + "max must be >= 0");
    // Both bounds are valid on their own, so only their order is at fault, and the message quotes
    // both values.
    EXPECT_EXIT(C.MinMax(3, 2, h), testing::ExitedWithCode(2),
                Sprintf(at, "MatchMinMax") + "max 2 must not be < min 3");
    // Only the name and the location are matched here; the wording of the detail is left open.
    EXPECT_EXIT(A.RuneRange('b', 'a'), testing::ExitedWithCode(2), Sprintf(at, "MatchRuneRange"));
    EXPECT_EXIT(A.IntegerBetween(5, 4), testing::ExitedWithCode(2),
                Sprintf(at, "MatchIntegerBetween") + "max 4 must not be < min 5");
}

// Every constructor that takes a handler names its own call when one is absent, through the
// free function, the table field and the Handler operations alike.
TEST(Combinators, AbsentHandlerIsADefinitionError) {
    // Fills the other argument positions, so that a row has one absent argument to report.
    const Handler h = A.AnyRune;
    // A default-constructed Handler counts as absent, which is what the rows pass on.
    const Handler none;
    // The line must be the one on which make calls the constructor, because the message is
    // compared with it exactly. Wrapping a row over several lines would separate __LINE__ from the
    // call and break the match, so keep each row on one line.
    struct AbsentCase {
        int line;
        // Wrapped in a function so that building the table doesn't trigger the error; the call
        // happens later, inside the death test.
        std::function<void()> make;
        const char* name;
        // Tells which argument was missing. List positions count from 1, so Any(h, none) reports
        // handler 2. For operations on a Handler the receiver is the first entry: none.Or(h)
        // reports handler 1 of MatchAny.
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
        // Several rows share a name and a detail, so the row's line is what identifies a failure.
        SCOPED_TRACE(c.line);
        // The pattern is anchored at the start and carries the row's own line, a stricter check
        // than accepting any digits. The detail goes in as part of the regular expression, so a
        // new one with special characters would need escaping.
        EXPECT_EXIT(c.make(), testing::ExitedWithCode(2),
                    Sprintf("^Handler: %s definition error at ", c.name) +
                        fataltext::at(__FILE__, c.line) + ": " + c.detail);
    }
}

// Without an upper bound, a repetition takes a match that consumed nothing once and stops
// there instead of taking it for ever; bounded ones keep counting.
TEST(Combinators, UnboundedRepetitionStopsAtAnEmptyMatch) {
    // Succeeds everywhere, with an empty match where there is no a. On "aab" OneOrMore takes a, a,
    // then an empty match at b and stops at 2. Min(2) on "a" succeeds with one rune because the
    // empty match counts as the second. In the Drop row the text stays empty while the cursor
    // reaches 2, so whether a match consumed something can't be judged by its text.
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
    // The end of input matches again and again without consuming, and each counted match adds its
    // token, hence three tokens from an empty input.
    EXPECT_EQ(run(C.Repeated(3, T.Str("e", A.EndOfFile)), "").tokens.size(), 3u);
    // An upper bound alone is enough to keep counting: min is already met at 0, yet two empty
    // matches are taken.
    EXPECT_EQ(run(C.MinMax(0, 2, T.Str("e", A.EndOfFile)), "").tokens.size(), 2u);
}

// A repetition of a choice led by a one-rune handler takes runs of that rune at once; what the
// rest of the choice takes, the bounds and an empty match must count as before. So for Not.
TEST(Combinators, RepetitionOfAChoiceLedByARune) {
    // Bounds count matches, not runes: "abca" is a, bc, a, which satisfies Min(3) but not Min(4)
    // although four runes were read. On "aaaa" Max(3) has to cut a run of a short. On "aabcabx"
    // the repetition ends at 5, since the last b is not followed by c.
    const Handler aOrBC = C.Any(A.Rune('a'), A.Str("bc"));
    // clang-format off
    checkCases({
        {C.ZeroOrMore(aOrBC),                                  "aabcabx", true,  "aabca", 5},
        {C.Min(3, aOrBC),                                      "abca",    true,  "abca",  4},
        {C.Min(4, aOrBC),                                      "abca",    false, "",      0},
        {C.Max(3, aOrBC),                                      "aaaa",    true,  "aaa",   3},
        {C.Repeated(2, aOrBC),                                 "bcbca",   true,  "bcbc",  4},
        {C.Repeated(3, aOrBC),                                 "aab",     false, "",      0},
        {C.ZeroOrMore(C.Any(A.Rune('a'), C.Optional(A.Rune('b')))), "aab!", true, "aab", 3},
        {C.OneOrMore(C.Any(A.Rune('a'), A.EndOfFile)),         "aa",      true,  "aa",    2},
        {C.Min(3, C.Any(A.Rune('a'), A.EndOfFile)),            "a",       true,  "a",     1},
        // Not(h) takes runs of the runes where h cannot start, and tries h elsewhere.
        {C.ZeroOrMore(C.Not(A.Str("ab"))),                     "xxaab",   true,  "xxa",   3},
        {C.OneOrMore(C.Not(A.EndOfLine)),                      "\xc3\xa9\nx", true, "\xc3\xa9", 1},
        {C.Max(2, C.Not(A.EndOfLine)),                         "abc",     true,  "ab",    2},
        {C.Min(2, C.Not(A.Newline)),                           "a\n",     false, "",      0},
        {C.ZeroOrMore(C.Not(A.Newline)),                       "ab",      true,  "ab",    2},
    });
    // clang-format on
}

// A repetition of a one-rune handler leaves a node exactly as NextRune and Accept in a loop
// do, also where the run crosses many reads from a stream, multi-byte sequences split between
// them, line feeds move the cursor, and a bound, a rejected rune or the end stops it.
TEST(Combinators, RunOfRunesAcrossReadsIsTheRuneByRuneLoop) {
    std::string text;
    // Gives 9428 runes in 11142 bytes: 858 line feeds, 1714 two-byte runes and 3428 times "ab".
    // Multiples of 21 become line feeds, as that test comes first. The size matters to the table:
    // 9000 falls inside the text, while 20000 is more than it holds.
    for (int i = 0; i < 6000; ++i) text += i % 7 == 0 ? "\n" : i % 3 == 0 ? "\xc3\xa9" : "ab";
    // Accepts every rune of the text, so only the tail, the end or a bound can stop a run. It has
    // to remain a choice of single runes, because the reference loop asks TestRune about one rune
    // at a time.
    const Handler taken = C.Any(A.Rune('a'), A.Rune('b'), A.Rune('\n'), A.Rune(0xE9));
    // The tail is appended to the text to end the run, and ok tells whether the repetition reached
    // its minimum.
    struct RunCase {
        const char* what;
        Handler h;
        std::string tail;
        size_t limit;  // the most runes the loop takes
        bool ok;
    };
    // clang-format off
    const RunCase cases[] = {
        {"ZeroOrMore, stopped by a rune", C.ZeroOrMore(taken),       "!x", SIZE_MAX, true},
        {"OneOrMore, stopped by the end", C.OneOrMore(taken),        "",   SIZE_MAX, true},
        {"Max, stopped by the bound",     C.Max(9000, taken),        "!",  9000,     true},
        {"Min, short of it",              C.Min(20000, taken),       "!",  SIZE_MAX, false},
        {"Repeated, an invalid byte",     C.Repeated(20000, taken),  "\xff", SIZE_MAX, false},
    };
    // clang-format on
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(text + c.tail);
        // A second stream with the same content, since reading from one would take input away from
        // the other.
        std::istringstream model(text + c.tail);
        API t = NewAPI(in);
        API m = NewAPI(model);
        // Called directly on t, not on a fork, so that a failing row also leaves the runes it had
        // taken for the comparison below.
        EXPECT_EQ(c.h(t), c.ok);
        size_t n = 0;
        // True while the last rune has been read but not accepted. It stays true when the loop
        // breaks and is false when the limit ends it, as in the Max row.
        bool pending = false;
        for (; n < c.limit; ++n) {
            auto [r, err] = m.NextRune();
            pending = true;
            // The error is tested first, so the rune is judged only when the read succeeded.
            // Either way the loop leaves before Accept, keeping the stopping rune out of the
            // result.
            if (err != nullptr || !taken.TestRune(r)) break;
            m.Accept();
            pending = false;
        }
        // Compared for failing rows as well: Min(20000) has merged 9428 runes before it gives up,
        // just as the loop has.
        EXPECT_EQ(t.Result().Runes(), m.Result().Runes());
        EXPECT_EQ(t.Result().Cursor(), m.Result().Cursor());
        if (c.ok) {
            // A successful repetition forgets the rune that stopped it; then both read on alike.
            if (pending) detail::forgetPendingRune(m);
            // The next read must agree in rune and error: the "!" after ZeroOrMore, the end of
            // input after OneOrMore, and for Max the 9001st rune of the text, not its tail.
            auto [r1, e1] = t.NextRune();
            auto [r2, e2] = m.NextRune();
            EXPECT_EQ(r1, r2);
            EXPECT_EQ(e1, e2);
        }
    }
}

// The entry points a parser driver uses leave what running the handler on a fresh child and
// merging it on success leaves: compiled handlers, drops, callables and rewriting modifiers.
TEST(Combinators, EntryPointsMatchAsAForkedChild) {
    // Accepts a before it knows whether b follows, so on "a" it fails with a rune already taken.
    // The entry points have to keep that partial work from the caller's node.
    const Handler takeAB = [](API& t) {
        for (const rune want : {rune{'a'}, rune{'b'}}) {
            auto [r, err] = t.NextRune();
            if (err != nullptr || r != want) return false;
            t.Accept();
        }
        return true;
    };
    // Text and cursor can differ here, which is why both are compared below. On "ab 12x" the
    // sequence with the dropped blank gives "ab12", four runes, with the cursor at 5; on "  ab"
    // the trimmed one gives "ab" with the cursor at 4.
    const std::vector<Handler> handlers = {
        MatchOneOrMore(MatchDigit()),
        MatchSeq(MatchStr("ab"), ModifyDrop(MatchBlanks()), MatchDigits()),
        MatchAny(MatchStr("abc"), MatchStr("ab")),
        MatchEndOfFile(),
        takeAB,
        ModifyTrimSpace(MatchSeq(MatchBlanks(), MatchStr("ab"))),
    };
    const std::vector<std::string> inputs = {"", "ab", "abc", "ab 12x", "  ab", "123", "a", "é1"};
    // Every handler meets every input, so the table covers failures and partial matches as well as
    // successes.
    for (size_t i = 0; i < handlers.size(); ++i) {
        for (const std::string& input : inputs) {
            SCOPED_TRACE(Sprintf("handler %d, input %q", static_cast<int64_t>(i), input));
            // The expected outcome for both entry points, taken from the same helper as the
            // single-run tests above.
            const Outcome want = run(handlers[i], input);

            API root = NewAPI(input);
            // Works on the given node itself: the result is read from root afterwards with no
            // merge by the caller. After a failure root must show the same empty outcome as the
            // reference.
            EXPECT_EQ(AcceptOnFresh(handlers[i], root), want.ok);
            EXPECT_EQ(root.Result().String(), want.text);
            EXPECT_EQ(root.Result().Cursor().Rune, want.after);

            // A new API, because root may already have moved past the matched input.
            API parent = NewAPI(input);
            // Leaves the merge to the caller. The returned child converts to false when the
            // handler failed, and only a true one may be read and merged.
            API child = MatchOnChild(handlers[i], parent);
            EXPECT_EQ(static_cast<bool>(child), want.ok);
            if (child) {
                EXPECT_EQ(child.Result().String(), want.text);
                // Moves the match to the parent; without this call the check of the parent's text
                // below would fail for matches that produce text.
                child.Merge();
            }
            // Runs for failures too, where no merge took place and the parent has to be unchanged.
            EXPECT_EQ(parent.Result().String(), want.text);
            EXPECT_EQ(parent.Result().Cursor().Rune, want.after);
        }
    }
}

}  // namespace
}  // namespace lexloom::tokenize
