/*
 * Checks how numbers and dates decode, by listed cases and against a second grammar. The listed
 * cases run a value text through decodeValue and compare type and value, or the exact error text;
 * the test of array positions parses a whole document, as it is about lines and columns. The last
 * test joins random pieces, asks a model built from combinators how far the value reaches or what
 * was expected instead, and holds the decoder to that answer. A single value starts at column 5 of
 * its line, so an error after n of its runes is expected at column 5 + n.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "toml/parse/parse.hpp"
#include "toml/parse/parse_test_support.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/parse/api.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"

namespace toml::read {
namespace {

using testing_support::decodeValue;
using testing_support::errorText;

using testing_support::InvalidCase;

// Every input is the value text of the document "v = <input>\n".
void expectErrors(const std::vector<InvalidCase>& cases) {
    testing_support::expectErrors(cases, decodeValue);
}

// --- integer: dec-int, hex-int, oct-int, bin-int ---

struct IntegerCase {
    std::string input;
    int64_t want;
};

TEST(IntegerValue, Valid) {
    // 63 ones are 2^63 - 1, the largest int64; one more digit would be out of range.
    const std::string maxBinary = "0b" + std::string(63, '1');
    // A minus allows the magnitude 2^63, which INT64_MIN needs, while any other integer ends at
    // 2^63 - 1. Length alone is no overflow: the 27 hex digits of the padded 1 keep the running
    // value at 0 until the last digit.
    const IntegerCase cases[] = {
        {"0",                             0         },
        {"+0",                            0         },
        {"-0",                            0         },
        {"42",                            42        },
        {"+42",                           42        },
        {"-17",                           -17       },
        {"1_000",                         1000      },
        {"1_2_3_4",                       1234      },
        {"+0_1",                          1         }, // a signed zero takes underscore groups
        {"-0_5",                          -5        },
        {"9223372036854775807",           INT64_MAX },
        {"-9223372036854775808",          INT64_MIN },
        {"9_223_372_036_854_775_807",     INT64_MAX },
        {"0x1F",                          31        },
        {"0xf_f",                         255       },
        {"0xDEADbeef",                    0xDEADBEEF},
        {"0x7FFFFFFFFFFFFFFF",            INT64_MAX },
        {"0x000000000000000000000000001", 1         },
        {"0o755",                         493       },
        {"0o0",                           0         },
        {"0o777777777777777777777",       INT64_MAX },
        {"0b1010",                        10        },
        {"0b1_0000_0000",                 256       },
        {maxBinary,                       INT64_MAX },
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.input);
        Outcome outcome = decodeValue(c.input);
        // An ASSERT leaves the whole test at the first bad case, so the later rows do not run
        // then. Root and v are used only after the checks before them have passed.
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        const ast::Value* v = outcome.Root->Get("v");
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->Type(), ast::types::Integer);
        EXPECT_EQ(v->IntegerData(), c.want);
    }
}

TEST(IntegerValue, OutOfRange) {
    const std::string zeros63(63, '0');
    // A 1 and 63 zeros are 2^63, one above the largest int64. The message gives the number with
    // its prefix first, then the digits alone. The input has 66 runes, hence column 5 + 66 = 71.
    const std::string binaryError = "invalid integer value 0b1" + zeros63 +
                                    ": int64 conversion (base 2) of \"1" + zeros63 +
                                    "\": value out of range at line 1, column 71";
    // The text in a message has lost its underscores, but the column still counts them:
    // +99_999_999_999_999_999_999 is 27 runes long and gives column 32, though only 21 characters
    // are shown. A plus sign stays in both places of the message.
    expectErrors({
        {"9223372036854775808",
         R"(invalid integer value 9223372036854775808: int64 conversion of "9223372036854775808": value out of range at line 1, column 24)"                 },
        {"-9223372036854775809",
         R"(invalid integer value -9223372036854775809: int64 conversion of "-9223372036854775809": value out of range at line 1, column 25)"               },
        {"+99_999_999_999_999_999_999",
         R"(invalid integer value +99999999999999999999: int64 conversion of "+99999999999999999999": value out of range at line 1, column 32)"             },
        {"0x8000000000000000",
         R"(invalid integer value 0x8000000000000000: int64 conversion (base 16) of "8000000000000000": value out of range at line 1, column 23)"           },
        {"0xffff_ffff_ffff_ffff",
         R"(invalid integer value 0xffffffffffffffff: int64 conversion (base 16) of "ffffffffffffffff": value out of range at line 1, column 26)"           },
        {"0o1000000000000000000000",
         R"(invalid integer value 0o1000000000000000000000: int64 conversion (base 8) of "1000000000000000000000": value out of range at line 1, column 29)"},
        {"0b1" + zeros63,               binaryError                                                                                                         },
    });
}

// The reader stops where the number ends; the pair then finds no line end there.
TEST(IntegerValue, StopsWhereTheNumberEnds) {
    // What forms a number stays taken, and the missing line end is reported at the next rune.
    // 0x1__2 yields 0x1, three runes, so column 8. 0_1 yields only the 0, because digit groups
    // after an unsigned zero need a fraction or an exponent behind them. A signed zero has no
    // prefixed forms, so +0x1 stops after +0 at column 7. Where no number forms at all, as in -_1,
    // the error goes back to column 5.
    expectErrors({
        {"007",    "unexpected input (expected end of line) at line 1, column 6" },
        {"00",     "unexpected input (expected end of line) at line 1, column 6" },
        {"0_1",    "unexpected input (expected end of line) at line 1, column 6" },
        {"1__000", "unexpected input (expected end of line) at line 1, column 6" },
        {"1_000_", "unexpected input (expected end of line) at line 1, column 10"},
        {"1_",     "unexpected input (expected end of line) at line 1, column 6" },
        {"0x",     "unexpected input (expected end of line) at line 1, column 6" },
        {"0x_1",   "unexpected input (expected end of line) at line 1, column 6" },
        {"0x1__2", "unexpected input (expected end of line) at line 1, column 8" },
        {"0o8",    "unexpected input (expected end of line) at line 1, column 6" },
        {"0b2",    "unexpected input (expected end of line) at line 1, column 6" },
        {"0b12",   "unexpected input (expected end of line) at line 1, column 8" },
        {"0XFF",   "unexpected input (expected end of line) at line 1, column 6" },
        {"0O7",    "unexpected input (expected end of line) at line 1, column 6" },
        {"+0x1",   "unexpected input (expected end of line) at line 1, column 7" },
        {"+",      "unexpected input (expected a number) at line 1, column 5"    },
        {"-_1",    "unexpected input (expected a number) at line 1, column 5"    },
    });
}

// --- float ---

struct FloatCase {
    std::string input;
    double want;  // compared bit for bit, so the sign of zero and the kind of NaN count
};

TEST(FloatValue, Valid) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // This is 10^40 times 10^-400, or 10^-360, below the smallest subnormal. Its many digits must
    // not make it look large: the reader takes 40 as the exponent of the leading digit, adds -400,
    // and the negative sum selects zero instead of an error.
    const std::string tinyWithManyDigits = "1" + std::string(40, '0') + "e-400";
    // 0.01e310 is in range although its exponent is above 308, since its leading digit lies two
    // places after the point. 2.4703282292062328e-324 is just above half the smallest subnormal
    // and rounds up to it; with a final 7 it is just below half and becomes zero. The twenty-digit
    // exponent stops growing once it has passed 10^9, which decides the outcome without
    // overflowing an int64.
    const FloatCase cases[] = {
        {"3.14",                            3.14                                     },
        {"3.14_15",                         3.1415                                   },
        {"+1.5",                            1.5                                      },
        {"-0.01",                           -0.01                                    },
        {"1e6",                             1e6                                      },
        {"1E+6",                            1e6                                      },
        {"2.5e-3",                          2.5e-3                                   },
        {"1e1_0",                           1e10                                     },
        {"6.626e-34",                       6.626e-34                                },
        {"0.0",                             0.0                                      },
        {"0e0",                             0.0                                      },
        {"-0.0",                            -0.0                                     },
        {"+0e-5",                           0.0                                      },
        {"0.1",                             0.1                                      },
        {"9007199254740993.0",              9007199254740992.0                       }, // a tie rounds to even
        {"1.7976931348623157e308",          std::numeric_limits<double>::max()       },
        {"0.01e310",                        1e308                                    },
        {"4.9e-324",                        std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062328e-324",         std::numeric_limits<double>::denorm_min()},
 // Below the smallest subnormal: a zero of the written sign, no error.
        {"2.4703282292062327e-324",         0.0                                      },
        {"1e-400",                          0.0                                      },
        {"-1e-400",                         -0.0                                     },
        {tinyWithManyDigits,                0.0                                      },
        {"-0.000001e-99999999999999999999", -0.0                                     },
 // Digit groups after a zero make a float only when a fraction or an exponent follows.
        {"0_1.5",                           1.5                                      },
        {"0_1e5",                           1e5                                      },
        {"1e0_5",                           1e5                                      },
        {"-0_5.5",                          -5.5                                     },
        {"inf",                             inf                                      },
        {"+inf",                            inf                                      },
        {"-inf",                            -inf                                     },
        {"nan",                             std::numeric_limits<double>::quiet_NaN() },
        {"+nan",                            std::numeric_limits<double>::quiet_NaN() },
        {"-nan",                            std::numeric_limits<double>::quiet_NaN() }, // the sign of nan is dropped
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.input);
        Outcome outcome = decodeValue(c.input);
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        const ast::Value* v = outcome.Root->Get("v");
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->Type(), ast::types::Float);
        // With == a NaN would fail even against itself, and -0.0 would pass for 0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(v->FloatData()), std::bit_cast<uint64_t>(c.want))
            << lexloom::FloatText(v->FloatData());
    }
}

TEST(FloatValue, OutOfRange) {
    // Large despite a negative exponent.
    const std::string huge = "1" + std::string(400, '0') + "e-10";
    // 401 digits and the four runes of e-10 make 405, hence column 410. The value is 10^390: 400
    // for the leading digit less 10 is still not negative, so the reader reports an error and does
    // not round to zero.
    const std::string hugeError = "invalid float value " + huge + ": float64 conversion of \"" +
                                  huge + "\": value out of range at line 1, column 410";
    // Only the large side is an error. 0.1e310 begins with a 0, yet its leading digit has exponent
    // -1, and -1 + 310 = 309 marks it as large. +1_0.0e30_8 is converted without its plus, which
    // from_chars does not take, but the message keeps the sign; its 11 runes give column 16.
    expectErrors({
        {"1e309",
         R"(invalid float value 1e309: float64 conversion of "1e309": value out of range at line 1, column 10)"                                  },
        {"-1.8e308",
         R"(invalid float value -1.8e308: float64 conversion of "-1.8e308": value out of range at line 1, column 13)"                            },
        {"+1_0.0e30_8",
         R"(invalid float value +10.0e308: float64 conversion of "+10.0e308": value out of range at line 1, column 16)"                          },
        {"0.1e310",
         R"(invalid float value 0.1e310: float64 conversion of "0.1e310": value out of range at line 1, column 12)"                              },
        {huge,                     hugeError                                                                                                     },
        {"1e99999999999999999999",
         R"(invalid float value 1e99999999999999999999: float64 conversion of "1e99999999999999999999": value out of range at line 1, column 27)"},
    });
}

TEST(FloatValue, StopsWhereTheNumberEnds) {
    // A fraction or exponent that fails gives back its point or letter, so 1. and 1e both stop
    // after the 1, at column 6. An exponent follows the rules of a decimal integer: in 1e06 it is
    // the single 0, so the value is 1e0 and the stop is at column 8.
    expectErrors({
        {"1e06",     "unexpected input (expected end of line) at line 1, column 8"},
        {"1.",       "unexpected input (expected end of line) at line 1, column 6"},
        {"1.e5",     "unexpected input (expected end of line) at line 1, column 6"},
        {"3._14",    "unexpected input (expected end of line) at line 1, column 6"},
        {"3.14_",    "unexpected input (expected end of line) at line 1, column 9"},
        {"01.5",     "unexpected input (expected end of line) at line 1, column 6"},
        {"1e",       "unexpected input (expected end of line) at line 1, column 6"},
        {"1e_5",     "unexpected input (expected end of line) at line 1, column 6"},
        {".5",       "unexpected input (expected a value) at line 1, column 5"    },
        {"infinity", "unexpected input (expected end of line) at line 1, column 8"},
        {"-nanx",    "unexpected input (expected end of line) at line 1, column 9"},
        {"Inf",      "unexpected input (expected a value) at line 1, column 5"    },
        {"NaN",      "unexpected input (expected a value) at line 1, column 5"    },
        {"+Inf",     "unexpected input (expected a number) at line 1, column 5"   },
        {"+i",       "unexpected input (expected a number) at line 1, column 5"   },
        {"inx",      "unexpected input (expected a value) at line 1, column 5"    },
        {"0x1.5",    "unexpected input (expected end of line) at line 1, column 8"},
        {"0e",       "unexpected input (expected end of line) at line 1, column 6"},
    });
}

// --- positions ---

// The items of an array start where their text does, on whatever line and after whatever
// blanks, comments and runes of more than one byte precede them.
TEST(NumberOrDateTime, ArrayItemsKnowWhereTheyStart) {
    // The accented letter is two bytes but one column, so the items of its array start at columns
    // 8 and 13. A tab is one column as well, and CRLF ends one line. In e a space follows each
    // date: the scan has to look past it for a time and then leave it, without shifting where the
    // next item starts.
    Outcome outcome = read::Run(
        "a = [1, -2,\n"
        "  0x1f, # c, 9\n"
        "  +3_0]\n"
        "b = [1979-05-27 07:32:00Z,2000-01-01T00:00:00+01:00]\n"
        "\"\u00e9\" = [nan, -inf]\n"
        "c = [1.5,\r\n"
        "\t-2e3]\n"
        "d = [ # c\n"
        "  7]\n"
        "e = [1979-05-27 , 1979-05-28 # c\n"
        "]\n");
    ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
    struct Where {
        const char* array;
        // Counted from 0.
        size_t item;
        // Line and column, both counted from 1.
        ast::Position want;
    };
    const Where cases[] = {
        {"a",      0, {1, 6}  },
        {"a",      1, {1, 9}  },
        {"a",      2, {2, 3}  },
        {"a",      3, {3, 3}  },
        {"b",      0, {4, 6}  },
        {"b",      1, {4, 27} },
        {"\u00e9", 0, {5, 8}  },
        {"\u00e9", 1, {5, 13} },
        {"c",      0, {6, 6}  },
        {"c",      1, {7, 2}  },
        {"d",      0, {9, 3}  },
        {"e",      0, {10, 6} },
        {"e",      1, {10, 19}},
    };
    for (const Where& c : cases) {
        SCOPED_TRACE(std::string(c.array) + "[" + std::to_string(c.item) + "]");
        const ast::Value* array = outcome.Root->Get(c.array);
        ASSERT_NE(array, nullptr);
        // Ends the test before the index below could run past the array.
        ASSERT_LT(c.item, array->ArrayData()->Size());
        const ast::Value* item = (*array->ArrayData())[c.item];
        EXPECT_EQ(item->Where(), c.want);
    }
}

// An array item after a separator fails as the same text does anywhere else: where it starts
// when it does not scan, after it when it is out of range or of the wrong type.
TEST(NumberOrDateTime, ArrayItemsFailAsValuesDo) {
    expectErrors({
        {"[1, 9223372036854775808]",
         R"(invalid integer value 9223372036854775808: int64 conversion of "9223372036854775808": value out of range at line 1, column 28)"  },
        {"[1.5, 1e999]",
         R"(invalid float value 1e999: float64 conversion of "1e999": value out of range at line 1, column 16)"                              },
        {"[1979-05-27, 1979-13-01]",
         "invalid date/time value 1979-13-01: month out of range at line 1, column 28"                                                       },
        {"[1, 1979-05-2]",                "unexpected input (expected a date and/or time) at line 1, column 9"                               },
        {"[1,\n +]",                      "unexpected input (expected a number) at line 2, column 2"                                         },
        {"[ # c\n 99999999999999999999]",
         R"(invalid integer value 99999999999999999999: int64 conversion of "99999999999999999999": value out of range at line 2, column 22)"},
        {"[1979-05-2]",                   "unexpected input (expected a date and/or time) at line 1, column 6"                               },
        {"[ ,1]",                         "unexpected input (expected a value) at line 1, column 7"                                          },
        {"[1, 2.0]",
         "type mismatch in array of integers: found an item of type float at line 1, column 12"                                              },
    });
}

// --- one scan against the grammar written with combinators ---

// A number or date-time as the combinator grammar reads it: the detectors in their order,
// then each reader's alternatives in theirs. Gives the runes consumed, or the expectation that
// failed at the start of the value.
struct ModelReading {
    // Has a meaning only when expected is empty.
    int64_t consumed = 0;
    std::string expected;  // empty when a value was read
};

ModelReading readWithCombinators(const std::string& text) {
    using lexloom::tokenize::Handler;
    const auto& a = lexloom::tokenize::A;
    const auto& c = lexloom::tokenize::C;
    const auto& m = lexloom::tokenize::M;
    // The handlers are static, so the first call builds them and the later texts reuse them. A
    // sign may precede either a non-zero digit with more digits or a single 0, and the digit
    // groups go with both. This handler alone would take all of 0_1; number below keeps to the 0
    // because it tests for an unsigned zero first.
    static const Handler integer = a.Signed(a.DigitNotZero.Then(a.Digits.Optional()))
                                       .Or(a.Signed(a.Zero))
                                       .Then(c.ZeroOrMore(m.Drop(a.Underscore).Then(a.Digits)));
    // The 0 is not part of this handler, since number has accepted it by the time these are tried.
    // With no digit after the letter nothing more is taken, and the value remains the 0.
    auto prefixed = [&](lexloom::rune letter, const Handler& digit) {
        const Handler digits = c.OneOrMore(digit);
        return a.Rune(letter).Then(digits.Then(c.ZeroOrMore(m.Drop(a.Underscore).Then(digits))));
    };
    static const Handler hex = prefixed('x', a.HexDigit);
    static const Handler octal = prefixed('o', a.RuneRange('0', '7'));
    static const Handler binary = prefixed('b', a.RuneRange('0', '1'));
    // Reusing the integer gives the exponent its sign, its groups and its rule on zeros: e06 is
    // taken as e0, and e_5 not at all.
    static const Handler exponent = a.Runes('e', 'E').Then(integer);
    static const Handler fraction =
        a.Dot.Then(a.Digits).Then(c.ZeroOrMore(m.Drop(a.Underscore).Then(a.Digits)));
    // Without a fraction or an exponent the whole handler fails, integer part included, so number
    // tries its next form from the first rune.
    static const Handler floatNumber =
        integer.Then(c.Any(fraction.Then(exponent.Optional()), exponent));
    static const Handler inf = a.Signed(a.Str("inf"));
    static const Handler nan = a.Signed(a.Str("nan"));
    static const Handler two = a.Digit.Times(2);
    static const Handler date = c.Seq(a.Digit.Times(4), a.Minus, two, a.Minus, two);
    static const Handler clock = c.Seq(two, a.Colon, two, a.Colon, two);
    // Digits past the ninth are still consumed, so .123456789012 counts as 13 runes.
    static const Handler micro =
        c.Optional(a.Dot.Then(c.MinMax(1, 9, a.Digit).Then(m.Drop(c.ZeroOrMore(a.Digit)))));
    static const Handler delim = a.Rune('T').Or(a.Rune(' '));
    static const Handler zone = a.Rune('Z').Or(c.Seq(a.Runes('+', '-'), two, a.Colon, two));
    // The first alternative that matches wins, so the longer forms stand first: with the bare date
    // in front, 1979-05-27T07:32:00Z would end after 10 runes. A zone or clock that is cut short
    // falls back to the next shorter form.
    static const Handler datetime =
        c.Any(c.Seq(date, delim, clock, micro, zone), c.Seq(date, delim, clock, micro), date,
              c.Seq(clock, micro));
    static const Handler specials = c.Any(a.Plus, a.Minus, a.Str("inf"), a.Str("nan"));
    // Digits and one - or : are enough to commit to a date or time, whatever the number of digits.
    // 12-05 is therefore a failed date and not the number 12 with something behind it.
    static const Handler detectDateTime = c.Seq(a.Digits, a.Minus.Or(a.Colon));

    ModelReading out;
    // One Peek or Accept per line: the loop check tells call sites by their line.
    auto number = [&](lexloom::parse::API& p) {
        // The float has to come before the zero and the integer, or 1.5 would end after the 1.
        if (p.Accept(floatNumber)) return;
        if (p.Accept(nan)) return;
        if (p.Accept(inf)) return;
        // An unsigned 0 that began no float is a value by itself. The prefixed forms may extend
        // it, but it is no error when none does: 0x consumes one rune. A signed zero does not
        // match here and goes on to the integer below, which also takes its digit groups.
        if (p.Accept(a.Zero)) {
            if (p.Accept(hex)) return;
            if (p.Accept(octal)) return;
            p.Accept(binary);
            return;
        }
        if (!p.Accept(integer)) out.expected = "a number";
    };
    auto start = [&](lexloom::parse::API& p) {
        // Peek only looks, so the reader that is chosen still begins at the first rune. The date
        // test has to come before the test for a single digit, which every date would pass too.
        if (p.Peek(specials)) {
            number(p);
        } else if (p.Peek(detectDateTime)) {
            if (!p.Accept(datetime)) out.expected = "a date and/or time";
        } else if (p.Peek(a.Digit)) {
            number(p);
        } else {
            out.expected = "a value";
        }
        // No piece holds a line end, so the cursor's column is the number of runes taken; as the
        // pieces are ASCII, it also serves as a byte offset into the text.
        out.consumed = p.Cursor().Column;
        p.Stop();
    };
    (void)lexloom::parse::New(start)(text);
    return out;
}

// Texts made of the pieces of numbers and dates, read as a value: the decoder stops where the
// combinator grammar stops, or fails where it fails, with the same expectation.
TEST(NumberOrDateTime, ReadsWhatTheCombinatorGrammarReads) {
    std::vector<std::string_view> pieces;
    // Besides whole dates the pieces hold near misses such as z, t and i and unfinished parts such
    // as e+, so that joined texts reach the places where an attempt has to be given up.
    std::string_view all =
        "0|1|7|9|00|12|1979|05|27|_|.|e|E|+|-|x|o|b|f|a|inf|nan|i|n|T| |Z|:|z|t|5_0|.5|e+|e-1|"
        "07:32:00|1979-05-27|-07:00|1979-05-27T07:32:00|1979-05-27 07:32:00|.123456789012";
    // remove_prefix moves the start of the view, so the next bar is searched for in what is left.
    // The last piece has no bar behind it and is added after the loop. The views stay valid
    // because they point into a string literal.
    for (size_t bar = all.find('|'); bar != std::string_view::npos; bar = all.find('|')) {
        pieces.push_back(all.substr(0, bar));
        all.remove_prefix(bar + 1);
    }
    pieces.push_back(all);
    // A fixed seed and a plain remainder give the same texts on each run. The standard fixes the
    // sequence of mt19937, but not that of the library's distributions.
    std::mt19937 random(11);
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const size_t n = 1 + pick(6);
        for (size_t j = 0; j < n; ++j) text += pieces[pick(pieces.size())];
        // A leading space would be skipped as a blank before the value, whose start would then no
        // longer be column 5. The text is not empty here, as at least one piece was added.
        if (text.front() == ' ') continue;
        SCOPED_TRACE(lexloom::Quote(text));
        const ModelReading want = readWithCombinators(text);
        const std::string got = errorText(decodeValue(text));
        const std::string at = " at line 1, column ";
        if (!want.expected.empty()) {
            // A value that fails consumes nothing, so the error stands at its first rune.
            EXPECT_EQ(got, "unexpected input (expected " + want.expected + ")" + at + "5");
            continue;
        }
        const auto k = static_cast<size_t>(want.consumed);
        if (got == "<no error>") {
            // The decoder accepted the line, so only spaces may follow the model's stop. The
            // search also gives npos when k is the length of the text.
            EXPECT_EQ(text.find_first_not_of(' ', k), std::string::npos);
        } else if (got.rfind("invalid ", 0) == 0) {
            // The model knows shapes but no ranges, so for a matched value that is out of range
            // only the position is compared: 1e1979 has 6 runes and gives column 11. rfind finds
            // the last position in the message, the one that closes it.
            EXPECT_EQ(got.substr(got.rfind(at)), at + std::to_string(5 + k));
        } else {
            // The decoder may take neither more nor less than the model: for 1_ k is 1 and the
            // column 6. A space right after the value does not move the column.
            EXPECT_EQ(got, "unexpected input (expected end of line)" + at + std::to_string(5 + k));
        }
    }
}

}  // namespace
}  // namespace toml::read
