/*
 * Runs parse handlers over small inputs and checks what a caller can observe: the error text and
 * position of a run, what a match leaves in the result, and the panic for a forbidden call. Most
 * tests wrap a lambda with New and call the resulting function, which builds a new parser, runs
 * the lambda and then demands the end of input unless the lambda stopped or failed. Observations
 * made inside a handler travel out through captured vectors and counters, compared after the run.
 * The misuse cases end the process, so they run as death tests that match the exit code and the
 * error output.
 */
#include "toolkit/parse/api.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/support/fatal_text.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/handler.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"

namespace lexloom::parse {
namespace {

using TokenHandler = tokenize::Handler;

// Kept local so these tests rely on the tokenizer API alone.
TokenHandler oneOf(std::string_view set) {
    // The lambda captures the view, not the characters, so the text behind set must outlive the
    // handler. The string literals passed here do.
    return TokenHandler([set](tokenize::API& t) {
        auto [r, err] = t.NextRune();
        // The range test comes before the cast, which keeps one byte: U+0161 would become 0x61 and
        // pass for 'a'.
        if (err != nullptr || r > 0x7F ||
            set.find(static_cast<char>(r)) == std::string_view::npos) {
            return false;
        }
        // NextRune only looks at the rune. Without this call the handler would match and consume
        // nothing.
        t.Accept();
        return true;
    });
}
const TokenHandler letter = oneOf("abcdefghijklmnopqrstuvwxyz");
// Succeeds without taking a rune, so an Accept of it returns true yet flushes no input and leaves
// the loop check in the same epoch.
const TokenHandler nothing = TokenHandler([](tokenize::API&) { return true; });

// Gives a missing error a text of its own, so that success and failure can be compared in the same
// column of a table.
std::string message(const std::optional<lexloom::Error>& err) {
    return err ? err->Message() : "<no error>";
}

using fataltext::regexEscape;

std::string at(int line) { return fataltext::at(__FILE__, line); }

// --- Outcomes of a run ---

TEST(Run, ErrorsNameWhatWasExpectedAndWhere) {
    // Neither consumes nor stops, so the end-of-file check that follows the handler decides the
    // outcome: no error on "", an error on "x".
    const Handler none = [](API&) {};
    const Handler aThenB = [](API& p) {
        if (!p.Accept(oneOf("a"))) return p.Expected("a");
        if (!p.Accept(oneOf("b"))) return p.Expected("b");
    };
    // An empty expectation drops the whole "(expected ...)" part, not just the words inside it.
    const Handler lineThenX = [](API& p) {
        if (p.Accept(oneOf("\n"))) p.Expected("");
    };
    // Error, unlike Expected, may be called on a parse that has already failed. It replaces the
    // stored error, so only the second message comes out.
    const Handler failTwice = [](API& p) {
        p.Error("first %d", 1);
        p.Error("second %s, %q", "two", "x");
    };
    // Error is also accepted after Stop, and the run returns the stored error whether or not the
    // parse was stopped.
    const Handler stopThenFail = [](API& p) {
        p.Stop();
        p.Error("after stop");
    };
    // Stop makes the outer Handle return false, which skips the end-of-file check. The 'b' left
    // over from "ab" is therefore no error.
    const Handler acceptAndStop = [](API& p) {
        p.Accept(letter);
        p.Stop();
    };
    struct Case {
        const char* what;
        Handler start;
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {"empty handler, empty input", none,          "",    "<no error>"                                             },
        {"empty handler on x",         none,          "x",
         "unexpected input (expected end of file) at start of file"                                                   },
        {"ab",                         aThenB,        "ab",  "<no error>"                                             },
        {"a then c",                   aThenB,        "ac",  "unexpected input (expected b) at line 1, column 2"      },
        {"a then end",                 aThenB,        "a",   "unexpected end of file (expected b) at line 1, column 2"},
        {"input left",                 aThenB,        "abc",
         "unexpected input (expected end of file) at line 1, column 3"                                                },
        {"nothing expected",           none,          "",    "<no error>"                                             },
        {"empty expectation",          lineThenX,     "\nx", "unexpected input at line 2, column 1"                   },
        {"empty expectation at end",   lineThenX,     "\n",  "unexpected end of file at line 2, column 1"             },
        {"error twice",                failTwice,     "",    "second two, \"x\" at start of file"                     },
        {"stop then error",            stopThenFail,  "zz",  "after stop at start of file"                            },
        {"stop leaves input",          acceptAndStop, "ab",  "<no error>"                                             },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(message(New(c.start)(c.in)), c.want);
    }
}

// The error carries what its text says as fields: the message, and the position counted from
// zero with the byte offset, which the text does not show.
TEST(Run, ErrorsCarryMessageAndPositionAsData) {
    const Func lettersThenEnd = New([](API& p) {
        // U+00E9 takes two bytes in UTF-8 but one column, which lets the byte offset and the
        // column drift apart.
        const TokenHandler taken = TokenHandler::OfRune(
            [](rune r) { return r == 'a' || r == 'b' || r == '\n' || r == 0xE9; });
        // One call site may loop here because each successful Accept consumes a rune and so starts
        // a new epoch. The first failure ends the loop before the site can run again.
        while (p.Accept(taken)) {
        }
        p.Expected("a letter");
    });
    struct Case {
        const char* in;
        const char* reason;
        ErrorPosition at;
    };
    // In the fourth input the bytes before 'x' are 1 for 'a', 2 for U+00E9 and 1 each for 'b', the
    // newline and 'b', which makes 6, while line and column are both 1. Its literal is split
    // because a 'b' straight after \xA9 would be read as another hex digit.
    const Case cases[] = {
        {"",               "unexpected end of file (expected a letter)", {0, 0, 0}},
        {"x",              "unexpected input (expected a letter)",       {0, 0, 0}},
        {"ab",             "unexpected end of file (expected a letter)", {0, 2, 2}},
        {"a\xC3\xA9"
         "b\nbx", "unexpected input (expected a letter)",
         {1, 1, 6}                                                                },
        {"\n\n",           "unexpected end of file (expected a letter)", {2, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::optional<lexloom::Error> err = lettersThenEnd(c.in);
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->Reason(), c.reason);
        ASSERT_TRUE(err->Position().has_value());
        EXPECT_EQ(*err->Position(), c.at);
        const std::string where =
            c.at.AtStartOfFile() ? "start of file"
                                 : Sprintf("line %d, column %d", c.at.Line + 1, c.at.Column + 1);
        EXPECT_EQ(err->Message(), Sprintf("%s at %s", c.reason, where));
    }
    // An error of the input itself has no position.
    EXPECT_FALSE(read::ErrEndOfFile.Position().has_value());
    // Expected recognises this error by its address and writes "unexpected end of file" instead,
    // so "EOF" does not show up in a parse error.
    EXPECT_EQ(read::ErrEndOfFile.Reason(), "EOF");
}

// A source that serves a few bytes and then fails.
class failingBuf : public std::streambuf {
protected:
    // The stream calls this when its get area is used up: the first call supplies one block, the
    // next one throws.
    int_type underflow() override {
        if (served_) throw std::runtime_error("gone");
        served_ = true;
        // The block is all letters, so the Accept loop in the test below runs through it and meets
        // the failure, not a mismatch.
        data_.assign(read::BufReader::Size, 'a');
        // The read pointer stays at the first byte: underflow returns the current character
        // without consuming it.
        setg(data_.data(), data_.data(), data_.data() + data_.size());
        return traits_type::to_int_type(data_[0]);
    }

private:
    std::string data_;
    bool served_ = false;
};

TEST(Run, ReadErrorIsReportedWithItsMessage) {
    failingBuf sb;
    std::istream in(&sb);
    const Func run = New([](API& p) {
        while (p.Accept(letter)) {
        }
        p.Expected("more");
    });
    // The text of the exception, "gone", is not passed on. The column depends on BufReader::Size
    // being 4096: after that many letters the zero-based column is 4096, printed as 4097.
    EXPECT_EQ(message(run(in)),
              "unexpected error 'read error' (expected more) at line 1, column 4097");
}

TEST(Run, EachCallStartsAfresh) {
    int calls = 0;
    // The function object holds just the handler, and each call makes its own parser. The error of
    // the second run therefore cannot make the third one fail.
    const Func run = New([&calls](API& p) {
        ++calls;
        while (p.Accept(letter)) {
        }
    });
    EXPECT_EQ(message(run("abc")), "<no error>");
    EXPECT_EQ(message(run("ab1")), "unexpected input (expected end of file) at line 1, column 3");
    EXPECT_EQ(message(run(std::string("xyz"))), "<no error>");
    EXPECT_EQ(calls, 3);
}

// --- Peek, Accept and Result ---

TEST(API, PeekConsumesNothingAndAcceptMatchesTheSame) {
    std::vector<std::string> seen;
    const Func run = New([&seen](API& p) {
        // A failed ASSERT returns from this lambda only, not from the test. It compiles here
        // because a parse handler returns void.
        ASSERT_TRUE(p.Peek(letter));
        // The text is copied out at once, since the next Peek or Accept replaces the result.
        seen.push_back(p.Result().String());
        ASSERT_TRUE(p.Accept(letter));
        seen.push_back(p.Result().String());
        ASSERT_TRUE(p.Accept(letter.Then(letter)));
        seen.push_back(p.Result().String());  // this match only, not the earlier ones
        seen.push_back(p.Result().Cursor().String());
        // An empty match still counts as a success and has a result, whose text is empty rather
        // than the "bc" of the Accept before it.
        ASSERT_TRUE(p.Accept(nothing));
        seen.push_back(p.Result().String());
        EXPECT_FALSE(p.Peek(letter));
    });
    EXPECT_EQ(message(run("abc")), "<no error>");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a", "bc", "line 1, column 4", ""}));
}

// A combinator that only adds to its node runs on the root itself; where it fails after taking
// runes, tokens or rewritten runes, the root must be as if it had never run.
TEST(API, FailedAcceptLeavesNothingBehind) {
    using tokenize::A;
    using tokenize::C;
    using tokenize::M;
    using tokenize::T;
    std::vector<std::string> seen;
    const Func run = New([&seen](API& p) {
        // Takes 'a' with a token, then 'b', and fails on '!' where it wants 'z'. The next attempt
        // fails after rewriting 'a' to "X".
        EXPECT_FALSE(p.Accept(C.Seq(T.Str("t", A.Rune('a')), A.Rune('b'), A.Rune('z'))));
        EXPECT_FALSE(p.Accept(C.Seq(M.Replace(A.Rune('a'), "X"), A.Rune('z'))));
        seen.push_back(p.Cursor().String());
        // Leftovers would show in the checks that follow: an "X" or a doubled "ab" in the text, or
        // a token count of 2.
        ASSERT_TRUE(p.Accept(C.Seq(T.Str("t", A.Rune('a')), A.Rune('b'))));
        seen.push_back(p.Result().String());
        seen.push_back(std::to_string(p.Result().TokenCount()));
        seen.push_back(p.Cursor().String());
        ASSERT_TRUE(p.Accept(A.Rune('!')));
    });
    EXPECT_EQ(message(run("ab!")), "<no error>");
    EXPECT_EQ(seen, (std::vector<std::string>{"start of file", "ab", "1", "line 1, column 3"}));
}

TEST(API, StopAndHandleReportTheirState) {
    std::vector<std::string> log;
    const Handler first = [&log](API& p) { log.push_back(p.IsStoppedOrInError() ? "?" : "1"); };
    // The second Stop shows that stopping twice is allowed. Stop only sets a flag and does not
    // check the state.
    const Handler stopper = [&log](API& p) {
        log.push_back("stop");
        p.Stop();
        p.Stop();
    };
    const Handler never = [&log](API&) { log.push_back("never"); };
    const Func run = New([&](API& p) {
        // The braces select the list form, which has nothing to run and returns true. Taken as an
        // empty Handler they would end in the nil input panic.
        EXPECT_TRUE(p.Handle({}));
        EXPECT_TRUE(p.Handle(first));
        // Handle checks the state after each handler, so it returns false right after stopper and
        // the last one does not run.
        EXPECT_FALSE(p.Handle({first, stopper, never}));
        EXPECT_TRUE(p.IsStoppedOrInError());
    });
    EXPECT_EQ(message(run("left over")), "<no error>");
    EXPECT_EQ(log, (std::vector<std::string>{"1", "1", "stop"}));
}

TEST(API, HandleTakesHandlersAsArguments) {
    std::vector<std::string> log;
    const Handler first = [&log](API&) { log.push_back("1"); };
    const Handler stopper = [&log](API& p) {
        log.push_back("stop");
        p.Stop();
    };
    const Func run = New([&](API& p) {
        // Mixes a Handler, which is used through a pointer, with a plain lambda, which is first
        // wrapped in a temporary Handler.
        EXPECT_TRUE(p.Handle(first, [&log](API&) { log.push_back("2"); }));
        EXPECT_FALSE(p.Handle(first, stopper, first));
    });
    EXPECT_EQ(message(run("left over")), "<no error>");
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "1", "stop"}));
}

