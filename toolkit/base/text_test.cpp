/*
 * Checks the text helpers and Fatal, mostly with tables of inputs and expected text. Float text is
 * also run on many random values, judged in two independent ways: the text must read back to the
 * same bits, and it must equal what a plainer layout of the std::to_chars digits gives. The bulk
 * rune encoder is likewise held against the one-rune form. The random generators have fixed seeds,
 * so a failure comes back on the next run of the same build, and SCOPED_TRACE names the input or
 * expected text of the row that failed.
 */
#include "toolkit/base/text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "toolkit/base/any.hpp"
#include "toolkit/base/fatal.hpp"

namespace lexloom {
namespace {

// --- Float text ---

TEST(FloatText, PlainForExponentsMinusFourToFiveOtherwiseENotation) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        const char* want;
    };
    // The rows lie on both sides of the two notation bounds, decimal exponents -5 and -4, and 5
    // and 6. They also use both sources of digits: values such as 123456.7 suit the short-decimal
    // search, while 0.0, 6.626e-34, 1e100, 5e-324 and the largest double lie outside its range and
    // come from std::to_chars.
    const Case cases[] = {
        {1e6,                    "1e+06"                  },
        {123456.0,               "123456"                 },
        {123456.7,               "123456.7"               },
        {999999.0,               "999999"                 },
        {1.2e6,                  "1.2e+06"                },
        {100000.0,               "100000"                 },
        {1.5e-7,                 "1.5e-07"                },
        {0.0001,                 "0.0001"                 },
        {0.00012,                "0.00012"                },
        {0.00001,                "1e-05"                  },
        {-0.00001,               "-1e-05"                 },
        {3.1415,                 "3.1415"                 },
        {1.0,                    "1"                      },
        {0.1,                    "0.1"                    },
        {-1234.5,                "-1234.5"                },
        {6.626e-34,              "6.626e-34"              },
        {1e100,                  "1e+100"                 },
        {5e-324,                 "5e-324"                 },
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.0,                    "0"                      },
        {-0.0,                   "-0"                     },
        {inf,                    "+Inf"                   },
        {-inf,                   "-Inf"                   },
        {std::nan(""),           "NaN"                    },
        {-std::nan(""),          "NaN"                    },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(FloatText(c.in), c.want);
    }
}

TEST(FloatText, ThirtyTwoBitsIsShortestForTheFloat) {
    // The same value is written twice, once as a float and once as a double. Widening 0.1f to
    // double keeps its rounding error, so telling it from neighbouring doubles takes 17 digits,
    // while one digit is enough among floats. A short-decimal search done in double precision
    // would therefore give the wrong text for 32 bits.
    EXPECT_EQ(FloatText(double{0.1f}, 32), "0.1");
    EXPECT_EQ(FloatText(double{0.1f}, 64), "0.10000000149011612");
    EXPECT_EQ(FloatText(double{3.4028235e38f}, 32), "3.4028235e+38");
}

TEST(FloatText, ReadsBackToTheSameDouble) {
    std::mt19937_64 gen(42);
    for (int i = 0; i < 20000; ++i) {
        // Every 64-bit pattern is a possible double, so this reaches all magnitudes and both
        // signs, unlike a uniform choice over a range of values.
        uint64_t bits = gen();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        // Infinities and NaNs are left out: std::from_chars does not accept the plus of +Inf, and
        // the text NaN does not keep the sign or payload bits.
        if (!std::isfinite(d)) continue;
        const std::string text = FloatText(d);
        double back = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(res.ec, std::errc()) << text;
        // Reading must use up the whole text. Without this, stray bytes after a correct number
        // would go unnoticed.
        ASSERT_EQ(res.ptr, text.data() + text.size()) << text;
        // Bits are compared rather than values, because 0.0 == -0.0 would hide a lost sign.
        ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(d)) << text;
    }
}

