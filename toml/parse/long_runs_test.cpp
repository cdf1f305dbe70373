// Runs longer than the parser's look-ahead pieces: blanks, blank lines, comments and bare keys
// of any length read as their short forms do.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "toml/ast/tessel.hpp"
#include "toml/parse/parse.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read {
namespace {

// Where a document may hold a run: blanks within a line, whitespace and comments inside an
// array, blank lines and indentation between items.
enum class Slot : char { Blanks = '\x01', ArrayWhitespace = '\x02', Lines = '\x03' };

// A random valid document, with a slot marker everywhere the grammar allows a run.
class DocumentMaker {
public:
    // Seeding makes a run repeatable, so the seed in a failure trace is enough to rebuild its
    // document. The engine's sequence is fixed by the standard, but what uniform_int_distribution
    // makes of it is not, so another standard library may build other documents from the same
    // seed.
    explicit DocumentMaker(uint32_t seed) : random(seed) {}

    // The result is a template rather than TOML: it still holds the marker bytes 1 to 3, which
    // fill must replace before the text is parsed. An item is a table header one time in four and
    // a key/value pair otherwise.
    std::string make() {
        std::string doc;
        const int items = pick(1, 4);
        for (int i = 0; i < items; ++i) {
            doc += slot(Slot::Lines);
            if (pick(0, 3) == 0) {
                const bool array = pick(0, 1) == 0;
                doc += array ? "[[" : "[";
                // The blanks go inside the brackets and not between the two of "[[", since a blank
                // there would end the array-of-tables opening after its first bracket.
                doc += slot(Slot::Blanks) + key(true) + slot(Slot::Blanks);
                doc += array ? "]]" : "]";
            } else {
                // Both key and value draw random numbers, and C++ leaves the order of operands of
                // + open, so the order of the draws may depend on the compiler.
                doc += key(true) + slot(Slot::Blanks) + "=" + slot(Slot::Blanks) + value(0);
            }
            // The line feed is written outside the slot, so the item ends its line whatever fill
            // puts there, and the next Lines slot begins at the start of a line.
            doc += slot(Slot::Blanks) + (pick(0, 2) == 0 ? "# note" : "") + "\n";
        }
        // The last slot lets a run also stand at the very end, where end of file follows it
        // instead of another item.
        return doc + slot(Slot::Lines);
    }

private:
    // Both bounds are inclusive: pick(0, 3) == 0 holds one time in four.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    // A marker is one control byte. No text made here holds such a byte, which is how fill and
    // slots can tell markers from content.
    static std::string slot(Slot s) { return std::string(1, static_cast<char>(s)); }

    // Keys are unique, so no document redefines one.
    std::string key(bool dotted) {
        // Each part draws its own number, so a dotted key such as k4.k5 shares neither part with
        // another key and cannot extend or clash with an existing table.
        std::string k = part();
        if (dotted && pick(0, 2) == 0) {
            k += slot(Slot::Blanks) + "." + slot(Slot::Blanks) + part();
        }
        return k;
    }
    std::string part() {
        // The number must advance for quoted names too: "k3", 'k3' and k3 are the same key in
        // TOML, so the quoting alone would not keep two names apart.
        std::string name = "k" + std::to_string(next++);
        switch (pick(0, 3)) {
            case 0:
                return "\"" + name + "\"";
            case 1:
                return "'" + name + "'";
            default:
                return name;
        }
    }