TEST(API, SameLineMayRunAgainOnceInputIsConsumed) {
    const Func run = New([](API& p) {
        // The Accept in the body moves the epoch on, so both sites are fresh in the next round. A
        // Peek alone in this loop would panic on its second round.
        while (p.Peek(letter)) {
            p.Accept(letter);
        }
        // Two statements at one position are two call sites.
        p.Peek(oneOf("1"));
        p.Peek(oneOf("1"));
        p.Accept(nothing);
    });
    EXPECT_EQ(message(run("abc")), "<no error>");
}

TEST(API, LoopKeyIsTheFileTextNotItsAddress) {
    // Holds the same characters as the literal below at a different address, as two translation
    // units may do with one file name.
    const std::string copy = "some/file.cpp";
    const Func run = New([&copy](API& p) {
        // Peek consumes nothing, so all four calls fall in one epoch. The second shares the line
        // but not the file and the third the file but not the line, so both pass. The fourth finds
        // the first site by comparing names, and that site has already run.
        p.Peek(letter, {"some/file.cpp", 10});
        p.Peek(letter, {"other/file.cpp", 10});
        p.Peek(letter, {"some/file.cpp", 11});
        p.Peek(letter, {copy.c_str(), 10});
    });
    EXPECT_EXIT(run("x"), testing::ExitedWithCode(2),
                "^lexloom\\.parse\\.API\\.Peek\\(\\): Loop detected in parser at "
                "some/file\\.cpp:10\n$");
}

