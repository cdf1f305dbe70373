/*
 * Feeds TOML texts to the parser's Run and checks either the resulting tree, written as tagged
 * JSON, or the exact error text with its line and column. The case tables go through expectValid
 * and expectInvalid, which call decode on each input and compare whole strings, so a reworded
 * message or a column off by one fails. Inputs too long for a literal are put together with repeat
 * or std::string and passed to decode directly. The position, nesting and hostile-input tests walk
 * the tree by Get, TableData and ArrayData instead, since they ask about things the JSON text
 * leaves out or would make huge. The tests share no state, so their order does not matter.
 */
#include "toml/parse/parse.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "toml/ast/tessel.hpp"
#include "toml/parse/parse_test_support.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read {
namespace {

// Expected texts abbreviate the two boolean scalars as $t and $f.
std::string expand(std::string_view want) {
    // Two passes over the text: $t first, then $f. The text put in for $t holds no dollar sign, so
    // the second pass cannot touch it. The markers are replaced wherever they stand, also inside a
    // key or a string, so an expected text must not use $t or $f for anything else.
    std::string s(want);
    s = lexloom::ReplaceAll(s, "$t", R"({"type": "bool", "value": "true"})");
    return lexloom::ReplaceAll(s, "$f", R"({"type": "bool", "value": "false"})");
}

// Inside a test body the bare name Run would find the fixture's own Run.
Outcome decode(std::string input) { return toml::read::Run(std::move(input)); }

using testing_support::errorText;

// One row of a case table. Both members are plain C strings, so an input is cut at its first NUL
// byte, and they own nothing: they have to point at literals or at storage that outlives the row.
// Tests that build their inputs at run time use std::string instead.
struct Case {
    const char* input;
    const char* want;  // tagged JSON of the root, or the full error text
};

// Each input decodes without error to the tagged JSON of its root table.
void expectValid(std::span<const Case> cases) {
    // Expected texts list the keys of a table in byte order, not in input order: the keys 1234, -x
    // and true come out as -x, 1234, true. A new row has to be written that way, because the
    // comparison is on the whole string.
    for (const Case& c : cases) {
        // Adds the input to the report of a failure inside this iteration. Without it the report
        // would give the line in this helper, which is the same for every row.
        SCOPED_TRACE(lexloom::Quote(c.input));
        Outcome outcome = decode(c.input);
        // A failing ASSERT returns from this helper, not from the test that called it: the
        // remaining rows are skipped, but a later expectValid or expectInvalid in the same test
        // still runs. The message is streamed on failure only, when Err is set, so the dereference
        // is sound.
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        // Checked before the next line dereferences it.
        ASSERT_NE(outcome.Root, nullptr);
        // An EXPECT, so a wrong tree is reported and the loop goes on with the next row.
        EXPECT_EQ(ast::MakeTessel(*outcome.Root), expand(c.want));
    }
}

// Compares the full error text, position included. For an outcome without an error errorText gives
// "<no error>", so an input that decodes by mistake shows up as an ordinary mismatch and needs no
// check of its own.
void expectInvalid(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(lexloom::Quote(c.input));
        EXPECT_EQ(errorText(decode(c.input)), c.want);
    }
}

// Joins n copies of s, so repeat("a.", 3) is "a.a.a." and n = 0 gives an empty string. The total
// size is reserved first, which keeps the million-fold inputs further down from growing the buffer
// again and again.
std::string repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; i++) out += s;
    return out;
}

// --- Document: whitespace, comments, item starts ---

TEST(Document, Valid) {
    // Inputs without any item give an empty root table, also the empty text and a comment that
    // runs to the end without a newline. Blanks may stand before a pair or a header, and several
    // headers in a row are fine without blank lines between them.
    const Case cases[] = {
        {"",                                 "{}"                                     },
        {"  \n\t\n# only a comment\n\n",     "{}"                                     },
        {"# last line without newline",      "{}"                                     },
        {"# any \x01 or \r in a comment",    "{}"                                     },
        {"a = true\r\nb = false\r\n",        R"({"a": $t, "b": $f})"                  },
        {"  \ta = true\n\t[t]\n  b = false", R"({"a": $t, "t": {"b": $f}})"           },
        {"a = true # note\n# x\n",           R"({"a": $t})"                           },
        {"a = true#c",                       R"({"a": $t})"                           },
        {"\r\n \t\r\n[t]\r\n  a = true\r\n", R"({"t": {"a": $t}})"                    },
        {"[a]\n  [[b]]\n\t[c . d]",          R"({"a": {}, "b": [{}], "c": {"d": {}}})"},
    };
    expectValid(cases);
}

TEST(Document, Invalid) {
    const Case cases[] = {
        {"= true",
         "unexpected input (expected key/value pair, table or array of tables) at start of file"},
        {"a = true\n  \t= x",
         "unexpected input (expected key/value pair, table or array of tables) at line 2, column "
         "4"                                                                                    },
        {"\rb = true",
         "unexpected input (expected key/value pair, table or array of tables) at start of file"},
        {"a = true\n \t\r= x",
         "unexpected input (expected key/value pair, table or array of tables) at line 2, column "
         "3"                                                                                    },
        {"a = true\n\n \r\n\r",
         "unexpected input (expected key/value pair, table or array of tables) at line 4, column "
         "1"                                                                                    },
        {"# c\r\n\xc3\xa9 = true",
         "unexpected input (expected key/value pair, table or array of tables) at line 2, column "
         "1"                                                                                    },
        {"}",
         "unexpected input (expected key/value pair, table or array of tables) at start of file"},
    };
    expectInvalid(cases);
}

