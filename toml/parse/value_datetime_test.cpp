/*
 * Runs date and time texts through decodeValue and compares what comes back with tables of cases.
 * Accepted texts are checked by expectDateTimes for value type and fields, refused ones by
 * expectErrors for the exact message with its line and column. The tables go from the accepted
 * forms to the limits of the fields, then to values outside those limits, and last to texts where
 * the match ends early or never starts. Positions count from the start of the document around the
 * value, so a value's first rune stands at column 5.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "toml/parse/parse.hpp"
#include "toml/parse/parse_test_support.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read {
namespace {

using testing_support::decodeValue;
using testing_support::errorText;

// An accepted text with the type and fields it must give. A local time has no date and expects 0,
// 1, 1 for it, since readDateTime leaves those fields at their defaults. A value without a zone
// expects offset 0.
struct ValidCase {
    std::string input;
    ast::ValueType type;
    ast::DateTime want;  // Year, Month, Day, Hour, Minute, Second, Nanosecond, Offset
};

// The ASSERT checks return from this function, so the first case to fail one ends the rest of its
// table, while a failed EXPECT lets the loop go on.
void expectDateTimes(const std::vector<ValidCase>& cases) {
    for (const ValidCase& c : cases) {
        // The cases fail at the same source lines, so the trace is what tells which input was at
        // fault.
        SCOPED_TRACE(c.input);
        Outcome outcome = decodeValue(c.input);
        // Root is used only after this check, and the message is built only on failure, when Err
        // is set.
        ASSERT_FALSE(outcome.Err) << outcome.Err->Message();
        const ast::Value* v = outcome.Root->Get("v");
        ASSERT_NE(v, nullptr);
        // Compared apart from the fields because they can be equal across types: 07:32:00Z and
        // 07:32:00 after the same date both give offset 0.
        EXPECT_EQ(v->Type(), c.type);
        ASSERT_TRUE(v->IsDateTime());
        const ast::DateTime& got = v->DateTimeData();
        // The nanoseconds print as a plain integer without leading zeros: .5 shows as .500000000,
        // but one nanosecond shows as .1.
        EXPECT_EQ(got, c.want) << lexloom::Sprintf("got %d-%d-%d %d:%d:%d.%d offset %d", got.Year,
                                                   got.Month, got.Day, got.Hour, got.Minute,
                                                   got.Second, got.Nanosecond, got.Offset);
    }
}

using testing_support::InvalidCase;

// Every input is the value text of the document "v = <input>\n".
void expectErrors(const std::vector<InvalidCase>& cases) {
    testing_support::expectErrors(cases, decodeValue);
}

using namespace ast::types;

// --- offset-date-time, local-date-time, local-date, local-time ---

TEST(DateTimeValue, Forms) {
    // Offsets are signed seconds: -07:00 gives -(7 * 3600) = -25200 and +05:30 gives 5 * 3600 + 30
    // * 60 = 19800. A short fraction is scaled to nine digits, so .5 becomes 500000000. A blank
    // after a date joins it to a clock only when one follows; before a comment or the line end the
    // value stays a date.
    expectDateTimes({
        {"1979-05-27T07:32:00Z",             DateTime,      {1979, 5, 27, 7, 32, 0, 0, 0}             },
        {"1979-05-27T07:32:00+00:00",        DateTime,      {1979, 5, 27, 7, 32, 0, 0, 0}             },
        {"1979-05-27T07:32:00-00:00",        DateTime,      {1979, 5, 27, 7, 32, 0, 0, 0}             },
        {"1979-05-27T00:32:00.999999-07:00", DateTime,      {1979, 5, 27, 0, 32, 0, 999999000, -25200}},
        {"1979-05-27 00:32:00.5+05:30",      DateTime,      {1979, 5, 27, 0, 32, 0, 500000000, 19800} },
        {"1979-05-27T07:32:00",              DateTimeLocal, {1979, 5, 27, 7, 32, 0, 0, 0}             },
        {"1979-05-27 07:32:00",              DateTimeLocal, {1979, 5, 27, 7, 32, 0, 0, 0}             },
        {"1979-05-27 07:32:00.5",            DateTimeLocal, {1979, 5, 27, 7, 32, 0, 500000000, 0}     },
        {"1979-05-27",                       Date,          {1979, 5, 27, 0, 0, 0, 0, 0}              },
        {"1979-05-27 # a comment",           Date,          {1979, 5, 27, 0, 0, 0, 0, 0}              },
        {"1979-05-27 ",                      Date,          {1979, 5, 27, 0, 0, 0, 0, 0}              },
        {"07:32:00",                         Time,          {0, 1, 1, 7, 32, 0, 0, 0}                 },
        {"00:32:00.999999",                  Time,          {0, 1, 1, 0, 32, 0, 999999000, 0}         },
    });
}

TEST(DateTimeValue, FieldRanges) {
    // Year 0 counts as a leap year, being divisible by 400. Cutting the fraction means
    // .999999999999 stays within its second instead of rounding up to the next. The zone sum for
    // 99:99 is 99 * 3600 + 99 * 60 = 362340, and the sign is applied after the sum.
    expectDateTimes({
        {"2020-02-29",                Date,     {2020, 2, 29, 0, 0, 0, 0, 0}       },
        {"2000-02-29",                Date,     {2000, 2, 29, 0, 0, 0, 0, 0}       }, // divisible by 400
        {"0000-01-01",                Date,     {0, 1, 1, 0, 0, 0, 0, 0}           },
        {"0000-02-29",                Date,     {0, 2, 29, 0, 0, 0, 0, 0}          },
        {"9999-12-31",                Date,     {9999, 12, 31, 0, 0, 0, 0, 0}      },
        {"1979-04-30",                Date,     {1979, 4, 30, 0, 0, 0, 0, 0}       },
        {"23:59:59",                  Time,     {0, 1, 1, 23, 59, 59, 0, 0}        },
        {"00:00:00.000000001",        Time,     {0, 1, 1, 0, 0, 0, 1, 0}           },
 // Fractions keep nine digits, truncated.
        {"00:00:00.123456789999",     Time,     {0, 1, 1, 0, 0, 0, 123456789, 0}   },
        {"00:00:00.999999999999",     Time,     {0, 1, 1, 0, 0, 0, 999999999, 0}   },
 // Numeric zones take any two-digit hours and minutes.
        {"1979-05-27T07:32:00+25:00", DateTime, {1979, 5, 27, 7, 32, 0, 0, 90000}  },
        {"1979-05-27T07:32:00+99:99", DateTime, {1979, 5, 27, 7, 32, 0, 0, 362340} },
        {"1979-05-27T07:32:00-99:99", DateTime, {1979, 5, 27, 7, 32, 0, 0, -362340}},
    });
}

TEST(DateTimeValue, OutOfRange) {
    // The range error is raised once the whole text is matched, so its column is the one just past
    // the value: ten runes from column 5 give 15. Dropped fraction digits still count there:
    // 24:00:00.1234567891 has 19 runes and ends at column 24, though the message shows 18. The
    // month is checked before the day, whose limit depends on it.
    expectErrors({
        {"2019-02-29",           "invalid date/time value 2019-02-29: day out of range at line 1, column 15" },
        {"1900-02-29",           "invalid date/time value 1900-02-29: day out of range at line 1, column 15" },
        {"1979-04-31",           "invalid date/time value 1979-04-31: day out of range at line 1, column 15" },
        {"1979-01-32",           "invalid date/time value 1979-01-32: day out of range at line 1, column 15" },
        {"1979-01-00",           "invalid date/time value 1979-01-00: day out of range at line 1, column 15" },
        {"1979-13-01",
         "invalid date/time value 1979-13-01: month out of range at line 1, column 15"                       },
        {"1979-00-10",
         "invalid date/time value 1979-00-10: month out of range at line 1, column 15"                       },
        {"24:00:00",             "invalid date/time value 24:00:00: hour out of range at line 1, column 13"  },
        {"12:60:00",             "invalid date/time value 12:60:00: minute out of range at line 1, column 13"},
        {"12:00:60",             "invalid date/time value 12:00:60: second out of range at line 1, column 13"},
        {"1979-05-27T23:59:60Z",
         "invalid date/time value 1979-05-27T23:59:60Z: second out of range at line 1, column 25"            },
        {"1979-05-27 24:00:00",
         "invalid date/time value 1979-05-27 24:00:00: hour out of range at line 1, column 24"               },
 // The text shown is the match without the dropped fraction digits.
        {"24:00:00.1234567891",
         "invalid date/time value 24:00:00.123456789: hour out of range at line 1, column 24"                },
    });
    // Also when a zone follows the dropped digits; the fraction of a time ends its text.
    expectErrors({
        {"1979-13-01T00:00:00.1234567891+01:00",
         "invalid date/time value 1979-13-01T00:00:00.123456789+01:00: month out of range at line "
         "1, column 41"                                                                },
        {"00:00:61.5",
         "invalid date/time value 00:00:61.5: second out of range at line 1, column 15"},
    });
}

// The reader takes the longest form that matches and leaves the rest to the pair.
TEST(DateTimeValue, StopsWhereTheValueEnds) {
    // The message tells how far the match got. When a shorter form matched, the error stands at
    // the first rune left over: 1979-05-27T07:32 has no seconds, so only the ten runes of the date
    // are taken and T is at column 15. When a text begins like a date or time but completes no
    // form, as 12:30 does, the error stays at the value's start, column 5.
    expectErrors({
        {"07:32:00Z",              "unexpected input (expected end of line) at line 1, column 13"      },
        {"1979-05-27t07:32:00",    "unexpected input (expected end of line) at line 1, column 15"      },
        {"1979-05-27T07:32:00z",   "unexpected input (expected end of line) at line 1, column 24"      },
        {"1979-05-27T07:32",       "unexpected input (expected end of line) at line 1, column 15"      },
        {"1979-05-27T07:32:00+07", "unexpected input (expected end of line) at line 1, column 24"      },
        {"07:32:00.",              "unexpected input (expected end of line) at line 1, column 13"      },
        {"1979-05-27  07:32:00",   "unexpected input (expected end of line) at line 1, column 15"      },
        {"1-2",                    "unexpected input (expected a date and/or time) at line 1, column 5"},
        {"12:30",                  "unexpected input (expected a date and/or time) at line 1, column 5"},
        {"1979-5-27",              "unexpected input (expected a date and/or time) at line 1, column 5"},
        {"7:32:00",                "unexpected input (expected a date and/or time) at line 1, column 5"},
        {"0:",                     "unexpected input (expected a date and/or time) at line 1, column 5"},
        {"00-01-01",               "unexpected input (expected a date and/or time) at line 1, column 5"},
 // Digit groups make a number, even when a colon follows.
        {"1_0:00",                 "unexpected input (expected end of line) at line 1, column 8"       },
    });
}

}  // namespace
}  // namespace toml::read