// The text the earlier FloatText made, kept as the reference for the faster one: digits and
// exponent from to_chars, laid out through strings.
std::string referenceFloatText(double d, int bits) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
    char buf[64];
    std::to_chars_result res;
    if (bits == 32) {
        // The float overload yields the shortest digits for 32 bits, as in the function under
        // test.
        res = std::to_chars(buf, buf + sizeof buf, static_cast<float>(d),
                            std::chars_format::scientific);
    } else {
        res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    }
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    // Here std::to_chars gets the signed value, so the minus arrives in its text, also for -0.0.
    // It is taken off first so that the digits start at the front.
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t e = sci.find('e');
    std::string digits;
    // Dropping the point leaves the digits side by side: 1.2345 becomes 12345, and the exponent
    // still belongs to the first digit.
    for (char ch : sci.substr(0, e)) {
        if (ch != '.') digits += ch;
    }
    int exp = 0;
    std::string_view expText = sci.substr(e + 1);
    // std::from_chars reads a minus but not a plus, so the plus has to go first.
    if (expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exp);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The bounds are written out again rather than shared with FloatChars, so a change to one of
    // the two shows up as a difference.
    if (exp < -4 || exp >= 6) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exp < 0 ? '-' : '+';
        const int a = exp < 0 ? -exp : exp;
        // std::to_string gives a single digit below 10, while the format wants at least two: 6
        // becomes 06.
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    if (exp < 0) {
        out += "0.";
        // For 0.00012 exp is -4, which gives three zeros between the point and the 12.
        out.append(static_cast<size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    const auto intDigits = static_cast<size_t>(exp) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        // The digit 1 with exp 5 has six integer places, so five zeros are added to make 100000.
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out += '.';
        // With a string and one position, append copies from that position to the end, which is
        // the whole fraction.
        out.append(digits, intDigits);
    }
    return out;
}

// Random doubles of every class against the reference: any bit pattern, subnormals, integers
// (small and up to 2^63), powers of ten over the whole range, values near the plain/e-notation
// bounds, and floats written with 32 bits.
TEST(FloatText, SameAsTheReferenceOnRandomDoubles) {
    std::mt19937_64 gen(7);
    const auto fromBits = [](uint64_t bits) { return std::bit_cast<double>(bits); };
    std::vector<double> ds;
    ds.reserve(100000);
    for (int i = 0; i < 20000; ++i) ds.push_back(fromBits(gen()));
    // The mask keeps the sign and the 52 fraction bits and clears the exponent field, which leaves
    // subnormals and zeros. Among random patterns only about one in 2048 would be of this kind.
    for (int i = 0; i < 5000; ++i) ds.push_back(fromBits(gen() & 0x800FFFFFFFFFFFFFu));
    for (int i = 0; i < 5000; ++i) {
        // The signed value is shifted right by 0 to 63 places, so integers of every size appear
        // rather than almost only those near 2^63.
        ds.push_back(static_cast<double>(static_cast<int64_t>(gen()) >> (gen() % 64)));
        // Covers -1000000 to 1000000 inclusive, which reaches the bound where integers change from
        // plain to e-notation.
        ds.push_back(static_cast<double>(static_cast<int64_t>(gen() % 2000001) - 1000000));
    }
    // The range runs one step past what a double can hold at both ends: 10^-325 becomes zero and
    // 10^309 infinity, so those cases are included.
    for (int e = -325; e <= 309; ++e) {
        const double p = std::pow(10.0, e);
        for (double m : {1.0, -1.0, 1.5, 9.999999, 123.456}) ds.push_back(m * p);
        // The doubles directly below and above a power of ten are where the decimal exponent
        // changes, so an exponent off by one would show here.
        ds.push_back(std::nextafter(p, 0.0));
        ds.push_back(std::nextafter(p, HUGE_VAL));
    }
    for (int i = 0; i < 5000; ++i) {
        // Integers below about 10^9 divided by 2^0 to 2^59 give binary fractions, many of which
        // need far more decimal digits than the integer has.
        ds.push_back(
            std::ldexp(static_cast<double>(gen() % 1000000007), -static_cast<int>(gen() % 60)));
    }
    // Short decimals m / 10^k and their neighbours, around the bounds of the fast path: m
    // below and above 2^50, k to 22 and beyond.
    for (int i = 0; i < 20000; ++i) {
        // The modulus is 2^0 to 2^55 and so cannot be zero. Choosing the exponent at random gives
        // short and long m about equal chances.
        const uint64_t m = gen() % (uint64_t{1} << (gen() % 56));
        // Beyond 10^22 the power is no longer exact, and the quotient may differ from the nearest
        // decimal. That does no harm, as the reference is applied to whatever double results.
        const double d = static_cast<double>(m) / std::pow(10.0, static_cast<double>(gen() % 26));
        // The neighbours of a short decimal usually need many more digits, which tests that the
        // search refuses a decimal that is merely close.
        for (double x : {d, std::nextafter(d, 0.0), std::nextafter(d, HUGE_VAL)}) ds.push_back(x);
    }
    // 2^50 is the first value too large for the short-decimal search, and the double below it
    // still passes the range test; 1e-7 and the double below it do the same at the lower end. 9.5,
    // 99.5 and 0.95 round up to a number with one more digit at an early step, which must be
    // refused.
    for (double d : {0x1p50, std::nextafter(0x1p50, 0.0), 1e-7, std::nextafter(1e-7, 0.0), 0.5, 9.5,
                     0.95, 99.5, 1e15 + 0.5, 4503599627370495.5}) {
        ds.push_back(d);
    }
    for (double d : ds) {
        SCOPED_TRACE(referenceFloatText(d, 64));
        ASSERT_EQ(FloatText(d), referenceFloatText(d, 64));
        // Converting a finite double beyond the float range to float is undefined, so such values
        // are skipped at 32 bits. The comparison is false for NaN and infinities, which drops them
        // here too.
        if (std::fabs(d) <= std::numeric_limits<float>::max()) {
            // Rounded to float and widened again, because FloatText takes a double even when 32
            // bits are asked for.
            const double f = static_cast<double>(static_cast<float>(d));
            ASSERT_EQ(FloatText(f, 32), referenceFloatText(f, 32));
        }
    }
}