// A comment is taken in bounded pieces: one that ends on either side of a piece's end, or
// holds a lone CR past it, ends where a short one would.
TEST(Document, LongComments) {
    // With the leading # these make comments of 4095, 4096, 4097, 8192 and 10001 bytes, so they
    // end just before, on and just behind a multiple of 4096 and well past two of them.
    for (size_t n : {size_t{4094}, size_t{4095}, size_t{4096}, size_t{8191}, size_t{10000}}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'c');
        // The same comment closed by LF, closed by CR LF, and with a lone CR in its middle. In the
        // third text the second half has to be taken as comment too; if the CR ended it, the
        // letters behind it would be read as a key.
        for (const std::string& doc : {"#" + text + "\na = true", "#" + text + "\r\na = true",
                                       "#" + text + "\r" + text + "\na = true"}) {
            Outcome outcome = decode(doc);
            ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
            EXPECT_EQ(ast::MakeTessel(*outcome.Root), expand(R"({"a": $t})"));
        }
        // The comment may also run into the end of the input, with no newline to close it.
        EXPECT_EQ(errorText(decode("#" + text)), "<no error>");
        EXPECT_EQ(errorText(decode("#" + text + "\n= x")),
                  "unexpected input (expected key/value pair, table or array of tables) at line 2, "
                  "column 1");
    }
}

// Behind a value or a header: blanks, a comment that holds any CR not followed by LF, then a
// newline or the end; a failing line end is reported before its blanks.
TEST(Document, LineEnds) {
    // In the second row the first CR still belongs to the comment and the second one, with its LF,
    // ends the line. The last row holds a byte that is not valid UTF-8: inside a comment it is
    // accepted, while in a quoted key the same byte is an error.
    const Case valid[] = {
        {"a = true # x\r",              R"({"a": $t})"         },
        {"a = true # x\r\r\nb = false", R"({"a": $t, "b": $f})"},
        {"a = true \t\r\nb = false",    R"({"a": $t, "b": $f})"},
        {"[t] #\r\n\tb = true",         R"({"t": {"b": $t}})"  },
        {"a = true #\xff\n",            R"({"a": $t})"         },
    };
    expectValid(valid);
    // The two line ends report different places. Behind a pair it is the first character after the
    // value, here the blank in column 9, although the CR comes in column 10. Behind a header the
    // blanks are passed first, so the CR in column 5 is named and not the tab in column 4.
    const Case invalid[] = {
        {"a = true \r b = false", "unexpected input (expected end of line) at line 1, column 9"           },
        {"[a]\t\r",               "unexpected input (expected end of line or comment) at line 1, column 5"},
    };
    expectInvalid(invalid);
}

// A lone CR belongs to the comment it stands in, however many there are; a CR LF ends it.
TEST(Document, CommentsWithCRs) {
    // Long enough to pass the 4096-byte mark with nothing but CRs, each of which could be the
    // start of a CR LF until the next character is seen.
    const std::string crs(5000, '\r');
    // In the second row nothing but a lone CR stands between the comment and what looks like a
    // pair, so the pair is swallowed and the root stays empty.
    const Case cases[] = {
        {"# a\r\r\nb = true\r\n# c\r\n", R"({"b": $t})"},
        {"# a\rb = true",                "{}"          },
    };
    expectValid(cases);
    // In the first text the last of the 5000 CRs pairs up with the LF; in the second all 5000 are
    // comment and a further CR LF ends it. Either way the pair on the next line has to be found.
    for (const std::string& doc : {"#" + crs + "\na = true", "#x" + crs + "\r\na = true"}) {
        Outcome outcome = decode(doc);
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        EXPECT_EQ(ast::MakeTessel(*outcome.Root), expand(R"({"a": $t})"));
    }
}

// An error still hands back the root, holding what was placed before it.
TEST(Document, ErrorKeepsWhatWasPlaced) {
    // The first line is complete and its value is placed when the second line fails, so the
    // outcome carries an error and a partly filled root at once. A caller therefore has to test
    // Err and must not take a non-null Root as success.
    Outcome outcome = decode("a = true\n= x");
    ASSERT_TRUE(outcome.Err);
    ASSERT_NE(outcome.Root, nullptr);
    EXPECT_NE(outcome.Root->Get("a"), nullptr);
}

// --- Keys and key/value pairs ---

TEST(KeyValuePair, Valid) {
    // A bare key may consist of digits or spell a keyword, and a dot splits it whatever it looks
    // like: 3.14 is the key 14 inside a table 3. Dotted keys with a common start share one table,
    // and a dotted key may also add to a table that was written inline before.
    const Case cases[] = {
        {"a.b.c = true",                         R"({"a": {"b": {"c": $t}}})"           },
        {"a . b\t=  true",                       R"({"a": {"b": $t}})"                  },
        {"1234 = true\n-x = false\ntrue = true", R"({"-x": $f, "1234": $t, "true": $t})"},
        {"3.14 = true",                          R"({"3": {"14": $t}})"                 },
        {"A_b-C = true",                         R"({"A_b-C": $t})"                     },
        {"k.x = true\nk.y = false",              R"({"k": {"x": $t, "y": $f}})"         },
        {"k = {y = true}\nk.x = false",          R"({"k": {"x": $f, "y": $t}})"         },
        {"[t]\na.b = true",                      R"({"t": {"a": {"b": $t}}})"           },
    };
    expectValid(cases);
}

// Quoted parts keep dots and spaces, may be empty, and have their escapes decoded.
TEST(KeyValuePair, QuotedParts) {
    const Case cases[] = {
        {R"("a.b" = true)",          R"({"a.b": $t})"             },
        {R"('' = true)",             R"({"": $t})"                },
        {R"("" . 'x y' . z = true)", R"({"": {"x y": {"z": $t}}})"},
        {R"("\u00e9" = true)",       "{\"\xc3\xa9\": $t}"         },
        {R"('a\b' = true)",          R"({"a\\b": $t})"            },
    };
    expectValid(cases);
}

