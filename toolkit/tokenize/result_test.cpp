/*
 * Checks the tokenizer's position tracking, result storage and token printing, along with the
 * fatal exits on misuse. The cursor tests compare moving by text with moving by single rune, while
 * the result tests fill a Result directly or through a forked API that is later merged and reset.
 * Printed forms are matched exactly, so a change in wording or type names fails here. The misuse
 * tests run each bad call in a child process and match its exit code and message.
 */
#include "toolkit/tokenize/result.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fatal_text.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/cursor.hpp"

namespace lexloom::tokenize {
namespace {

// --- Cursor ---

TEST(Cursor, MovesOverTextAndPrintsFromOne) {
    struct Case {
        const char* in;
        // Fields in order: bytes, runes, column, line feeds, all counted from zero.
        Cursor want;
        const char* text;
    };
    const Case cases[] = {
        {"",                     {0, 0, 0, 0}, "start of file"   },
        {"ab\ncd",               {5, 5, 2, 1}, "line 2, column 3"},
        {"\n",                   {1, 1, 0, 1}, "line 2, column 1"},
        {"\xc3\xa9",             {2, 1, 1, 0}, "line 1, column 2"},
        {"a\r\nb",               {4, 4, 1, 1}, "line 2, column 2"}, // only the line feed ends a line
        {"\r",                   {1, 1, 1, 0}, "line 1, column 2"},
        {"\xf0\x9f\x98\x80\n\n", {6, 3, 0, 2}, "line 3, column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Quote(c.in));
        Cursor cur;
        // Comparing addresses proves that move returns the cursor itself and not a copy, so calls
        // can be chained.
        EXPECT_EQ(&cur.move(c.in), &cur);
        EXPECT_EQ(cur, c.want);
        EXPECT_EQ(cur.String(), c.text);
    }
}

// The values sit on both sides of each UTF-8 length boundary, such as 0x7F (one byte) and 0x80
// (two). The last three are not valid code points, and must still advance the cursor exactly as
// their encoded text does.
TEST(Cursor, MoveRuneIsMoveOverTheRunesText) {
    for (rune r :
         {rune{'a'}, rune{'\n'}, rune{0x7F}, rune{0x80}, rune{0x7FF}, rune{0x800}, rune{0xFFFF},
          rune{0x10000}, rune{0x10FFFF}, rune{0xD800}, rune{-1}, rune{0x110000}}) {
        SCOPED_TRACE(r);
        Cursor byRune;
        byRune.moveRune(r);
        Cursor byText;
        byText.move(EncodeRune(r));
        EXPECT_EQ(byRune, byText);
    }
}

// --- Runes ---

TEST(Result, SetRunesTakesTextsRunesAndRuneLists) {
    Result r;
    r.SetRunes({"x"});
    // Each call replaces the earlier content, so "x" is gone and the mixed items are joined in
    // order.
    r.SetRunes({
        "ab", rune{'c' },
         std::vector<rune>{ 'd', 'e'}
    });
    EXPECT_EQ(r.String(), "abcde");
    EXPECT_EQ(r.Rune(2), 'c');
    // An invalid byte in text becomes RuneError on the way in, but a rune given in a list is
    // stored unchanged, even a surrogate. Substitution for that one happens only when printing.
    r.SetRunes({"\xff\xc3\xa9", std::vector<rune>{0xD800}});
    EXPECT_EQ(r.Runes(), (std::vector<rune>{RuneError, 0xE9, 0xD800}));
    // A value that is not a code point prints as U+FFFD.
    EXPECT_EQ(r.String(), "\xef\xbf\xbd\xc3\xa9\xef\xbf\xbd");
    r.SetRunes({});
    EXPECT_EQ(r.Runes(), std::vector<rune>{});
}

TEST(Result, HandedOutListsDoNotChangeLater) {
    API t = NewAPI("abcd");
    API c = t.Fork();
    c.NextRune();
    c.Accept();
    c.Result().AddToken(Token{{'a'}, Any("k"), Any(int64_t{1})});
    // Both lists are taken while the fork holds one rune and one token. Every later accept, merge,
    // clear or reset must leave them as they are.
    const std::vector<rune> runes = c.Result().Runes();
    const std::vector<Token> tokens = c.Result().Tokens();
    c.NextRune();
    c.Accept();
    c.Result().AddTokens({
        Token{{'b'}, Any(), Any()}
    });
    EXPECT_EQ(runes, std::vector<rune>{'a'});
    EXPECT_EQ(tokens.size(), 1u);
    c.Merge();
    c.Result().ClearRunes();
    t.Result().ClearRunes();
    t.Result().ClearTokens();
    t.Reset();
    EXPECT_EQ(runes, std::vector<rune>{'a'});
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Runes, std::vector<rune>{'a'});
    EXPECT_EQ(tokens[0].Value, Any(int64_t{1}));
}

TEST(Result, TokensKeepTheirOrderAndValues) {
    Result r;
    r.AddTokens({
        Token{{'1'}, Any("a"), Any(int64_t{1})},
        Token{{'2'}, Any("b"), Any(true)      }
    });
    r.AddToken(Token{{'3'}, Any("c"), Any()});
    // Stops the test on a wrong count, since the indexed reads below would be out of range.
    ASSERT_EQ(r.TokenCount(), 3u);
    EXPECT_EQ(r.Token(1).Type, Any("b"));
    EXPECT_EQ(r.Value(0), Any(int64_t{1}));
    EXPECT_FALSE(r.Value(2).HasValue());
    r.ClearTokens();
    EXPECT_TRUE(r.Tokens().empty());
}

// --- Token text ---

TEST(Token, StringShowsTypeQuotedRunesAndTypedValue) {
    struct Case {
        Token tok;
        const char* want;
    };
    // An empty type prints nothing before the parenthesis, and an empty value drops the "value ="
    // part. Type names differ from the C++ ones: int64_t shows as int, rune as int32 and double as
    // float64. A rune used as type or value prints as its number, so 'a' in a list appears as 97.
    const Case cases[] = {
        {{{'a', 'b', 'c'}, Any(), Any()},            R"(("abc"))"                       },
        {{{'a', 'b', 'c'}, Any(), Any("abc")},       R"(("abc", value = (string)abc))"  },
        {{{'4', '2'}, Any("INT"), Any(int64_t{42})}, R"(INT("42", value = (int)42))"    },
        {{{'x'}, Any(rune{7}), Any(uint8_t{255})},   R"(7("x", value = (uint8)255))"    },
        {{{'1', '.', '5'}, Any("F"), Any(1.5)},      R"(F("1.5", value = (float64)1.5))"},
        {{{'\t', '"', 0xD800}, Any("S"), Any()},     "S(\"\\t\\\"\xef\xbf\xbd\")"       },
        {{{}, Any(), Any(std::vector<rune>{'a'})},   R"(("", value = ([]int32)[97]))"   },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.tok.String(), c.want);
    }
}

// --- Misuse ---

using fataltext::regexEscape;

TEST(ResultDeathTest, UnsupportedItemAndBadIndexAreFatal) {
    Result r;
    // The call stands on a line of its own, outside the macro, whose line compilers report
    // differently.
    const auto setBool = [&r] { r.SetRunes({"a", true}); };
    // Must stay directly below the lambda, because the expected message names the line of the
    // SetRunes call.
    const int line = __LINE__ - 1;
    EXPECT_EXIT(setBool(), testing::ExitedWithCode(2),
                "^tokenize\\.Result\\.SetRunes\\(\\): unsupported type 'bool' used at " +
                    regexEscape(std::string(__FILE__) + ":" + std::to_string(line)) + "\n$");
    // An int64_t is refused even though 97 would fit a rune; only the rune type itself is taken as
    // a character.
    EXPECT_EXIT(r.SetRunes({int64_t{97}}), testing::ExitedWithCode(2),
                "^tokenize\\.Result\\.SetRunes\\(\\): unsupported type 'int' used at ");
    // Three runes make 0 to 2 the valid indexes, so 3 is the first one past the end. No token was
    // added, which makes index 0 already invalid for Token and Value.
    r.SetRunes({"abc"});
    EXPECT_EXIT(r.Rune(3), testing::ExitedWithCode(2), "^tokenize\\.Result\\.Rune\\(\\): ");
    EXPECT_EXIT(r.Rune(-1), testing::ExitedWithCode(2), "^tokenize\\.Result\\.Rune\\(\\): ");
    EXPECT_EXIT(r.Token(0), testing::ExitedWithCode(2), "^tokenize\\.Result\\.Token\\(\\): ");
    EXPECT_EXIT(r.Value(0), testing::ExitedWithCode(2), "^tokenize\\.Result\\.Value\\(\\): ");
}

}  // namespace
}  // namespace lexloom::tokenize