    std::string value(int depth) {
        // Cases 0 to 4 are scalars, 5 and 6 arrays, 7 an inline table. From depth 2 on the range
        // stops at 4, which ends the recursion: value(0) may call inlineTable(1), that value(1),
        // that inlineTable(2), and its value(2) can then be nothing but a scalar.
        switch (pick(0, depth < 2 ? 7 : 4)) {
            case 0:
                return "\"text\"";
            case 1:
                return "1979-05-27T07:32:00Z";
            case 2:
                return "-1.5e3";
            case 3:
                return "true";
            case 4:
                return "0x1F";
            case 5:
            case 6: {
                std::string a = "[" + slot(Slot::ArrayWhitespace);
                const int n = pick(0, 3);
                // Drawn once for the whole array, so its elements are either all inline tables or
                // all the integer 7.
                const bool tables = pick(0, 1) == 0;
                for (int i = 0; i < n; ++i) {
                    if (i > 0) a += "," + slot(Slot::ArrayWhitespace);
                    a += tables ? inlineTable(depth + 1) : "7";
                    a += slot(Slot::ArrayWhitespace);
                    // The line feed belongs to the comment. Without it the comma or bracket that
                    // follows would be read as part of the comment.
                    if (pick(0, 3) == 0) a += "# c\n" + slot(Slot::ArrayWhitespace);
                }
                // A trailing comma needs an element before it: "[,]" is an error, as the "x = [,"
                // case below expects.
                if (n > 0 && pick(0, 2) == 0) a += "," + slot(Slot::ArrayWhitespace);
                return a + "]";
            }
            default:
                return inlineTable(depth + 1);
        }
    }
    // Takes the depth already raised by value and hands it on unchanged. The slots are all Blanks,
    // so a widened run brings no line end between the pairs, and commas are written before the
    // second pair on, so none trails.
    std::string inlineTable(int depth) {
        std::string t = "{" + slot(Slot::Blanks);
        const int n = pick(0, 2);
        for (int i = 0; i < n; ++i) {
            if (i > 0) t += "," + slot(Slot::Blanks);
            t += key(true) + slot(Slot::Blanks) + "=" + slot(Slot::Blanks) + value(depth);
            t += slot(Slot::Blanks);
        }
        return t + "}";
    }

    std::mt19937 random;
    // Not reset by make, so names stay unique over the whole life of a maker.
    int next = 0;
};

// The document with every slot filled with a short run, but the one at widen (counted among
// the slots) with a run of length runes.
std::string fill(const std::string& doc, size_t widen, size_t length) {
    std::string out;
    size_t index = 0;
    for (const char ch : doc) {
        // Any byte may be cast, since Slot has char as its fixed underlying type; ordinary text
        // then matches none of the three markers and is copied as it is.
        const auto s = static_cast<Slot>(ch);
        if (s != Slot::Blanks && s != Slot::ArrayWhitespace && s != Slot::Lines) {
            out += ch;
            continue;
        }
        // The index counts every slot, widened or not, in document order. With widen at SIZE_MAX
        // no slot matches, length goes unused and all runs are short, which gives the reference
        // form.
        const bool wide = index++ == widen;
        const size_t n = wide ? length : 1;
        switch (s) {
            case Slot::Blanks:
                // Every third rune is a tab, so a wide run mixes both kinds of blank; a short one
                // is a single space.
                for (size_t i = 0; i < n; ++i) out += i % 3 == 2 ? '\t' : ' ';
                break;
            case Slot::ArrayWhitespace:
                // Blanks, line ends and, in a wide run, a long comment among them.
                for (size_t i = 0; i < n; ++i) out += i % 5 == 4 ? '\n' : ' ';
                // The comment adds length + 1 runes to the whitespace before it. Its CR LF must
                // close it, or the array's next element or bracket would vanish into the comment.
                if (wide) out += "#" + std::string(length, 'c') + "\r\n  ";
                break;
            case Slot::Lines:
                // Four steps write CR LF, a space and two line feeds, five runes in all, so a
                // length of 4096 gives 5120 runes. A short run is one CR LF.
                for (size_t i = 0; i < n; ++i)
                    out += i % 4 == 0 ? "\r\n" : (i % 4 == 1 ? " " : "\n");
                break;
        }
    }
    return out;
}

// Gives the bound for widen in fill. The range must match the values of Slot: a new marker has to
// be added here and in fill.
size_t slots(const std::string& doc) {
    size_t n = 0;
    for (const char ch : doc) n += ch >= '\x01' && ch <= '\x03' ? 1 : 0;
    return n;
}

// Folds both outcomes into one string, so a test can compare trees and errors alike. The root is
// read only when there is no error.
std::string tessel(const std::string& doc) {
    Outcome outcome = Run(doc);
    if (outcome.Err) return "error: " + outcome.Err->Message();
    return ast::MakeTessel(*outcome.Root);
}

// Each random document reads to the same tree with any one of its runs widened past the
// pieces the parser reads in (4096 runes) and the reader's buffer (4096 bytes), at the
// bounds of one piece and over several.
TEST(LongRuns, WideningOneRunKeepsTheTree) {
    // The first three lie just below, at and just above one piece; 8193 is two pieces and one
    // rune, 12500 more than three pieces.
    const size_t lengths[] = {4095, 4096, 4097, 8193, 12500};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        DocumentMaker maker(seed);
        const std::string doc = maker.make();
        const std::string want = tessel(fill(doc, SIZE_MAX, 0));
        // Searching backwards from position 0 tests for a prefix. Without this check a document
        // that fails in its short form could match the same error in its wide form and pass.
        ASSERT_EQ(want.rfind("error", 0), std::string::npos)
            << lexloom::Quote(fill(doc, SIZE_MAX, 0));
        const size_t n = slots(doc);
        for (size_t widen = 0; widen < n; ++widen) {
            // Each slot is tried with one length, and neighbouring slots get different ones: seed
            // 1 gives slot 0 a length of 4096 and slot 1 one of 4097.
            const size_t length = lengths[(seed + widen) % std::size(lengths)];
            const std::string wide = fill(doc, widen, length);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", slot " + std::to_string(widen) +
                         " of " + std::to_string(n) + ", " + std::to_string(length) + " runes");
            EXPECT_EQ(tessel(wide), want);
        }
    }
}