// Three quotation marks as a key read an empty part from the first two, then miss the =.
TEST(KeyValuePair, Invalid) {
    // A missing key name is reported behind the blanks, a missing equals sign before them: in "a.
    // = true" the error is in column 4, at the equals sign, but in "a true" it is in column 2, at
    // the blank. "truex" is read as the value true, so the complaint is about the line end, at the
    // x in column 9.
    const Case cases[] = {
        {"a.",                 "unexpected end of file (expected a key name) at line 1, column 3"        },
        {"a. = true",          "unexpected input (expected a key name) at line 1, column 4"              },
        {"a.\nb = true",       "unexpected input (expected a key name) at line 1, column 3"              },
        {"a true",             "unexpected input (expected a value assignment) at line 1, column 2"      },
        {"a\n= true",          "unexpected input (expected a value assignment) at line 1, column 2"      },
        {"a",                  "unexpected end of file (expected a value assignment) at line 1, column 2"},
        {"a =",                "unexpected end of file (expected a value) at line 1, column 4"           },
        {"a = \nb = true",     "unexpected input (expected a value) at line 1, column 5"                 },
        {"a = true b = false", "unexpected input (expected end of line) at line 1, column 9"             },
        {"a = truex",          "unexpected input (expected end of line) at line 1, column 9"             },
        {"a = true\r",         "unexpected input (expected end of line) at line 1, column 9"             },
        {R"("""= true)",       "unexpected input (expected a value assignment) at line 1, column 3"      },
    };
    expectInvalid(cases);
}

// Broken quoted parts fail with the string readers' messages, naming the key.
TEST(KeyValuePair, InvalidQuotedParts) {
    // A bad character is reported where it stands, and an unclosed quote at the end of the input
    // rather than at its opening: in a."b the four characters are read and the error is in column
    // 5.
    const Case cases[] = {
        {"\"a\tb\" = true",
         "invalid character in key: '\\t' (must be escaped) at line 1, column 3"                           },
        {"'a\nb' = true",
         "invalid character in key: '\\n' (no control chars allowed, except for tab) at line 1, "
         "column 3"                                                                                        },
        {R"("a)",           "unexpected end of file (expected closing quotation marks) at line 1, column 3"},
        {"'a",              "unexpected end of file (expected closing single quote) at line 1, column 3"   },
        {R"(a."b)",
         "unexpected end of file (expected closing quotation marks) at line 1, column 5"                   },
    };
    expectInvalid(cases);
}

// A pair goes below the current table, messages show its path from the root, and it is placed
// before its line end is tested.
TEST(KeyValuePair, Redefinition) {
    const Case cases[] = {
        {"a = true\na = false",
         "invalid key/value pair: bool value already exists at key [a] at line 2, column 10"  },
        {"[t]\nx = true\nx = true",
         "invalid key/value pair: bool value already exists at key [t->x] at line 3, column 9"},
        {"k.x = true\nk = true",
         "invalid key/value pair: implicit-table value already exists at key [k] at line 2, "
         "column 9"                                                                           },
        {"a = true\na.b = true",
         "invalid key/value pair: bool value already exists at key [a] at line 2, column 11"  },
        {"a = []\na.b = true",
         "invalid key/value pair: array value already exists at key [a] at line 2, column 11" },
        {"\"\\u0061\" = true\na = false",
         "invalid key/value pair: bool value already exists at key [a] at line 2, column 10"  },
        {"\"a b\".c = true\n\"a b\".c = false",
         "invalid key/value pair: bool value already exists at key [\"a b\"->c] at line 2, "
         "column 16"                                                                          },
        {"a-1.b = true\na-1 = true",
         "invalid key/value pair: implicit-table value already exists at key [\"a-1\"] at line 2, "
         "column 11"                                                                          },
        {"a = true\na = false x",
         "invalid key/value pair: bool value already exists at key [a] at line 2, column 10"  },
    };
    expectInvalid(cases);
}

// A key is read in one go when it is bare parts and dots, and part by part from where the
// first quoted part or anything unexpected stands; the two ways meet in every place a key
// stands: pairs, headers and inline tables.
TEST(Keys, MixedForms) {
    // The rows vary where the first quoted part stands: at the front, in the middle or at the end.
    // Blanks around a dot are allowed in each form and do not become part of the key, while those
    // inside quotes do. A quoted part may hold dots, equals signs or brackets without ending the
    // key.
    const Case cases[] = {
        {"a . b . c=true",                  R"({"a": {"b": {"c": $t}}})"                },
        {"a\t.\tb\t=\ttrue",                R"({"a": {"b": $t}})"                       },
        {"a.b.'c' = true",                  R"({"a": {"b": {"c": $t}}})"                },
        {"'a'.b . c = true",                R"({"a": {"b": {"c": $t}}})"                },
        {"a.\"b\".c = true",                R"({"a": {"b": {"c": $t}}})"                },
        {"t = {a . b = true, 'c'.d=false}", R"({"t": {"a": {"b": $t}, "c": {"d": $f}}})"},
        {"[a . b . 'c']",                   R"({"a": {"b": {"c": {}}}})"                },
        {"['a' . b]",                       R"({"a": {"b": {}}})"                       },
        {"[[ a . b ]]\n[[a.b]]",            R"({"a": {"b": [{}, {}]}})"                 },
        {"\"q \xc3\xa9 5\".d0 = true",      "{\"q \xc3\xa9 5\": {\"d0\": $t}}"          },
        {"'a\tb'.c = true",                 R"({"a\tb": {"c": $t}})"                    },
        {"\"a\\u00e9\".b = true",           "{\"a\xc3\xa9\": {\"b\": $t}}"              },
        {"a.\"\".'' = true",                R"({"a": {"": {"": $t}}})"                  },
        {"[\"q = 1\".'x y']",               R"({"q = 1": {"x y": {}}})"                 },
    };
    expectValid(cases);
}

// Keys far longer than one scan takes are read part by part, with the same result.
TEST(Keys, LongParts) {
    // The same 5000-letter name written bare, in single quotes and in double quotes. All three
    // have to decode to the same key, which is why the lookups below use the plain word.
    const std::string word(5000, 'k');
    for (const std::string& part : {word, "'" + word + "'", "\"" + word + "\""}) {
        SCOPED_TRACE(part.substr(0, 2));
        // The long part stands once in the middle of a pair's key and once at the end of a
        // header's key, behind a quoted part, so both ways into the key reader are taken.
        Outcome outcome = decode("a." + part + ".b = true\n['x'." + part + "]");
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        const ast::Value* inner = outcome.Root->Get("a")->TableData()->Get(word);
        ASSERT_NE(inner, nullptr);
        EXPECT_NE(inner->TableData()->Get("b"), nullptr);
        EXPECT_NE(outcome.Root->Get("x")->TableData()->Get(word), nullptr);
    }
}