// --- UTF-8 ---

TEST(DecodeRunes, EveryByteOfAnInvalidSequenceIsOneReplacement) {
    const rune bad = RuneError;
    struct Case {
        const char* in;
        std::vector<rune> want;
    };
    // A sequence that fails uses up one byte only, and its remaining bytes are then tried as first
    // bytes. For ED A0 80 the second byte is refused after ED, and then A0 and 80 are each invalid
    // alone, which gives three replacements. E2 82 x shows that the ASCII character after a broken
    // sequence survives.
    const Case cases[] = {
        {"a\xc3\xa9",        {'a', 0xE9}         },
        {"\xf0\x9f\x98\x80", {0x1F600}           },
        {"\xef\xbf\xbd",     {0xFFFD}            }, // a real U+FFFD
        {"\xed\xa0\x80",     {bad, bad, bad}     }, // surrogate U+D800
        {"\xc0\x80",         {bad, bad}          }, // overlong NUL
        {"\xe0\x80\xaf",     {bad, bad, bad}     }, // overlong slash
        {"\xf4\x90\x80\x80", {bad, bad, bad, bad}}, // above U+10FFFF
        {"\xe2\x82",         {bad, bad}          }, // cut off at the end
        {"\xe2\x82x",        {bad, bad, 'x'}     }, // cut off before ASCII
        {"\xff\xfe",         {bad, bad}          },
        {"\x80z",            {bad, 'z'}          },
    };
    for (const Case& c : cases) {
        // The input is quoted for the trace, so its invalid bytes appear as \x escapes in a
        // failure message.
        SCOPED_TRACE(Quote(c.in));
        EXPECT_EQ(DecodeRunes(c.in), c.want);
    }
}

