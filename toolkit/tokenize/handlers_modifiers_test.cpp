/*
 * Checks that the modifiers change the text left by a match without changing how much input the
 * match consumed. Most of the checks are rows of one table, giving a handler, an input, the
 * expected outcome, the text left and the number of input runes read. A separate test looks at
 * tokens, where dropping a match and replacing it with empty text differ although both leave no
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_test.hpp"

namespace lexloom::tokenize {
namespace {

using namespace handlertest;

// The last column counts runes of the input, not of the result or its bytes. "_ a_b _" trimmed to
// "a_b" still counts 7, and "ééxé" counts 4 although each é takes two bytes. Trimming stops at the
// first rune outside the cutset, so the underscore inside "a_b" stays.
TEST(Modifiers, MatchTable) {
    // This handler takes any input up to its end, so in the rows that use it the whole input is
    // consumed and just the modifier decides the text.
    const Handler all = C.OneOrMore(A.AnyRune);
    // The result is longer than the match: "12" becomes the four runes "<12>" while the cursor
    // moves two.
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
    const Handler word = T.Str("w", A.Str("ab"));
    // Drop clears the token that word made along with its text.
    const Outcome dropped = run(M.Drop(word), "ab");
    EXPECT_TRUE(dropped.ok);
    EXPECT_TRUE(dropped.tokens.empty());

    // Unlike Drop, an empty replacement keeps the tokens.
    const Outcome replaced = run(M.Replace(word, ""), "ab");
    EXPECT_TRUE(replaced.ok);
    EXPECT_EQ(replaced.text, "");
    // A fatal check, because the next line reads the first token.
    ASSERT_EQ(replaced.tokens.size(), 1u);
    // The token took its value when word matched, before the replacement, so it still holds "ab"
    // while the text of the node is empty.
    EXPECT_EQ(replaced.tokens[0].Value, Any("ab"));
}

}  // namespace
}  // namespace lexloom::tokenize