// The same mistakes in bare, quoted and mixed keys must give the same message at the same kind of
// place. A part that runs straight into another, as in "a"b, ends the key, so an equals sign or a
// bracket is asked for right behind the quote, in column 4. With a blank between, as in a . b c,
// the error is at that blank, column 6. "a.b" followed by a tab is unexpected input and not the
// end of the file, because the tab is still there.
TEST(Keys, MixedFormsInvalid) {
    const Case cases[] = {
        {"a . b c = true",       "unexpected input (expected a value assignment) at line 1, column 6"        },
        {"a .",                  "unexpected end of file (expected a key name) at line 1, column 4"          },
        {"a . = true",           "unexpected input (expected a key name) at line 1, column 5"                },
        {"a .b  x",              "unexpected input (expected a value assignment) at line 1, column 5"        },
        {"a.b\t",                "unexpected input (expected a value assignment) at line 1, column 4"        },
        {"'a' . b x",            "unexpected input (expected a value assignment) at line 1, column 8"        },
        {"\"a\"b = true",        "unexpected input (expected a value assignment) at line 1, column 4"        },
        {"'a' b = true",         "unexpected input (expected a value assignment) at line 1, column 4"        },
        {"\"a\".\"b\"c = true",
         "unexpected input (expected a value assignment) at line 1, column 8"                                },
        {"t = {\"a\"b = true}",
         "unexpected input (expected a value assignment) at line 1, column 9"                                },
        {"[\"a\"b]",             "unexpected input (expected closing ']' for table name) at line 1, column 5"},
        {"[['a'] ]",
         "unexpected input (expected closing ']]' for array of tables name) at line 1, column 6"             },
        {"a.\"b\x01\" = true",
         "invalid character in key: '\\x01' (must be escaped) at line 1, column 5"                           },
        {"a.'b",                 "unexpected end of file (expected closing single quote) at line 1, column 5"},
        {"\"a\xff\" = true",     "invalid UTF8 rune at line 1, column 3"                                     },
        {"[a.'\xff']",           "invalid UTF8 rune at line 1, column 5"                                     },
        {"'a' . = true",         "unexpected input (expected a key name) at line 1, column 7"                },
        {"t = {a . b c = true}",
         "unexpected input (expected a value assignment) at line 1, column 11"                               },
        {"[a . b x]",            "unexpected input (expected closing ']' for table name) at line 1, column 7"},
        {"[a.'b' c]",            "unexpected input (expected closing ']' for table name) at line 1, column 7"},
        {"[a . ]",               "unexpected input (expected a key name) at line 1, column 6"                },
        {"[[a . b] ]",
         "unexpected input (expected closing ']]' for array of tables name) at line 1, column 8"             },
        {"[[a.'b' ]",
         "unexpected input (expected closing ']]' for array of tables name) at line 1, column 8"             },
    };
    expectInvalid(cases);
}

// A key longer than one scan's look-ahead is read part by part; its end may follow any part.
TEST(Keys, ManyPartsPastOneScan) {
    // 3000 times "a." is 6000 characters, so whatever follows starts in column 6001. The expected
    // columns below are counted from there.
    const std::string many = repeat("a.", 3000);
    // One opening brace for each of the 3000 parts, matched by the 3000 closing ones in the next
    // string. The last part adds its own table in between, so "a.a.a= 1" on a small scale gives
    // three nested tables with the integer in the innermost.
    const std::string nested = repeat(R"({"a": )", 3000);
    const std::string closed = repeat("}", 3000);
    const std::string one = R"({"type": "integer", "value": "1"})";
    // Owned strings instead of Case, because the texts are put together here and a pointer into
    // such a temporary would dangle. They also bypass expand, so the integer scalar is written out
    // in full.
    const std::pair<std::string, std::string> valid[] = {
        {many + "a= 1",            nested + R"({"a": )" + one + "}" + closed              },
        {many + "a  =1",           nested + R"({"a": )" + one + "}" + closed              },
        {many + "'q' = 1",         nested + R"({"q": )" + one + "}" + closed              },
 // The escape ends the look-ahead of the last try, so the end is found behind the part.
        {many + "\"b\\u0041\"= 1", nested + R"({"bA": )" + one + "}" + closed             },
        {many + "a . b.c = 1",     nested + R"({"a": {"b": {"c": )" + one + "}}}" + closed},
        {"[" + many + "a]",        nested + R"({"a": {}})" + closed                       },
        {"[[" + many + "a ]]",     nested + R"({"a": [{}]})" + closed                     },
    };
    for (const auto& [input, want] : valid) {
        // The inputs share their first thousands of characters, so the trace shows the last
        // twelve, where they differ. Each input is far longer than twelve, which keeps the
        // subtraction from wrapping around.
        SCOPED_TRACE(input.substr(input.size() - 12));
        Outcome outcome = decode(input);
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        EXPECT_EQ(ast::MakeTessel(*outcome.Root), want);
    }
    // In the first row the a is in column 6001 and the blank behind it in 6002, where the equals
    // sign is missing. In the third the dot is in 6003 and the equals sign in 6005, reported
    // behind the blank. The escape row counts the escape as written, six characters, so the
    // closing quote is in 6009 and the error in 6010. An opening bracket moves everything by one.
    const std::pair<std::string, std::string> invalid[] = {
        {many + "a x",            "unexpected input (expected a value assignment) at line 1, column 6002"},
        {many + "a b.c = 1",
         "unexpected input (expected a value assignment) at line 1, column 6002"                         },
        {many + "a . = 1",        "unexpected input (expected a key name) at line 1, column 6005"        },
        {many + "\"b\\u0041\" x",
         "unexpected input (expected a value assignment) at line 1, column 6010"                         },
        {many + "a. 'q' x",
         "unexpected input (expected a value assignment) at line 1, column 6007"                         },
        {"[" + many + "a x]",
         "unexpected input (expected closing ']' for table name) at line 1, column 6003"                 },
    };
    for (const auto& [input, want] : invalid) {
        SCOPED_TRACE(input.substr(input.size() - 12));
        EXPECT_EQ(errorText(decode(input)), want);
    }
}