// Long tokens and comments in every place they stand, and errors behind long runs, which stay
// the same errors.
TEST(LongRuns, LongTokensAndErrors) {
    const std::string wide(5000, ' ');
    const std::string name(10000, 'k');
    const std::string note = "#" + std::string(9000, 'c');
    struct Case {
        std::string input;
        std::string want;  // tagged JSON, or the start of the error message
    };
    const std::string one = R"({"type": "integer", "value": "1"})";
    // Whitespace after a line-ending backslash: blanks, line feeds and CR LFs; and text that
    // brings a backslash close to the end of a string's first piece.
    std::string space;
    // The pattern starts with two spaces, a line feed, two spaces, a line feed and a CR LF, so the
    // run changes its kind of line end many times across the pieces.
    for (size_t i = 0; i < 12500; ++i) space += i % 7 == 6 ? "\r\n" : (i % 3 == 2 ? "\n" : " ");
    // With the backslash and the 200 blanks after it this makes 4201 runes, so the blanks between
    // the backslash and its line end cross the 4096 mark.
    const std::string nearPieceEnd(4000, 'p');
    // The text goes into the expected JSON unescaped, so it must hold nothing that JSON would
    // escape.
    const auto text = [](const std::string& t) {
        return R"({"x": {"type": "string", "value": ")" + t + "\"}}";
    };
    // Expected values that start with a brace are trees, the others message starts. Blanks between
    // x and y fail because a key's parts need a dot between them. A backslash followed by blanks
    // and then b is an invalid escape, as no line end comes first. In the literal key the
    // backslash is plain text, which the JSON shows doubled.
    const Case cases[] = {
        {name + " = 1",                                                 "{\"" + name + "\": " + one + "}"                       },
        {"a." + name + ".b = 1",                                        "{\"a\": {\"" + name + "\": {\"b\": " + one + "}}}"     },
        {"[" + name + "]\n[[x." + name + "]]",
         "{\"" + name + "\": {}, \"x\": {\"" + name + "\": [{}]}}"                                                              },
        {"x = 1 " + note + "\ny = {a = [1, " + note + "\r\n]} " + note,
         R"({"x": )" + one + R"(, "y": {"a": {"type": "array", "value": [)" + one + "]}}}"                                      },
        {"x" + wide + "y = 1",                                          "unexpected input (expected a value assignment)"        },
        {"[x" + wide + "y]",                                            "unexpected input (expected closing ']' for table name)"},
        {"x = 1" + wide + "y",                                          "unexpected input (expected end of line)"               },
        {"x = {a = 1" + wide + "b = 2}",                                "unexpected input (expected a comma or closing brace)"  },
        {"x = [1" + wide + "2]",                                        "unexpected input (expected an array separator)"        },
        {"x = [," + wide + "1]",                                        "unexpected input (expected a value)"                   },
        {"x =" + wide + "\n",                                           "unexpected input (expected a value)"                   },
        {"x = \"\"\"a\\\n" + space + "b\"\"\"",                         text("ab")                                              },
        {"x = \"\"\"" + nearPieceEnd + "\\" + std::string(200,          ' ') + "\n" + space + "b\"\"\"",
         text(nearPieceEnd + "b")},
        {"x = \"\"\"a\\" + wide + "\r\n" + space + "b\\\n\"\"\"",                                                             text("ab")                                                              },
        {"x = \"\"\"a\\" + wide + "b\"\"\"",                                                             "invalid escape sequence"                     },
        {"x = \"\"\"a\\\n" + space + "\rb\"\"\"",
         "invalid character in multi-line basic string: '\\r' (must be escaped)"                                                         },
        {"\"" + name + "\\t\" = 1",                                                             "{\"" + name + "\\t\": " + one + "}"                                   },
        {"'" + name + "'.'" + name + "\\' = 1",
         "{\"" + name + "\": {\"" + name + "\\\\\": " + one + "}}"                                             },
        {"[\"" + name + "\\u00e9\"]",                                                             "{\"" + name + "\u00e9\": {}}"                                             },
        {"\"" + name + "\x01\" = 1",                                                             "invalid character in key: '\\x01' (must be escaped)"                                              },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        const std::string got = tessel(c.input);
        if (c.want.starts_with("{")) {
            EXPECT_EQ(got, c.want);
        } else {
            // Compares the beginning alone, so whatever the message says after the expected text
            // is not pinned down.
            EXPECT_TRUE(got.starts_with("error: " + c.want)) << got;
        }
    }
}