// --- Misuse ---

struct Misuse {
    const char* what;
    // Each row fills this with __LINE__ and holds the offending call itself, so a row has to stay
    // on one physical line.
    int line;  // the line of the offending call
    Handler start;
    std::string message;  // with POS where the position goes
};

TEST(APIDeathTest, MisuseNamesTheOperationAndTheCall) {
    // The first row using this passes a different handler each time, which shows that the call
    // site is the key, not what is being matched.
    const std::string loopPeek = "lexloom.parse.API.Peek(): Loop detected in parser at POS";
    const std::string loopAccept = "lexloom.parse.API.Accept(): Loop detected in parser at POS";
    const std::string afterStop =
        "(): Illegal call to NAME() at POS: no calls allowed after API.Stop()";
    // When a parse has both failed and stopped, the panic names Stop(), because that flag is
    // looked at first. The "Handle after both" row relies on this.
    const std::string afterError =
        "(): Illegal call to NAME() at POS: no calls allowed after API.Error()";
    // A failed Peek or Accept clears the result, so it ends like no call at all. The failed Peek
    // row gives its calls made-up positions, since two Peeks on one line would panic as a loop.
    // The Accept row can do without, as its first call consumes 'a'.
    const std::string result =
        "lexloom.parse.API.Result(): Result() called at POS without calling API.Peek() or "
        "API.Accept() on beforehand";
    // Joins first and replaces afterwards, so "Peek" gives "Peek(): Illegal call to Peek() at
    // POS".
    auto illegal = [](const char* name, const std::string& tail) {
        return "lexloom.parse.API." + ReplaceAll(std::string(name) + tail, "NAME", name);
    };
    // clang-format off
    const Misuse cases[] = {
        {"same Peek twice", __LINE__, [](API& p) { for (int i = 0; i < 2; ++i) p.Peek(i == 0 ? letter : nothing); }, loopPeek},
        {"failing Peek twice", __LINE__, [](API& p) { for (int i = 0; i < 2; ++i) p.Peek(oneOf("1")); }, loopPeek},
        {"Accept of nothing in a loop", __LINE__, [](API& p) { for (int i = 0; i < 2; ++i) p.Accept(nothing); }, loopAccept},
        {"Result before any Peek", __LINE__, [](API& p) { p.Result(); }, result},
        {"Result after a failed Peek", __LINE__, [](API& p) { p.Peek(letter, {"f", 1}); p.Peek(oneOf("1"), {"f", 2}); p.Result(); }, result},
        {"Result after a failed Accept", __LINE__, [](API& p) { p.Accept(letter); p.Accept(oneOf("1")); p.Result(); }, result},
        {"Handle after Stop", __LINE__, [](API& p) { p.Stop(); p.Handle([](API&) {}); }, illegal("Handle", afterStop)},
        {"Handle after Error", __LINE__, [](API& p) { p.Error("no"); p.Handle([](API&) {}); }, illegal("Handle", afterError)},
        {"Handle after both", __LINE__, [](API& p) { p.Error("no"); p.Stop(); p.Handle([](API&) {}); }, illegal("Handle", afterStop)},
        {"Peek after Stop", __LINE__, [](API& p) { p.Stop(); p.Peek(letter); }, illegal("Peek", afterStop)},
        {"Accept after Expected", __LINE__, [](API& p) { p.Expected("x"); p.Accept(letter); }, illegal("Accept", afterError)},
        {"Expected after Stop", __LINE__, [](API& p) { p.Stop(); p.Expected("x"); }, illegal("Expected", afterStop)},
        {"ExpectEndOfFile after Error", __LINE__, [](API& p) { p.Error("e"); p.ExpectEndOfFile(); }, illegal("ExpectEndOfFile", afterError)},
        {"nil parse handler", __LINE__, [](API& p) { p.Handle({[](API&) {}, Handler()}); }, "lexloom.parse.API.Handle(): Handle() called with nil input at POS"},
        {"nil parse handler argument", __LINE__, [](API& p) { p.Handle([](API&) {}, Handler()); }, "lexloom.parse.API.Handle(): Handle() called with nil input at POS"},
        {"nil token handler", __LINE__, [](API& p) { p.Accept(TokenHandler()); }, "lexloom.parse.API.Accept(): Accept() called with nil tokenHandler argument at POS"},
    };
    // clang-format on
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.what);
        // The position goes in after the escaping, as it is also put unescaped into the pattern at
        // the end of this test. The anchors make any further output fail the match.
        const std::string want =
            "^" + ReplaceAll(regexEscape(c.message), "POS", at(c.line)) + "\n$";
        // The statement runs in a child process, so the panic of one case does not keep the next
        // from running.
        EXPECT_EXIT(New(c.start)("ab"), testing::ExitedWithCode(2), want);
    }
    // The call stands on a line of its own, outside the macro, whose line compilers report
    // differently.
    const auto newOfNothing = [] { New(Handler()); };
    const int line = __LINE__ - 1;
    // The line number is taken as __LINE__ - 1, so its declaration must stay directly below the
    // lambda, with nothing in between.
    EXPECT_EXIT(
        newOfNothing(), testing::ExitedWithCode(2),
        "^lexloom\\.parse\\.New\\(\\): New\\(\\) called with nil input at " + at(line) + "\n$");
}

}  // namespace
}  // namespace lexloom::parse