// --- Table headers ---

TEST(Table, Valid) {
    // A table that was merely implied, by a longer header or by a dotted key, may still be opened
    // once by its own header. A header whose path runs through an array of tables goes to the last
    // element: after a second [[a]], [a.b] creates a new b there instead of clashing with the
    // first.
    const Case cases[] = {
        {"[a]",                                             R"({"a": {}})"                                },
        {"[ a . b ]  # note\nc = true",                     R"({"a": {"b": {"c": $t}}})"                  },
        {"[ \"a\" . 'b c' ]\nd = true",                     R"({"a": {"b c": {"d": $t}}})"                },
        {"[[ a ]]",                                         R"({"a": [{}]})"                              },
        {"[a.b.c]\n[a]\n[a.b]",                             R"({"a": {"b": {"c": {}}}})"                  },
        {"a.b = true\n[a]\nc = false",                      R"({"a": {"b": $t, "c": $f}})"                },
        {"a = {x = true}\n[a.b]\nc = true",                 R"({"a": {"b": {"c": $t}, "x": $t}})"         },
        {"[[a]]\nx = true\n[[a]]\nx = false",               R"({"a": [{"x": $t}, {"x": $f}]})"            },
        {"[[a]]\n[a.b]\nx = true\n[[a]]\n[a.b]\nx = false",
         R"({"a": [{"b": {"x": $t}}, {"b": {"x": $f}}]})"                                                 },
        {"[[a]]\n[[a.b]]\n[[a.b]]\n[[a]]",                  R"({"a": [{"b": [{}, {}]}, {}]})"             },
        {"x = true\n[t]\ny = true\n[u]\nz = false",         R"({"t": {"y": $t}, "u": {"z": $f}, "x": $t})"},
    };
    expectValid(cases);
}

// The double brackets have to touch. "[ [a]]" is a plain header whose key fails in column 3, and
// "[[a] ]" fails in column 4, at the first closing bracket. As with pairs, a missing key name is
// reported behind the blanks and a missing bracket before them, so "[a b]" fails in column 3.
TEST(Table, Invalid) {
    const Case cases[] = {
        {"[]",           "unexpected input (expected a key name) at line 1, column 2"                      },
        {"[ ]",          "unexpected input (expected a key name) at line 1, column 3"                      },
        {"[[ ]]",        "unexpected input (expected a key name) at line 1, column 4"                      },
        {"[ [a]]",       "unexpected input (expected a key name) at line 1, column 3"                      },
        {"[a",           "unexpected end of file (expected closing ']' for table name) at line 1, column 3"},
        {"[a b]",        "unexpected input (expected closing ']' for table name) at line 1, column 3"      },
        {"[a\n]",        "unexpected input (expected closing ']' for table name) at line 1, column 3"      },
        {"[[a]",
         "unexpected input (expected closing ']]' for array of tables name) at line 1, column 4"           },
        {"[[a] ]",
         "unexpected input (expected closing ']]' for array of tables name) at line 1, column 4"           },
        {"[a]]",         "unexpected input (expected end of line or comment) at line 1, column 4"          },
        {"[a] b = true", "unexpected input (expected end of line or comment) at line 1, column 5"          },
        {"[[a]] x",      "unexpected input (expected end of line or comment) at line 1, column 7"          },
    };
    expectInvalid(cases);
}

// A header opens its table only after its whole line, line end included, was read; so stray
// text behind a redefining header is reported first.
TEST(Table, Redefinition) {
    const Case cases[] = {
        {"[a]\n[a]\n",                       "invalid table: table value already exists at key [a] at line 3, column 1"},
        {"[a]\n[a]",                         "invalid table: table value already exists at key [a] at line 2, column 4"},
        {"[[a]]\n[a]",
         "invalid table: array-of-tables value already exists at key [a] at line 2, column 4"                          },
        {"a = {x = true}\n[a]",
         "invalid table: table value already exists at key [a] at line 2, column 4"                                    },
        {"a = true\n[a.b]",
         "invalid table: bool value already exists at key [a] at line 2, column 6"                                     },
        {"a = [{x = true}]\n[a.b]",
         "invalid table: array value already exists at key [a] at line 2, column 6"                                    },
        {"[t]\n[t.x]\nq = true\n[a]\n[t.x]",
         "invalid table: table value already exists at key [t->x] at line 5, column 6"                                 },
        {"[a]\n[[a]]",
         "invalid table array: table value already exists at key [a] at line 2, column 6"                              },
        {"[a.b]\n[[a]]",
         "invalid table array: implicit-table value already exists at key [a] at line 2, column 6"                     },
        {"a = true\n[[a.b]]",
         "invalid table array: bool value already exists at key [a] at line 2, column 8"                               },
        {"[a]\n[a] x",                       "unexpected input (expected end of line or comment) at line 2, column 5"  },
    };
    expectInvalid(cases);
}

// --- Values ---

// A sign means a number; digits followed by - or : a date or time; other digits a number.
TEST(Value, Dispatch) {
    // The JSON shows the decoded value and not the spelling: +1 becomes 1 and -inf becomes -Inf.
    // The number rows and the date and time rows start alike, with digits, so the kind is settled
    // by what comes after them.
    const Case cases[] = {
        {"a = +1",             R"({"a": {"type": "integer", "value": "1"}})"                },
        {"a = -inf",           R"({"a": {"type": "float", "value": "-Inf"}})"               },
        {"a = 1979-05-27",     R"({"a": {"type": "local_date", "value": "1979-05-27"}})"    },
        {"a = 07:32:00",       R"({"a": {"type": "local_time", "value": "07:32:00"}})"      },
        {"a = 12",             R"({"a": {"type": "integer", "value": "12"}})"               },
        {"a = 'x'\nb = \"y\"",
         R"({"a": {"type": "string", "value": "x"}, "b": {"type": "string", "value": "y"}})"},
        {"a = false",          R"({"a": $f})"                                               },
    };
    expectValid(cases);
}