// Numbers and date-times whose runs of runes are longer than a piece: read whole, in pieces,
// to the values their short forms have; errors in them stay errors.
TEST(LongRuns, LongNumbersAndDateTimes) {
    const std::string zeros(9000, '0');
    const std::string nines(5000, '9');
    struct Case {
        std::string input;
        std::string want;  // tagged JSON, or the start of the error message
    };
    const auto value = [](const std::string& type, const std::string& v) {
        return R"({"x": {"type": ")" + type + R"(", "value": ")" + v + "\"}}";
    };
    // The long digits must count, not just be skipped: 9000 zeros and 15 after the point, times
    // ten to the 9000, is 0.15. Fractions of a second are cut to nine digits, not rounded, as 5000
    // nines would otherwise carry into the next second. In the misplaced underscore case, "1." and
    // 9000 zeros make the 9002 characters of the message.
    const Case cases[] = {
        {"x = 1." + zeros + "1",                                                                                                                                    value("float",                                            "1")},
        {"x = -0." + zeros + "15e9000",                                                                                                                                                         value("float",                                                                                                                                                                                     "-0.15")},
        {"x = 1_0." + zeros + "e-1",                                                                                                                                                 value("float",                     "1")},
        {"x = 0x" + zeros + "1f",value("integer",                            "31")},
        {"x = 0b" + zeros + "_1",                                                                                                                                   value("integer",                                                                                                                                                                                 "1")},
        {"x = 1979-05-27T07:32:00." + nines + "Z",
         value("datetime",                                                                                                                                                                                           "1979-05-27T07:32:00.999999999Z")},
        {"x = 1979-05-27 07:32:00." + nines,
         value("local_datetime",                             "1979-05-27 07:32:00.999999999")},
        {"x = 07:32:00." + nines,                                                                                                                                          value("local_time","07:32:00.999999999")},
        {"x = [1.5" + zeros + ", 2." + zeros + "]\ny = {a = 2." + zeros + "}",
         R"({"x": {"type": "array", "value": [{"type": "float", "value": "1.5"}, {"type": "float", "value": "2"}]}, "y": {"a": {"type": "float", "value": "2"}}})"                                                                                                                                                                                             },
        {"x = 1" + zeros,                                                                                                                                                         "invalid integer value 1" + zeros + ": int64 conversion"                                                                                                                                                                                          },
        {"x = 0o1" + zeros,                                                                                                                                    "invalid integer value 0o1" + zeros + ": int64 conversion"                                                                                                                                                                                                                     },
        {"x = 1e1" + zeros, "invalid float value 1e1" + zeros + ": float64 conversion"},
        {"x = 1979-13-27T07:32:00." + nines,
         "invalid date/time value 1979-13-27T07:32:00.999999999: month out of range"},
        {"x = 1." + zeros + "_",
         "invalid number or date-time: unexpected '_' after 9002 characters"},
        {"x = +_" + zeros,                                                                                               "unexpected end of file (expected a number)"                                                                                                                                                                                                                                                                                           },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        const std::string got = tessel(c.input);
        if (c.want.starts_with("{")) {
            EXPECT_EQ(got, c.want);
        } else {
            // The output is cut because some of these messages quote the whole number, over 9000
            // digits long.
            EXPECT_TRUE(got.starts_with("error: " + c.want)) << got.substr(0, 200);
        }
    }
}

}  // namespace
}  // namespace toml::read