TEST(AppendRune, InvalidValuesBecomeReplacement) {
    // Both ends of the surrogate range, a negative value, and the first value past the last code
    // point.
    for (rune r : {rune{0xD800}, rune{0xDFFF}, rune{-1}, rune{0x110000}}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(EncodeRune(r), "\xef\xbf\xbd");
    }
    // The last valid code point and the last one that fits in two bytes must come through
    // unchanged, so the limits are tested from inside as well.
    EXPECT_EQ(EncodeRune(0x10FFFF), "\xf4\x8f\xbf\xbf");
    EXPECT_EQ(EncodeRune(0x7FF), "\xdf\xbf");
    // One rune of each encoded length, one to four bytes, in a single call.
    const rune rs[] = {'a', 0xE9, 0x20AC, 0x1F600};
    EXPECT_EQ(EncodeRunes(rs, 4), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

// The bulk form writes every rune as the one-rune form does, after what the text held.
TEST(AppendRunes, SameAsAppendRuneForEachRune) {
    // Holds the values around each change of encoded length, both ends of the surrogate range and
    // several values that are not code points. The zero rune is included because the text may hold
    // a NUL byte.
    const std::vector<rune> rs = {'a',      0x7F,   0x80,     0x7FF,     0x800,  0xD7FF,
                                  0xD800,   0xDFFF, 0xE000,   0xFFFD,    0xFFFF, 0x10000,
                                  0x10FFFF, -1,     0x110000, INT32_MAX, 0,      '\n'};
    // The text starts non-empty, so writing from the beginning instead of after the existing
    // content would be caught.
    std::string want = "x";
    for (rune r : rs) AppendRune(want, r);
    std::string got = "x";
    AppendRunes(got, rs.data(), rs.size());
    EXPECT_EQ(got, want);
    // EncodeRunes starts from an empty string, so the leading x is cut from the expected text.
    EXPECT_EQ(EncodeRunes(rs.data(), rs.size()), want.substr(1));
    // Zero runes must leave the text as it was, including its length.
    AppendRunes(got, rs.data(), 0);
    EXPECT_EQ(got, want);
}

// --- Quoting ---

TEST(Quote, EscapesWhatIsNotPrintable) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {"",                 R"("")"               },
        {"plain text",       R"("plain text")"     },
        {"a\"b\\c'",         R"("a\"b\\c'")"       },
        {"\a\b\f\n\r\t\v",   R"("\a\b\f\n\r\t\v")" },
        {"\x01\x1b\x1f",     R"("\x01\x1b\x1f")"   },
        {"\x7f",             R"("\u007f")"         },
        {"\xc2\xa0",         R"("\u00a0")"         }, // no-break space
        {"\xc2\xad",         R"("\u00ad")"         }, // soft hyphen
        {"\xe2\x80\xa8",     R"("\u2028")"         }, // line separator
        {"\xe3\x80\x80",     R"("\u3000")"         }, // ideographic space
        {"\xf3\xa0\x80\x81", R"("\U000e0001")"     }, // language tag (Cf)
        {"\xf0\x9f\x80\x80", "\"\xf0\x9f\x80\x80\""}, // mahjong tile: a symbol
        {"\xc3\xa9<&>",      "\"\xc3\xa9<&>\""     },
        {"\xef\xbf\xbd",     "\"\xef\xbf\xbd\""    },
        {"\xff",             R"("\xff")"           },
        {"a\xe2\x82",        R"("a\xe2\x82")"      },
        {"\xed\xa0\x80",     R"("\xed\xa0\x80")"   },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(Quote(c.in), c.want);
    }
}