// A word that breaks off early is refused as a whole, with the position at its first letter in
// column 5, not where it stops matching.
TEST(Value, Invalid) {
    const Case cases[] = {
        {"a = tru",  "unexpected input (expected a value) at line 1, column 5"},
        {"a = fals", "unexpected input (expected a value) at line 1, column 5"},
        {"a = }",    "unexpected input (expected a value) at line 1, column 5"},
    };
    expectInvalid(cases);
}

TEST(Array, Valid) {
    // A trailing comma is allowed, and so is a comma alone in an empty array; either adds no item.
    // Blanks, line ends and comments may stand on both sides of an item and of a comma. An array
    // of inline tables keeps the array tag here, unlike one built from [[...]] headers, which is
    // written as a bare JSON list.
    const Case cases[] = {
        {"a = []",                                                            R"({"a": {"type": "array", "value": []}})"      },
        {"a = [ ]",                                                           R"({"a": {"type": "array", "value": []}})"      },
        {"a = [,]",                                                           R"({"a": {"type": "array", "value": []}})"      },
        {"a = [true,false,]",                                                 R"({"a": {"type": "array", "value": [$t, $f]}})"},
        {"a = [ # open\n  true, # one\n\n  false # two\n  , # sep\n] # done",
         R"({"a": {"type": "array", "value": [$t, $f]}})"                                                                     },
        {"a = [[true], [[]]]",
         R"({"a": {"type": "array", "value": [{"type": "array", "value": [$t]}, )"
         R"({"type": "array", "value": [{"type": "array", "value": []}]}]}})"                                                 },
        {"a = [{x = true}, {y = false}]",
         R"({"a": {"type": "array", "value": [{"x": $t}, {"y": $f}]}})"                                                       },
    };
    expectValid(cases);
    // A bracket or a comma inside a comment closes or separates nothing.
    const Case commented[] = {
        {"a = [true, # x]\n]",       R"({"a": {"type": "array", "value": [$t]}})"    },
        {"a = [true # ],\n, false]", R"({"a": {"type": "array", "value": [$t, $f]}})"},
        {"a = [ # ]\n]",             R"({"a": {"type": "array", "value": []}})"      },
    };
    expectValid(commented);
    // A line end is \n or \r\n; a lone \r inside a comment is part of it.
    const Case lineEnds[] = {
        {"a = [true,\r\n false\r\n]",              R"({"a": {"type": "array", "value": [$t, $f]}})"},
        {"a = [true, # lone \r inside\r\n false]",
         R"({"a": {"type": "array", "value": [$t, $f]}})"                                          },
    };
    expectValid(lineEnds);
}

TEST(Array, Invalid) {
    // A missing separator is reported right behind the item: in "[true # ]" that is column 10,
    // before the blank and the comment, so it counts as unexpected input though the array is never
    // closed. After a comma the comment is passed first, and the error is the end of the file in
    // column 15.  The first item sets the type for the rest, integers and floats being different
    // types, and a mismatch is reported behind the item: 2.0 fills columns 9 to 11, the error is
    // in 12.
    const Case cases[] = {
        {"a = [",            "unexpected end of file (expected a value) at line 1, column 6"            },
        {"a = [true,",       "unexpected end of file (expected a value) at line 1, column 11"           },
        {"a = [true false]", "unexpected input (expected an array separator) at line 1, column 10"      },
        {"a = [true",        "unexpected end of file (expected an array separator) at line 1, column 10"},
        {"a = [true, # ]",   "unexpected end of file (expected a value) at line 1, column 15"           },
        {"a = [true # ]",    "unexpected input (expected an array separator) at line 1, column 10"      },
        {"a = [true,,]",     "unexpected input (expected a value) at line 1, column 11"                 },
        {"a = [true, []]",
         "type mismatch in array of bools: found an item of type array at line 1, column 14"            },
        {"a = [1, 2.0]",
         "type mismatch in array of integers: found an item of type float at line 1, column 12"         },
        {"a = [[], {}]",
         "type mismatch in array of arrays: found an item of type table at line 1, column 12"           },
    };
    expectInvalid(cases);
    // A lone \r is no line end between items, nor does it end a comment.
    const Case lineEnds[] = {
        {"a = [true,\rfalse]", "unexpected input (expected a value) at line 1, column 11"           },
        {"a = [true\r]",       "unexpected input (expected an array separator) at line 1, column 10"},
        {"a = [true # c\r]",   "unexpected input (expected an array separator) at line 1, column 10"},
    };
    expectInvalid(lineEnds);
}

TEST(InlineTable, Valid) {
    // Tabs count as blanks around braces, keys, values and commas. An inline table can hold dotted
    // keys and further inline tables, and it goes below the current header like any other value.
    const Case cases[] = {
        {"a = {}",                                R"({"a": {}})"                                            },
        {"a = { }",                               R"({"a": {}})"                                            },
        {"a = { x = true, y.z = false }",         R"({"a": {"x": $t, "y": {"z": $f}}})"                     },
        {"a = {x = {y = [true]}}",                R"({"a": {"x": {"y": {"type": "array", "value": [$t]}}}})"},
        {"a = {x = true}\nb = {x = false}",       R"({"a": {"x": $t}, "b": {"x": $f}})"                     },
        {"[t]\na = {x = true}",                   R"({"t": {"a": {"x": $t}}})"                              },
        {"a = {\"x y\" = true}",                  R"({"a": {"x y": $t}})"                                   },
        {"a = {\tx = true\t,\ty = false\t}\t# c", R"({"a": {"x": $t, "y": $f}})"                            },
        {"a = {\t}\t",                            R"({"a": {}})"                                            },
    };
    expectValid(cases);
}

// A key waits for its value while the keys inside the value are read, level by level.
TEST(InlineTable, KeysInsideKeepTheKeyOutside) {
    // While the value of a.long_key_part_1.b is read, four more keys come and go, some inside an
    // inline table within an inline table and one inside an array. The outer pair is placed last,
    // so if an inner key overwrote its parts, the value would end up under the wrong names.
    const Case cases[] = {
        {"a.long_key_part_1.b = {c.long_key_part_2 = {e.f = true}, g = [{h.i = false}]}",
         R"({"a": {"long_key_part_1": {"b": {"c": {"long_key_part_2": {"e": {"f": $t}}}, )"
         R"("g": {"type": "array", "value": [{"h": {"i": $f}}]}}}}})"},
    };
    expectValid(cases);
}

