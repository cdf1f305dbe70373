/*
 * Parses small TOML documents and checks either the text read for the key v or the exact error
 * message with its line and column. Each test hands a table of cases to expectStrings, which walks
 * the parsed tree, or to expectErrors, which passes the parse as a callable to a shared checker.
 * The cases go through the four string forms in turn, then quoted keys, then runs of thousands of
 * characters. No state is shared between cases: each input is parsed on its own, so cases can be
 * added or reordered freely.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "toml/parse/parse.hpp"
#include "toml/parse/parse_test_support.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read {
namespace {

using testing_support::errorText;

using namespace std::string_literals;

struct ValidCase {
    std::string input;  // a document assigning the string to v
    // Held as std::string so that it can contain a NUL byte. A case with one needs the s suffix on
    // its literal, as in "a\0b"s, because conversion from a plain literal stops at the first NUL.
    std::string want;   // the text of v
};

// The ASSERT checks return from this function only. A fatal failure therefore skips the remaining
// cases of the table, while the calling test goes on to its next statement; a mismatch in the text
// alone lets the loop continue.
void expectStrings(const std::vector<ValidCase>& cases) {
    for (const ValidCase& c : cases) {
        // All cases fail at the same few source lines, so the trace is what tells which input was
        // being read.
        SCOPED_TRACE(lexloom::Quote(c.input));
        Outcome outcome = Run(c.input);
        // Must come before Root is used. The message is streamed only when the check fails, which
        // is exactly when Err is set and can be dereferenced.
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        const ast::Value* v = outcome.Root->Get("v");
        ASSERT_NE(v, nullptr);
        // The kind is settled before StringData is called, so a value of another type ends the
        // check here instead of being read as a string.
        ASSERT_EQ(v->Type(), ast::types::String);
        // Both sides go through the same quoting, so a failure prints the quoted forms rather than
        // raw control bytes.
        EXPECT_EQ(lexloom::Quote(v->StringData()), lexloom::Quote(c.want));
    }
}

using testing_support::InvalidCase;

// Every input is a whole document.
void expectErrors(const std::vector<InvalidCase>& cases) {
    testing_support::expectErrors(cases, [](const std::string& doc) { return Run(doc); });
}

// --- basic-string ---

TEST(BasicString, Valid) {
    expectStrings({
        {"v = \"abc\"\n",                                  "abc"                                     },
        {"v = \"\"\n",                                     ""                                        },
        {"v = \"\"",                                       ""                                        }, // no final line end
        {"v = \"h\xC3\xA9llo \xE2\x82\xAC\"\n",            "h\xC3\xA9llo \xE2\x82\xAC"               },
        {"v = \"'quoted' # not a comment\" # a comment\n", "'quoted' # not a comment"                },
        {R"(v = "\b\t\n\f\r\"\\")",                        "\b\t\n\f\r\"\\"                          },
        {R"(v = "\u00e9\u00C9")",                          "\xC3\xA9\xC3\x89"                        },
        {R"(v = "\U0001F600")",                            "\xF0\x9F\x98\x80"                        },
        {R"(v = "a\u0000b")",                              "a\0b"s                                   },
        {R"(v = "\uFFFD")",                                "\xEF\xBF\xBD"                            },
        {R"(v = "\uD7FF\uE000\U0010FFFF")",                "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
        {R"(v = "\u00411")",                               "A1"                                      }, // four digits only
    });
}

TEST(BasicString, Invalid) {
    // The NUL case needs its s suffix, or the document would end before the byte under test. Too
    // few digits count as no escape at all and are reported at the backslash, whereas a full set
    // of digits naming a bad code point gets the other message and the later column.
    expectErrors({
  // Control characters are reported at their own position.
        {"v = \"a\tb\"\n",
         R"(invalid character in string value: '\t' (must be escaped) at line 1, column 7)"                      },
        {"v = \"a\nb\"\n",
         R"(invalid character in string value: '\n' (must be escaped) at line 1, column 7)"                      },
        {"v = \"a\rb\"\n",
         R"(invalid character in string value: '\r' (must be escaped) at line 1, column 7)"                      },
        {"v = \"\x1b\"\n",
         R"(invalid character in string value: '\x1b' (must be escaped) at line 1, column 6)"                    },
        {"v = \"\x7f\"\n",
         R"(invalid character in string value: '\u007f' (must be escaped) at line 1, column 6)"                  },
        {"v = \"\0\"\n"s,
         R"(invalid character in string value: '\x00' (must be escaped) at line 1, column 6)"                    },
 // A backslash that starts no escape is reported at the backslash.
        {R"(v = "x\qy")",         "invalid escape sequence at line 1, column 7"                                  },
        {R"(v = "\x41")",         "invalid escape sequence at line 1, column 6"                                  },
        {R"(v = "\u12")",         "invalid escape sequence at line 1, column 6"                                  },
        {R"(v = "\U0001F60")",    "invalid escape sequence at line 1, column 6"                                  },
        {R"(v = "\ ")",           "invalid escape sequence at line 1, column 6"                                  },
        {"v = \"a\\\n\"",         "invalid escape sequence at line 1, column 7"                                  },
 // An escape that is no Unicode scalar value is reported behind the escape.
        {R"(v = "\uD800")",       R"(invalid UTF8 escape '\uD800' at line 1, column 12)"                         },
        {R"(v = "\udfff")",       R"(invalid UTF8 escape '\udfff' at line 1, column 12)"                         },
        {R"(v = "ab\U00110000")", R"(invalid UTF8 escape '\U00110000' at line 1, column 18)"                     },
        {R"(v = "\UFFFFFFFF")",   R"(invalid UTF8 escape '\UFFFFFFFF' at line 1, column 16)"                     },
 // U+FFFD, whether written as such or made from bytes that are not UTF-8.
        {"v = \"a\xEF\xBF\xBD\"", "invalid UTF8 rune at line 1, column 7"                                        },
        {"v = \"a\xFF\"",         "invalid UTF8 rune at line 1, column 7"                                        },
        {"v = \"abc",
         "unexpected end of file (expected closing quotation marks) at line 1, column 9"                         },
        {"v = \"",                "unexpected end of file (expected closing quotation marks) at line 1, column 6"},
    });
}

// --- literal-string ---

TEST(LiteralString, Valid) {
    expectStrings({
        {"v = 'abc'\n",               "abc"                },
        {"v = ''\n",                  ""                   },
        {R"(v = 'C:\Users\n\u0041')", R"(C:\Users\n\u0041)"},
        {"v = 'a\tb'\n",              "a\tb"               },
        {"v = 'say \"hi\"'\n",        "say \"hi\""         },
        {"v = '\xC3\xA9'\n",          "\xC3\xA9"           },
    });
}

// Content again starts at column 6. For a\r\nb the error names the \r at column 7, since the first
// character of the pair already stops the reader. In 'a'' the a is at 6 and the closing quote at
// 7, so the leftover quote is at 8.
TEST(LiteralString, Invalid) {
    expectErrors({
        {"v = 'a\nb'\n",
         R"(invalid character in string value: '\n' (no control chars allowed, except for tab) at line 1, column 7)"    },
        {"v = 'a\r\nb'\n",
         R"(invalid character in string value: '\r' (no control chars allowed, except for tab) at line 1, column 7)"    },
        {"v = '\x01'\n",
         R"(invalid character in string value: '\x01' (no control chars allowed, except for tab) at line 1, column 6)"  },
        {"v = '\x7f'\n",
         R"(invalid character in string value: '\u007f' (no control chars allowed, except for tab) at line 1, column 6)"},
        {"v = 'a\xEF\xBF\xBD'", "invalid UTF8 rune at line 1, column 7"                                                 },
        {"v = 'abc",            "unexpected end of file (expected closing single quote) at line 1, column 9"            },
 // The literal string ends at the second quote; the third is left to the pair.
        {"v = 'a''\n",          "unexpected input (expected end of line) at line 1, column 8"                           },
    });
}

// --- ml-basic-string ---

TEST(MultiLineBasicString, Valid) {
    // Line endings written as \r\n are expected back as \n. Of two line ends after the opening
    // quotes only the first goes, so \n\nx gives \nx. In the first backslash case the blank before
    // the backslash stays and everything from the backslash up to b goes, which leaves "a b".
    expectStrings({
        {"v = \"\"\"abc\"\"\"\n",                   "abc"                       },
        {"v = \"\"\"\"\"\"\n",                      ""                          },
 // Only the line ending right after the opening quotes is trimmed.
        {"v = \"\"\"\nline1\nline2\n\"\"\"\n",      "line1\nline2\n"            },
        {"v = \"\"\"\r\nline1\r\nline2\"\"\"\n",    "line1\nline2"              },
        {"v = \"\"\"\n\nx\"\"\"\n",                 "\nx"                       },
 // A line-ending backslash swallows blanks, the line ending and all whitespace after it.
        {"v = \"\"\"a \\  \n\n \t b\"\"\"\n",       "a b"                       },
        {"v = \"\"\"a\\\r\n   b\"\"\"\n",           "ab"                        },
        {"v = \"\"\"\\\n\"\"\"\n",                  ""                          },
 // One or two quotation marks are text; escaped ones too.
        {"v = \"\"\"a\"\"b\"\"\"\n",                "a\"\"b"                    },
        {"v = \"\"\"a\"b\"\"\"\n",                  "a\"b"                      },
        {"v = \"\"\"a\\\"\"\"\"\n",                 "a\""                       },
        {"v = \"\"\"\\t\\u00e9\\U0001F600\"\"\"\n", "\t\xC3\xA9\xF0\x9F\x98\x80"},
        {"v = \"\"\"# not a comment\"\"\"\n",       "# not a comment"           },
    });
}

TEST(MultiLineBasicString, Invalid) {
    expectErrors({
        {"v = \"\"\"a\tb\"\"\"\n",
         R"(invalid character in multi-line basic string: '\t' (must be escaped) at line 1, column 9)"    },
        {"v = \"\"\"a\rb\"\"\"\n",
         R"(invalid character in multi-line basic string: '\r' (must be escaped) at line 1, column 9)"    },
        {"v = \"\"\"\nab\x7f\"\"\"\n",
         R"(invalid character in multi-line basic string: '\u007f' (must be escaped) at line 2, column 3)"},
 // Tabs may only stand next to a line-ending backslash.
        {"v = \"\"\"a\\\n\tb\tc\"\"\"\n",
         R"(invalid character in multi-line basic string: '\t' (must be escaped) at line 2, column 3)"    },
        {"v = \"\"\"a\\   b\"\"\"\n",       "invalid escape sequence at line 1, column 9"                 },
        {"v = \"\"\"a\\q\"\"\"\n",          "invalid escape sequence at line 1, column 9"                 },
        {"v = \"\"\"\\uD800\"\"\"\n",       R"(invalid UTF8 escape '\uD800' at line 1, column 14)"        },
        {"v = \"\"\"a\xEF\xBF\xBD\"\"\"\n", "invalid UTF8 rune at line 1, column 9"                       },
        {"v = \"\"\"abc",
         "unexpected end of file (expected closing three quotation marks) at line 1, column 11"           },
        {"v = \"\"\"\nabc\n\"\"",
         "unexpected end of file (expected closing three quotation marks) at line 3, column 3"            },
 // The first three quotation marks close; a fourth is left to the pair.
        {"v = \"\"\"a\"\"\"\"\n",           "unexpected input (expected end of line) at line 1, column 12"},
    });
}

// --- ml-literal-string ---

TEST(MultiLineLiteralString, Valid) {
    // The line end after the opening quotes is dropped and \r\n becomes \n, as in the basic form.
    // A backslash before a line end is kept along with the line end and does not join lines. One
    // or two single quotes inside are text.
    expectStrings({
        {"v = '''abc'''\n",                         "abc"                    },
        {"v = ''''''\n",                            ""                       },
        {"v = '''\nfirst\r\n\tsecond \\n\\\n'''\n", "first\n\tsecond \\n\\\n"},
        {"v = '''\r\n\r\nx'''\n",                   "\nx"                    },
        {"v = '''a''b'c'''\n",                      "a''b'c"                 },
        {"v = '''\"\"\"'''\n",                      "\"\"\""                 },
    });
}

// The messages say "literal string" and list newline among the allowed characters, so they differ
// from those of the one-line form. For '''abc'' the text ends at column 10 and the two quotes at
// 12, so the end of input is at 13.
TEST(MultiLineLiteralString, Invalid) {
    expectErrors({
        {"v = '''a\x01'''\n",
         R"(invalid character in literal string: '\x01' (no control chars allowed, except for tab and newline) at line 1, column 9)"},
        {"v = '''a\rb'''\n",
         R"(invalid character in literal string: '\r' (no control chars allowed, except for tab and newline) at line 1, column 9)"  },
        {"v = '''\nx\xEF\xBF\xBD'''\n", "invalid UTF8 rune at line 2, column 2"                                                     },
        {"v = '''abc''",
         "unexpected end of file (expected closing three single quotes) at line 1, column 13"                                       },
        {"v = '''a''''\n",              "unexpected input (expected end of line) at line 1, column 12"                              },
    });
}

// --- quoted keys: the same readers, named "key" in their messages ---

TEST(QuotedKey, UsesTheKeyName) {
    // The raw literal leaves the escape for the parser to decode. Finding the pair under "a" shows
    // that keys are stored by their decoded text, not by their spelling.
    Outcome outcome = read::Run(std::string(R"("\u0061" = 1)"));
    ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
    EXPECT_NE(outcome.Root->Get("a"), nullptr);

    // A key's opening quote is at column 1 and its first character at 2, so what follows the a is
    // at column 3.
    expectErrors({
        {"\"a\tb\" = 1\n",
         R"(invalid character in key: '\t' (must be escaped) at line 1, column 3)"                         },
        {"'a\nb' = 1\n",
         R"(invalid character in key: '\n' (no control chars allowed, except for tab) at line 1, column 3)"},
        {"\"a\\x\" = 1\n", "invalid escape sequence at line 1, column 3"                                   },
        {"'a",             "unexpected end of file (expected closing single quote) at line 1, column 3"    },
    });
}

// --- long runs: plain characters are taken in bounded pieces ---

// Runs of plain characters longer than one piece, ending on either side of a piece's end,
// read whole; what stops a run is reported where it stands.
TEST(LongStrings, ReadWholeAcrossPieces) {
    // The lengths lie just below, at and just above 4096, then at twice that and at 10000, which
    // is no multiple of it. They are literals, so a change to the reader's piece length means
    // choosing them anew.
    for (size_t n : {size_t{4095}, size_t{4096}, size_t{4097}, size_t{8192}, size_t{10000}}) {
        SCOPED_TRACE(n);
        // Parentheses select the constructor that repeats a character; braces would be taken as a
        // list of characters.
        const std::string run(n, 'a');
        // Five columns of opening plus n of run put the next character at n + 6, for example 4101
        // when n is 4095.
        const std::string at = " at line 1, column " + std::to_string(n + 6);
        // A second run after the escape or line end makes the reader pick up a long run again in
        // the middle of a string.
        expectStrings({
            {"v = \"" + run + "\"\n",                      run                    },
            {"v = '" + run + "'\n",                        run                    },
            {"v = \"" + run + "\\t" + run + "\"\n",        run + "\t" + run       },
            {"v = \"\"\"" + run + "\r\n" + run + "\"\"\"", run + "\n" + run       },
            {"v = '''" + run + "\n" + run + "'x'''",       run + "\n" + run + "'x"},
        });
        const std::string mustEscape = "(must be escaped)";
        const std::string noControl = "(no control chars allowed, except for tab)";
        // The three-quote case drops two characters from the run to make up for its longer
        // opening: 7 + (n - 2) columns precede the tab, so the same n + 6 applies to it.
        expectErrors({
            {"v = \"" + run + "\tb\"\n",
             "invalid character in string value: '\\t' " + mustEscape + at                                        },
            {"v = '" + run + "\nb'\n",
             "invalid character in string value: '\\n' " + noControl + at                                         },
            {"v = \"" + run,                      "unexpected end of file (expected closing quotation marks)" + at},
            {"v = \"\"\"" + run.substr(2) + "\t",
             "invalid character in multi-line basic string: '\\t' " + mustEscape + at                             },
        });
    }
}

// Escapes, quotes and line endings that fall where a piece ends read as they do anywhere, and
// what stops the reader there is reported where it stands.
TEST(LongStrings, EscapesQuotesAndLineEndsAtPieceEnds) {
    for (size_t n = 4092; n <= 4098; ++n) {
        SCOPED_TRACE(n);
        const std::string run(n, 'a');
        // The backslash case drops the blank, the line ends and the whitespace-only lines up to b.
        // An escaped quote followed by a bare one yields two quotes, which must not be counted
        // towards a closing three.
        expectStrings({
            {"v = \"" + run + "\\u00e9\\n\\U0001F600x\"",    run + "\xC3\xA9\n\xF0\x9F\x98\x80x"},
            {"v = \"\"\"" + run + "\"\"x\"\"b\"\"\"",        run + "\"\"x\"\"b"                 },
            {"v = \"\"\"" + run + "\\ \r\n \n\t\r\nb\"\"\"", run + "b"                          },
            {"v = \"\"\"" + run + "\r\n\r\nb\\\"\"x\"\"\"",  run + "\n\nb\"\"x"                 },
            {"v = '''" + run + "''x'\r\n'''",                run + "''x'\n"                     },
        });
        const std::string at = " at line 1, column ";
        expectErrors({
            {"v = \"" + run + "\\q\"",          "invalid escape sequence" + at + std::to_string(n + 6)},
            {"v = \"" + run + "\\u12\"",        "invalid escape sequence" + at + std::to_string(n + 6)},
            {"v = \"" + run + "\\uD800\"",
             "invalid UTF8 escape '\\uD800'" + at + std::to_string(n + 12)                            },
            {"v = \"\"\"" + run + "\\ x\"\"\"",
             "invalid escape sequence" + at + std::to_string(n + 8)                                   },
            {"v = \"\"\"" + run + "\rx\"\"\"",
             "invalid character in multi-line basic string: '\\r' (must be escaped)" + at +
                 std::to_string(n + 8)                                                                },
            {"v = '''" + run + "''",
             "unexpected end of file (expected closing three single quotes)" + at +
                 std::to_string(n + 10)                                                               },
        });
    }
}

}  // namespace
}  // namespace toml::read