TEST(QuoteRune, SingleQuotesWithTheSameEscapes) {
    struct Case {
        rune in;
        const char* want;
    };
    // Here the apostrophe is escaped and the double quote is not, the reverse of Quote. The last
    // three inputs are no valid characters; they are replaced before escaping, and the replacement
    // is printable, so it appears as itself rather than as an escape.
    const Case cases[] = {
        {'a',      "'a'"            },
        {'\t',     R"('\t')"        },
        {0x01,     R"('\x01')"      },
        {'\'',     R"('\'')"        },
        {'"',      R"('"')"         },
        {'\\',     R"('\\')"        },
        {0x7F,     R"('\u007f')"    },
        {0xAD,     R"('\u00ad')"    },
        {0xE0001,  R"('\U000e0001')"},
        {0xE9,     "'\xc3\xa9'"     },
        {0xD800,   "'\xef\xbf\xbd'" },
        {-1,       "'\xef\xbf\xbd'" },
        {0x110000, "'\xef\xbf\xbd'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(QuoteRune(c.in), c.want);
    }
}

// --- Formatting ---

TEST(Format, Verbs) {
    struct Case {
        const char* format;
        std::vector<Any> args;
        const char* want;
    };
    // The later rows hold mistakes in the call. A verb that does not fit prints itself with the
    // argument's type and value, a verb without an argument prints MISSING, and surplus arguments
    // are listed at the end, each with its type except for an empty one. In all of these the
    // surrounding text must stay intact.
    const Case cases[] = {
        {"%s|%s",     {"text", std::string("str")},                                   "text|str"                          },
        {"%d %d %d",
         {int64_t{-5}, uint64_t{18446744073709551615u}, Any::Signed(Kind::Int8, -8)},
         "-5 18446744073709551615 -8"                                                                                     },
        {"%c%c",      {rune{0xE9}, uint8_t{'x'}},                                     "\xc3\xa9x"                         },
        {"%t %t",     {true, false},                                                  "true false"                        },
        {"%v %v %v",  {1.5, 1e6, float{0.1f}},                                        "1.5 1e+06 0.1"                     },
        {"%v %v %v",  {Any(), std::vector<rune>{'a', 'b'}, true},                     "<nil> [97 98] true"                },
        {"%v",        {uint16_t{65535}},                                              "65535"                             },
        {"%T %T %T",  {"s", rune{1}, int64_t{1}},                                     "string int32 int"                  },
        {"%T %T %T",  {1.0, 1.0f, uint8_t{1}},                                        "float64 float32 uint8"             },
        {"%T %T %T",  {Any(), std::vector<rune>{}, false},                            "<nil> []int32 bool"                },
        {"%q %q %q",  {"a\tb", rune{'\t'}, rune{1}},                                  R"("a\tb" '\t' '\x01')"             },
        {"100%%",     {},                                                             "100%"                              },
        {"%d",        {"x"},                                                          "%!d(string=x)"                     },
        {"%s",        {int64_t{5}},                                                   "%!s(int=5)"                        },
        {"%t",        {int64_t{1}},                                                   "%!t(int=1)"                        },
        {"%q",        {1.5},                                                          "%!q(float64=1.5)"                  },
        {"%x",        {int64_t{5}},                                                   "%!x(int=5)"                        },
        {"%d",        {Any()},                                                        "%!d(<nil>)"                        },
        {"%s and %d", {"x"},                                                          "x and %!d(MISSING)"                },
        {"%s",        {"a", int64_t{1}, true, Any()},                                 "a%!(EXTRA int=1, bool=true, <nil>)"},
        {"50%",       {},                                                             "50%!(NOVERB)"                      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The formatter takes an initializer_list; rebuild one per arity.
        std::string got;
        const auto& a = c.args;
        // The length of an initializer_list is fixed where it is written, so it cannot be made
        // from a vector directly.
        switch (a.size()) {
            case 0:
                got = Format(c.format, {});
                break;
            case 1:
                got = Format(c.format, {a[0]});
                break;
            case 2:
                got = Format(c.format, {a[0], a[1]});
                break;
            case 3:
                got = Format(c.format, {a[0], a[1], a[2]});
                break;
            case 4:
                got = Format(c.format, {a[0], a[1], a[2], a[3]});
                break;
            default:
                // A row with five or more arguments fails the test here and ends it, so it cannot
                // slip through without being formatted.
                FAIL() << "add an arity";
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST(Sprintf, ConvertsPlainArguments) {
    const std::string s = "file.cpp";
    // The arguments are passed as plain C++ values of different types, and Sprintf wraps each in
    // an Any, so these lines also cover that conversion.
    EXPECT_EQ(Sprintf("%s:%d", s, 12), "file.cpp:12");
    EXPECT_EQ(Sprintf("(%d) exceeds (%d)", int64_t{7}, size_t{3}), "(7) exceeds (3)");
    EXPECT_EQ(Sprintf("%q", std::string_view("x\"y")), R"("x\"y")");
}

TEST(ReplaceAll, DoesNotRescanTheReplacement) {
    // The replacement contains the search text twice. If the search resumed at the inserted text,
    // it would find a match there each time and not end.
    EXPECT_EQ(ReplaceAll("{name}() at {name}", "{name}", "{name}{name}"),
              "{name}{name}() at {name}{name}");
    // An empty search text leaves the string unchanged.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(Fatal, WritesTheMessageAndExitsWithTwo) {
    // The call runs in a child process, since it ends the process it runs in; the exit status and
    // standard error are then checked. The percent sign shows that the message is not read as a
    // format string.
    EXPECT_EXIT(Fatal("boom: 100%"), testing::ExitedWithCode(2), "^boom: 100%\n$");
    // The message already ends in a line feed, and the pattern allows only that one, so a second
    // one would fail the match.
    EXPECT_EXIT(Fatal("ends in a line feed\n"), testing::ExitedWithCode(2),
                "^ends in a line feed\n$");
}

}  // namespace
}  // namespace lexloom