// Inline tables stay on one line, with blanks only and no comments.
TEST(InlineTable, Invalid) {
    // A trailing comma is refused here, although arrays accept one: after the comma a key name has
    // to follow, so "{b = true,}" fails at the brace in column 15. A comment or newline behind a
    // value fails right behind that value, in column 14, with the blank before the comment still
    // unread.
    const Case cases[] = {
        {"a = {",                     "unexpected end of file (expected a key name) at line 1, column 6"  },
        {"a = {\n}",                  "unexpected input (expected a key name) at line 1, column 6"        },
        {"a = {b = true\n}",
         "unexpected input (expected a comma or closing brace) at line 1, column 14"                      },
        {"a = {b = true # c\n}",
         "unexpected input (expected a comma or closing brace) at line 1, column 14"                      },
        {"a = {b = true",
         "unexpected end of file (expected a comma or closing brace) at line 1, column 14"                },
        {"a = {b = true,\nc = true}",
         "unexpected input (expected a key name) at line 1, column 15"                                    },
        {"a = {b = true,}",           "unexpected input (expected a key name) at line 1, column 15"       },
        {"a = {b = true, }",          "unexpected input (expected a key name) at line 1, column 16"       },
        {"a = {b true}",              "unexpected input (expected a value assignment) at line 1, column 7"},
        {"a = {b = }",                "unexpected input (expected a value) at line 1, column 10"          },
    };
    expectInvalid(cases);
}

// Key paths inside an inline table start at the inline table, whatever the enclosing table.
TEST(InlineTable, Redefinition) {
    // In the first row the message names [b] and not [t->a->b], because the inline table is not
    // attached to its surroundings while its pairs are read. The column is again the one behind
    // the second value, which fills columns 20 to 23.
    const Case cases[] = {
        {"[t]\na = {b = true, b = true}",
         "invalid key/value pair: bool value already exists at key [b] at line 2, column 24"},
        {"a = {b = {c = true, c = false}}",
         "invalid key/value pair: bool value already exists at key [c] at line 1, column 30"},
        {"a = {b.c = true, b = false}",
         "invalid key/value pair: implicit-table value already exists at key [b] at line 1, "
         "column 27"                                                                        },
    };
    expectInvalid(cases);
}

// --- Positions ---

// Each value knows where it was defined: a scalar, array or inline table where its text
// starts, a header's table at its opening bracket, an implied table at the key that implied it.
TEST(Positions, EveryValueWhereItIsDefined) {
    Outcome outcome = decode(
        "title = \"Tom\"\n"
        "[server]\n"
        "  port = 8080\r\n"
        "flags = [true, false]\n"
        "a.b.c = 1\n"
        "[[srv]]\n"
        "\"\u00e9\" = { \"\u00fc\" = 1979-05-27, x.y = 2.5 }\n"
        "[[srv]]\n"
        "[server.a]\n");
    ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
    const ast::Table* root = outcome.Root;
    const ast::Table* server = root->Get("server")->TableData();
    // The flags line and the a.b.c line follow the [server] header with no other header between,
    // so both belong to server and not to the root.
    const ast::Array* flags = server->Get("flags")->ArrayData();
    const ast::Array* srv = root->Get("srv")->ArrayData();
    const ast::Value* inlineTable = (*srv)[0]->TableData()->Get("\u00e9");
    ASSERT_NE(inlineTable, nullptr);
    // One row of the position table: a label for the failure report, the value looked up in the
    // tree, and the place expected for it. The pointer belongs to the tree and is valid as long as
    // outcome is.
    struct Where {
        const char* what;
        const ast::Value* v;
        ast::Position want;
    };
    const Where cases[] = {
        {"title",             root->Get("title"),                                             {1, 9} },
        {"server",            root->Get("server"),                                            {2, 1} },
        {"port",              server->Get("port"),                                            {3, 10}},
        {"flags",             server->Get("flags"),                                           {4, 9} },
        {"flags[0]",          (*flags)[0],                                                    {4, 10}},
        {"flags[1]",          (*flags)[1],                                                    {4, 16}},
        {"server.a (header)", server->Get("a"),                                               {9, 1} },
        {"server.a.b",        server->Get("a")->TableData()->Get("b"),                        {5, 1} },
        {"server.a.b.c",      server->Get("a")->TableData()->Get("b")->TableData()->Get("c"), {5, 9} },
        {"srv",               root->Get("srv"),                                               {6, 1} },
        {"srv[0]",            (*srv)[0],                                                      {6, 1} },
        {"srv[1]",            (*srv)[1],                                                      {8, 1} },
        {"srv[0].\u00e9",     inlineTable,                                                    {7, 7} },
        {"\u00fc",            inlineTable->TableData()->Get("\u00fc"),                        {7, 15}},
        {"x",                 inlineTable->TableData()->Get("x"),                             {7, 27}},
        {"x.y",               inlineTable->TableData()->Get("x")->TableData()->Get("y"),      {7, 33}},
    };
    for (const Where& c : cases) {
        SCOPED_TRACE(c.what);
        // A lookup that found nothing gives a null pointer, so this has to come before the calls
        // on it.
        ASSERT_NE(c.v, nullptr);
        EXPECT_EQ(c.v->Where().Line, c.want.Line);
        EXPECT_EQ(c.v->Where().Column, c.want.Column);
    }
}

// Every true and false is a value of its own, with its own position.
TEST(Positions, BooleansAreValuesOfTheirOwn) {
    Outcome outcome = decode("a = true\nb = [true, true]");
    ASSERT_FALSE(outcome.Err);
    const ast::Value* a = outcome.Root->Get("a");
    const ast::Array* b = outcome.Root->Get("b")->ArrayData();
    // The addresses are compared, not the values. A single shared object for true could hold one
    // position at a time, and the positions checked below would then be wrong for two of the
    // three.
    EXPECT_NE(a, (*b)[0]);
    EXPECT_NE((*b)[0], (*b)[1]);
    EXPECT_TRUE(a->BoolData());
    // The parentheses around the braces are needed: the preprocessor would otherwise split the
    // macro's arguments at the comma inside them.
    EXPECT_EQ(a->Where(), (ast::Position{1, 5}));
    EXPECT_EQ((*b)[1]->Where(), (ast::Position{2, 12}));
}

// --- Nesting depth ---

TEST(Nesting, DeepestLevelStillParses) {
    // Three ways to reach the limit exactly: arrays alone, inline tables alone, and both in turn.
    // The innermost {} is a level too, hence one less around it. The mixed form adds two levels
    // per repetition, so it reaches the limit only if MaxNestingDepth is even.
    for (const std::string& value :
         {repeat("[", MaxNestingDepth) + repeat("]", MaxNestingDepth),
          repeat("{a=", MaxNestingDepth - 1) + "{}" + repeat("}", MaxNestingDepth - 1),
          repeat("[{a=", MaxNestingDepth / 2) + "true" + repeat("}]", MaxNestingDepth / 2)}) {
        SCOPED_TRACE(value.substr(0, 8));
        Outcome outcome = decode("a = " + value);
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        int levels = 0;
        // Walks down one value per step, taking the first item of an array or the key a of a
        // table. It stops at an empty array, at a table without that key, or after a scalar, and
        // counts each value it visits.
        for (ast::Value* v = outcome.Root->Get("a"); v != nullptr; levels++) {
            if (v->Type() == ast::types::Array) {
                const ast::Array* array = v->ArrayData();
                v = array->empty() ? nullptr : (*array)[0];
            } else if (v->Type() == ast::types::Table) {
                v = v->TableData()->Get("a");
            } else {
                v = nullptr;
            }
        }
        // The scalar at the bottom of the mixed form is visited and counted as well, although it
        // is no nesting level; that is the extra one.
        EXPECT_EQ(levels, MaxNestingDepth + (value.find("true") != std::string::npos ? 1 : 0));
    }
}

TEST(Nesting, OneLevelTooDeepIsAParseError) {
    // The text before the first bracket is four characters long, so bracket number k is in column
    // k + 4, and the first one too many, number MaxNestingDepth + 1, is in column MaxNestingDepth
    // + 5. If the limit were 100, that would be column 105.
    const std::string column = std::to_string(MaxNestingDepth + 5);
    const std::string message =
        "maximum nesting depth of " + std::to_string(MaxNestingDepth) + " exceeded";
    // The brackets are left open on purpose of the check: the limit has to be reported at the
    // opening bracket, before the end of the input can be noticed.
    EXPECT_EQ(errorText(decode("a = " + repeat("[", MaxNestingDepth + 1))),
              message + " at line 1, column " + column);
    // Inline tables and arrays count together.
    EXPECT_EQ(errorText(decode("a = " + repeat("[{b=", MaxNestingDepth / 2) + "[")),
              message + " at line 1, column " + std::to_string(4 * (MaxNestingDepth / 2) + 5));
    // Here a level takes three characters, so the first brace too many comes after 4 + 3 *
    // MaxNestingDepth of them.
    EXPECT_EQ(errorText(decode("a = " + repeat("{a=", MaxNestingDepth) + "{")),
              message + " at line 1, column " + std::to_string(3 * MaxNestingDepth + 5));
}

// --- Hostile inputs ---

TEST(Hostile, MillionOpeningBracketsStopAtTheDepthLimit) {
    // The error has to be the same as for a single level too many, which shows that reading stops
    // at the first bracket past the limit and does not recurse through the rest.
    Outcome outcome = decode("a = " + repeat("[", 1000000));
    EXPECT_EQ(errorText(outcome), "maximum nesting depth of " + std::to_string(MaxNestingDepth) +
                                      " exceeded at line 1, column " +
                                      std::to_string(MaxNestingDepth + 5));
    outcome = decode("a = " + repeat("{a=", 1000000));
    EXPECT_EQ(errorText(outcome), "maximum nesting depth of " + std::to_string(MaxNestingDepth) +
                                      " exceeded at line 1, column " +
                                      std::to_string(3 * MaxNestingDepth + 5));
}

TEST(Hostile, MillionDottedKeyParts) {
    // Dotted parts do not count towards MaxNestingDepth: a million of them decode, while a million
    // brackets are refused. The input is parts - 1 times "a." and a final a, which makes exactly
    // this many parts.
    const size_t parts = 1000000;
    Outcome outcome = decode(repeat("a.", parts - 1) + "a = true");
    ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
    const ast::Table* t = outcome.Root;
    // Goes through the parts - 1 implied tables in a loop, so the check itself needs no deep
    // recursion, and leaves t at the table that holds the boolean. With three parts it would take
    // two steps.
    for (size_t i = 0; i + 1 < parts; i++) {
        // An ASSERT, because after a wrong size or a missing key the next step would have nothing
        // sound to follow, and an EXPECT could report the same fault up to a million times.
        ASSERT_EQ(t->Size(), 1U);
        ast::Value* v = t->Get("a");
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->Type(), ast::types::ImplicitTable);
        t = v->TableData();
    }
    ASSERT_NE(t->Get("a"), nullptr);
    EXPECT_EQ(t->Get("a")->Type(), ast::types::Bool);
}

// The document loop stays flat: a header returns to it instead of nesting a new one.
TEST(Hostile, MillionHeaders) {
    const int64_t headers = 1000000;
    // Each header appends one empty table to the same array, and the pair at the end belongs to
    // the last of them. The checks below look at both ends: the first element has to stay empty
    // and the last has to hold b.
    Outcome outcome = decode(repeat("[[a]]\n", static_cast<size_t>(headers)) + "b = true");
    ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
    ast::Value* a = outcome.Root->Get("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Type(), ast::types::ArrayOfTables);
    const ast::Array* array = a->ArrayData();
    EXPECT_EQ(array->Size(), static_cast<size_t>(headers));
    EXPECT_EQ((*array)[0]->TableData()->Size(), 0U);
    EXPECT_NE(array->Last()->TableData()->Get("b"), nullptr);
}

}  // namespace
}  // namespace toml::read
