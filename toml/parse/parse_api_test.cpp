// The library's face for programs that read TOML: entry points, views, typed and checked reads,
// paths, iteration and positions, against one realistic document.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <ranges>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "toml/parse/parse.hpp"

namespace toml::read {
namespace {

using namespace std::string_literals;

// The tests run the library's public face against one sample document and many small inputs,
// comparing what comes back with expected texts, positions and errors. Lookups, typed reads and
// iteration start from a parsed result, whose views point into the tree that result owns, so the
// result is kept in a local for as long as its views are used. The later tests feed texts, streams
// and files to the entry points and look at the error a failure leaves. A stream buffer that
// breaks after its first block stands in for a failing device, and the file tests build their
// inputs under the test temp directory.
const char* const config = R"(# A service and its replicas.
title = "Inventory"
"quoted key" = 'literal'
enabled = true
ratio = 0.75

[server]
host = "0.0.0.0"
port = 8080
ports = [ 8080, 8443, 9000 ]
started = 1979-05-27T07:32:00.5-08:00
backup = 1979-05-27 07:32:00
birthday = 1979-05-27
alarm = 07:32:00
limits = { cpu = 2, "mem.max" = -1 }
nested = [[1, 2], ["a"]]

[[servers]]
name = "alpha"

[[servers]]
name = "beta"
tags = ["x", "y"]

[a.'b.c'."d e"]
deep = 42
)";

// Parses afresh for its caller, so no tree is shared between tests. The check inside is an EXPECT,
// because a fatal ASSERT returns without a value and cannot be used in a function that has to
// return one.
ParseResult parsed() {
    ParseResult r = Parse(config);
    EXPECT_TRUE(r) << (r.Error() ? r.Error()->Text : "");
    return r;
}

// --- Lookups ---

// Each path's value, shown through the typed read of its type.
std::string shown(const View& v) {
    // Has to come first: the type is dereferenced below, and an empty view has none to give. The
    // marker cannot be mistaken for a value, since those start with a type name.
    if (!v) return "<empty>";
    std::ostringstream os;
    // The type goes in front so that a value with the right text but the wrong type still fails:
    // 8080 must come out as "integer 8080", not as a string or a float.
    os << *v.Type() << ' ';
    switch (*v.Type()) {
        case ast::ValueType::String:
            os << *v.As<std::string>();
            break;
        case ast::ValueType::Integer:
            os << *v.As<int64_t>();
            break;
        case ast::ValueType::Float:
            os << *v.As<double>();
            break;
        case ast::ValueType::Bool:
            // The stream is left without boolalpha, so true is written as 1, and the expected text
            // for "enabled" is "bool 1".
            os << *v.As<bool>();
            break;
        case ast::ValueType::DateTime:
            os << *v.As<OffsetDateTime>();
            break;
        case ast::ValueType::DateTimeLocal:
            os << *v.As<LocalDateTime>();
            break;
        case ast::ValueType::Date:
            os << *v.As<LocalDate>();
            break;
        case ast::ValueType::Time:
            os << *v.As<LocalTime>();
            break;
        default:
            // Tables, arrays and arrays of tables end up here and are shown by their number of
            // entries. The server table holds nine keys, from host to nested, which gives "table
            // 9"; the two [[servers]] entries give "array-of-tables 2".
            os << v.Size();
    }
    return os.str();
}

// Walks through what the path syntax accepts, then through paths that are well formed but lead
// nowhere, then through malformed ones. The last two groups both expect an empty view, so a bad
// path is not told apart from a missing value and does not throw.
TEST(Lookup, PathsAgainstARealisticDocument) {
    struct Case {
        std::string path, want;
    };
    const Case cases[] = {
        {"title",                              "string Inventory"                    },
        {"\"quoted key\"",                     "string literal"                      },
        {"'quoted key'",                       "string literal"                      },
        {"enabled",                            "bool 1"                              },
        {"ratio",                              "float 0.75"                          },
        {"server",                             "table 9"                             },
        {"server.port",                        "integer 8080"                        },
        {" server . port ",                    "integer 8080"                        },
        {"server.ports",                       "array 3"                             },
        {"server.ports[0]",                    "integer 8080"                        },
        {"server.ports[2]",                    "integer 9000"                        },
        {"server.ports [1]",                   "integer 8443"                        },
        {"server.started",                     "datetime 1979-05-27T07:32:00.5-08:00"},
        {"server.backup",                      "datetime-local 1979-05-27 07:32:00"  },
        {"server.birthday",                    "date 1979-05-27"                     },
        {"server.alarm",                       "time 07:32:00"                       },
        {"server.limits.cpu",                  "integer 2"                           },
        {"server.limits.\"mem.max\"",          "integer -1"                          },
        {"server.nested[0][1]",                "integer 2"                           },
        {"server.nested[1][0]",                "string a"                            },
        {"servers",                            "array-of-tables 2"                   },
        {"servers[1].name",                    "string beta"                         },
        {"servers[1].tags[1]",                 "string y"                            },
        {"a",                                  "table 1"                             },
        {"a.'b.c'.\"d e\".deep",               "integer 42"                          },
        {"a.\"b\\u002ec\".\"d\\u0020e\".deep", "integer 42"                          },
 // Nothing there.
        {"missing",                            "<empty>"                             },
        {"server.ports[3]",                    "<empty>"                             },
        {"server.port.x",                      "<empty>"                             },
        {"server.port[0]",                     "<empty>"                             },
        {"servers[99999999999999].name",       "<empty>"                             },
        {"title[0]",                           "<empty>"                             },
 // Paths that break the rules of keys.
        {"",                                   "<empty>"                             },
        {"server.",                            "<empty>"                             },
        {".server",                            "<empty>"                             },
        {"server..port",                       "<empty>"                             },
        {"server port",                        "<empty>"                             },
        {"server.ports[-1]",                   "<empty>"                             },
        {"server.ports[+1]",                   "<empty>"                             },
        {"server.ports[1",                     "<empty>"                             },
        {"server.ports[]",                     "<empty>"                             },
        {"server.[1]",                         "<empty>"                             },
        {"\"title",                            "<empty>"                             },
        {"'title",                             "<empty>"                             },
        {"\"bad\\escape\"",                    "<empty>"                             },
        {"\"\\uD800\"",                        "<empty>"                             },
        {"ti tle",                             "<empty>"                             },
    };
    const ParseResult doc = parsed();
    for (const Case& c : cases) {
        // Adds the path to any failure message from this pass of the loop, since the line number
        // alone would not tell which case failed.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shown(doc.At(c.path)), c.want);
    }
}

TEST(Lookup, ChainingMatchesPathsAndNamesThem) {
    const ParseResult doc = parsed();
    struct Case {
        View chained;
        // The path is one way of writing the lookup; shownPath is how the view writes it back.
        // They differ when quoting is needed: 'quoted key' goes in with single quotes and comes
        // back in double quotes, while bare keys such as servers stay as they are.
        std::string path, shownPath;
    };
    const Case cases[] = {
        {doc["servers"][1]["name"],              "servers[1].name",       "servers[1].name"       },
        {doc["server"]["ports"][1],              "server.ports[1]",       "server.ports[1]"       },
        {doc["a"]["b.c"]["d e"]["deep"],         "a.'b.c'.'d e'.deep",    "a.\"b.c\".\"d e\".deep"},
        {doc["quoted key"],                      "'quoted key'",          "\"quoted key\""        },
 // Chains go on through nothing without failing.
        {doc["missing"]["deeper"][3]["end"],     "missing.deeper[3].end", "missing.deeper[3].end" },
        {doc["title"][0]["x"],                   "title[0].x",            "title[0].x"            },
        {doc.Root().At("server").At("ports[2]"), "server.ports[2]",       "server.ports[2]"       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Compares the tree nodes themselves, not equal contents: both routes must land on the
        // same value. For the lookups that find nothing, both sides must agree on that as well.
        EXPECT_EQ(c.chained.Raw(), doc.At(c.path).Raw());
        EXPECT_EQ(c.chained.Path(), c.shownPath);
        EXPECT_EQ(doc.At(c.path).Path(), c.shownPath);
    }
    // A malformed path is still kept for messages. The text is joined to the path of the view it
    // was asked of, unchanged, giving "server.bad..path".
    EXPECT_EQ(doc["server"].At("bad..path").Path(), "server.bad..path");
}

// Every cut of a path ends inside some part of it; each must read as a path or as nothing,
// without reading past its end (the sanitizer build watches).
TEST(Lookup, EveryPrefixOfAPathIsSafe) {
    const ParseResult doc = parsed();
    // The document has no key x below the name, so the whole path finds nothing. The spaces, the
    // escape inside the quotes and the index are there so that cuts fall inside different kinds of
    // parts.
    const std::string path = "servers [1] . \"n\\u0061me\" .'x'[0]";
    // The bound is inclusive, so the run covers the empty path as well as the uncut one.
    for (size_t n = 0; n <= path.size(); ++n) {
        const std::string cut = path.substr(0, n);  // its own allocation, no text behind it
        SCOPED_TRACE(cut);
        const View v = doc.At(cut);
        // "server" counts as found because the document happens to hold that table too, next to
        // the "servers" array that the path is about.
        const bool table = cut == "server" || cut == "servers" || cut == "servers ";
        const bool entry = cut == "servers [1]" || cut == "servers [1] ";
        // The closing quote of the name stands at index 24 and the dot before 'x' at 26, so the
        // name is found for cuts of 25 and 26 bytes: just after the quote, and with the space
        // behind it. At 27 the cut ends in a dot and finds nothing.
        const bool name = n > path.find("\" .") && n <= path.find(".'x'");
        if (table) {
            ASSERT_TRUE(v);
            EXPECT_TRUE(v.Raw()->IsTable() || v.Raw()->IsArray());
        } else if (entry) {
            EXPECT_EQ(v.Raw(), doc["servers"][1].Raw());
        } else if (name) {
            EXPECT_EQ(v.Raw(), doc.At("servers[1].name").Raw());
        } else {
            EXPECT_FALSE(v);
        }
    }
}

// --- Typed reads ---

TEST(TypedRead, EmptyOnAnotherTypeOrWhenTheIntegerDoesNotFit) {
    // The values sit at the edges of the integer types read below: 300 is too big for eight bits
    // but fits sixteen, -1 has no unsigned form, and max and min are the two ends of the signed
    // 64-bit range.
    ParseResult doc = Parse(
        "i = 300\nneg = -1\nmax = 9223372036854775807\nmin = -9223372036854775808\n"
        "s = 'text'\nf = 1.5\nb = false\nd = 2000-01-02\nt = [1]\n");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc["i"].As<int>(), 300);
    EXPECT_EQ(doc["i"].As<int16_t>(), 300);
    EXPECT_EQ(doc["i"].As<uint16_t>(), 300);
    // The value is checked against the range of the asked type, not cut down to it: 300 is past
    // 127 and past 255. A plain cast to uint8_t would have given 44.
    EXPECT_FALSE(doc["i"].As<int8_t>());
    EXPECT_FALSE(doc["i"].As<uint8_t>());
    EXPECT_EQ(doc["neg"].As<int8_t>(), -1);
    // A negative number reads as empty for an unsigned type; it does not wrap round to a huge
    // value.
    EXPECT_FALSE(doc["neg"].As<unsigned>());
    EXPECT_FALSE(doc["neg"].As<uint64_t>());
    EXPECT_EQ(doc["max"].As<int64_t>(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(doc["max"].As<uint64_t>(), uint64_t{9223372036854775807u});
    EXPECT_FALSE(doc["max"].As<int32_t>());
    // Where int64_t is long, long long is a separate type of the same width, so this covers a read
    // that the int64_t line does not.
    EXPECT_EQ(doc["min"].As<long long>(), std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(doc["min"].As<uint32_t>());

    // No conversions between types but for an integer a floating type holds exactly.
    EXPECT_EQ(doc["i"].As<double>(), 300.0);
    EXPECT_FALSE(doc["i"].As<bool>());
    EXPECT_FALSE(doc["i"].As<std::string>());
    EXPECT_FALSE(doc["f"].As<int>());
    EXPECT_FALSE(doc["b"].As<int>());
    EXPECT_FALSE(doc["s"].As<bool>());
    EXPECT_FALSE(doc["t"].As<int>());
    EXPECT_FALSE(doc["t"].As<std::string>());
    EXPECT_EQ(doc["s"].As<std::string_view>(), "text");
    // Compared with false, not checked with EXPECT_FALSE, because the read gives an optional:
    // EXPECT_FALSE would pass when nothing was read, while this needs a value that is present and
    // false.
    EXPECT_EQ(doc["b"].As<bool>(), false);
    // A date is none of the other three kinds.
    EXPECT_EQ(doc["d"].As<LocalDate>(), (LocalDate{2000, 1, 2}));
    EXPECT_FALSE(doc["d"].As<LocalDateTime>());
    EXPECT_FALSE(doc["d"].As<OffsetDateTime>());
    EXPECT_FALSE(doc["d"].As<LocalTime>());
    EXPECT_FALSE(doc["missing"].As<int>());
    // A view made from nothing behaves like one from a failed lookup: the read is empty and does
    // not throw.
    EXPECT_FALSE(View().As<std::string>());
}

// The type of the fallback picks the type that is read. A missing key, a value of another type and
// an integer out of range all lead to the fallback.
TEST(TypedRead, ValueOrFallsBackOnlyWhenTheReadIsEmpty) {
    ParseResult doc = Parse("port = 8080\nname = 'n'\nbig = 70000\n");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc["port"].ValueOr(1), 8080);
    EXPECT_EQ(doc["missing"].ValueOr(1), 1);
    EXPECT_EQ(doc["name"].ValueOr(1), 1);
    // 70000 is past 65535, the most a uint16_t holds, so the fallback 7 comes back and not a
    // truncated number.
    EXPECT_EQ(doc["big"].ValueOr(uint16_t{7}), 7);
    // A string literal as the fallback asks for a string: the name is found as "n", while the
    // integer port on the next line does not match and yields the fallback.
    EXPECT_EQ(doc["name"].ValueOr("fallback"), "n");
    EXPECT_EQ(doc["port"].ValueOr("fallback"), "fallback");
    EXPECT_EQ(doc["missing"].ValueOr(2.5), 2.5);
}

TEST(CheckedRead, ThrowsNamingPathPositionExpectedAndFound) {
    ParseResult doc = Parse(
        "[server]\nhost = 'h'\nports = [1, 70000]\n\n\n   port = \"8080\"\n"
        "[[servers]]\nname = 'a'\na.b.c = 1\n");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc["server"]["host"].Get<std::string>(), "h");
    EXPECT_EQ(doc["server"]["ports"][1].Get<int32_t>(), 70000);

    struct Case {
        // The read is held as a function so that it runs inside the try block of the loop, not
        // while the table of cases is being built.
        std::function<void()> read;
        // The whole message, built from the parts that follow: path, position if there is one,
        // what was expected and what was found. An empty message marks a read that must succeed,
        // such as 1 read as int8_t.
        std::string message, path, expected, found;
        // Stays at its default when the message names no position for the path: for a value that
        // was not found, and for the root table.
        ast::Position where;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {[&] { doc["server"]["port"].Get<int>(); },
         "server.port (line 6, column 11): expected integer, found string",
         "server.port", "integer", "string", {6, 11}},
        {[&] { doc.At("servers[0].name").Get<bool>(); },
         "servers[0].name (line 8, column 8): expected bool, found string",
         "servers[0].name", "bool", "string", {8, 8}},
        {[&] { doc["server"]["ports"][1].Get<uint16_t>(); },
         "server.ports[1] (line 3, column 13): expected integer from 0 to 65535, found integer 70000",
         "server.ports[1]", "integer from 0 to 65535", "integer 70000", {3, 13}},
        {[&] { doc["server"]["ports"][0].Get<int8_t>(); }, "", "", "", "", {}},
        {[&] { doc["server"]["ports"].Get<double>(); },
         "server.ports (line 3, column 9): expected float, found array",
         "server.ports", "float", "array", {3, 9}},
        {[&] { doc["server"].Get<OffsetDateTime>(); },
         "server (line 1, column 1): expected datetime, found table",
         "server", "datetime", "table", {1, 1}},
        {[&] { doc["servers"].Get<LocalTime>(); },
         "servers (line 7, column 1): expected time, found array-of-tables",
         "servers", "time", "array-of-tables", {7, 1}},
        {[&] { doc["server"]["timeout"].Get<int64_t>(); },
         "server.timeout: expected integer, found nothing",
         "server.timeout", "integer", "nothing", {}},
        {[&] { doc["server"]["ports"][5].Get<LocalDate>(); },
         "server.ports[5]: expected date, found nothing",
         "server.ports[5]", "date", "nothing", {}},
        // A lookup that runs into a value holding no keys or items names it.
        {[&] { doc["server"]["host"]["name"].Get<std::string>(); },
         "server.host.name: expected string, found nothing: server.host is string (line 2, column 8)",
         "server.host.name", "string", "nothing: server.host is string (line 2, column 8)", {}},
        {[&] { doc.At("server.ports.first[0]").Get<int>(); },
         "server.ports.first[0]: expected integer, found nothing: server.ports is array (line 3, column 9)",
         "server.ports.first[0]", "integer", "nothing: server.ports is array (line 3, column 9)", {}},
        {[&] { doc["server"][0].Get<int>(); },
         "server[0]: expected integer, found nothing: server is table (line 1, column 1)",
         "server[0]", "integer", "nothing: server is table (line 1, column 1)", {}},
        // A table implied by a dotted key is a table to its readers.
        {[&] { doc.At("servers[0].a.b").Get<int>(); },
         "servers[0].a.b (line 9, column 1): expected integer, found table",
         "servers[0].a.b", "integer", "table", {9, 1}},
        {[&] { doc.At("server..port").Get<std::string>(); },
         "server..port: expected string, found nothing",
         "server..port", "string", "nothing", {}},
        {[&] { doc.Root().Get<std::string>(); },
         "(root): expected string, found table", "", "string", "table", {}},
        {[&] { View().Get<LocalDateTime>(); },
         "(root): expected datetime-local, found nothing", "", "datetime-local", "nothing", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.message.empty()) {
            EXPECT_NO_THROW(c.read());
            continue;
        }
        try {
            c.read();
            // Reached when the read returned without throwing. It records a failure and lets the
            // loop go on to the next case.
            ADD_FAILURE() << "no AccessError";
        } catch (const AccessError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.Path, c.path);
            EXPECT_EQ(e.Expected, c.expected);
            EXPECT_EQ(e.Found, c.found);
            EXPECT_EQ(e.Where, c.where);
        }
    }
}

// A long path costs its length: each step appends to the path instead of copying it (a
// million parts took minutes when every step copied).
TEST(Lookup, LongPathsAreWalkedInOneGo) {
    // The document ends the chain at the third part, where a.a.a is an integer, so nearly all of
    // the long path is walked after the lookup has already failed.
    const ParseResult doc = Parse("a.a.a = 1\n");
    ASSERT_TRUE(doc);
    constexpr size_t parts = 1'000'000;
    std::string path = "a.a.a";
    // A million one-letter parts with dots between them take 1,999,999 bytes, so the appends below
    // do not reallocate.
    path.reserve(parts * 2);
    // Starts at 3 because the path already holds three parts, which makes the total exactly the
    // number in parts.
    for (size_t i = 3; i < parts; ++i) path += ".a";
    const View v = doc.At(path);
    EXPECT_FALSE(v);
    EXPECT_EQ(v.Path(), path);
    // The view that found nothing still knows which value stopped it: the integer at a.a.a, which
    // has no keys to go on with.
    EXPECT_EQ(v.Blocker().Path(), "a.a.a");
    EXPECT_EQ(doc.At("a . a.a").Get<int>(), 1);
}

// A path as a view shows it reads back to the same value, whatever bytes its keys hold.
TEST(Lookup, PathsOfOddKeysReadBack) {
    const ParseResult doc = Parse(
        "\"ctl\\u0001x\" = 1\n\"del\\u007F\" = 2\n'q\"uote' = 3\n\"back\\\\slash\" = 4\n"
        "\"tab\\tnl\\n\" = 5\n\"é.ü\" = 6\n\"\" = 7\n\"esc\\u001b[0m\" = 8\n");
    // The text behind << is evaluated when the assertion fails, so Error(), which is null after a
    // good parse, is not dereferenced here.
    ASSERT_TRUE(doc) << doc.Error()->Text;
    ASSERT_EQ(doc.Root().Size(), 8U);
    std::vector<std::string> paths;
    for (const auto& [key, value] : doc.Root()) {
        SCOPED_TRACE(value.Path());
        paths.push_back(value.Path());
        EXPECT_EQ(doc.At(value.Path()).Raw(), value.Raw());
        // The document has no key t, so this path finds nothing. Its text must still come back
        // unchanged, which shows that keys are quoted the same way whether or not they were found.
        EXPECT_EQ(doc.At("t." + value.Path()).Path(), "t." + value.Path());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"\"ctl\\u0001x\"", "\"del\\u007F\"", "\"q\\\"uote\"",
                                               "\"back\\\\slash\"", "\"tab\\tnl\\n\"", "\"é.ü\"",
                                               "\"\"", "\"esc\\u001B[0m\""}));
}

// --- Iteration ---

TEST(Iteration, TablesInDocumentOrderArraysByIndex) {
    // The keys are out of alphabetical order on purpose, so a sorted walk would fail. The dotted
    // mid.x adds one entry to t, the table mid, which makes three.
    const ParseResult doc = Parse("[t]\nzeta = 1\nalpha = [10, 20]\nmid.x = 2\n");
    ASSERT_TRUE(doc);
    std::vector<std::string> seen;
    for (const auto& [key, value] : doc["t"]) seen.push_back(std::string(key) + "@" + value.Path());
    EXPECT_EQ(seen, (std::vector<std::string>{"zeta@t.zeta", "alpha@t.alpha", "mid@t.mid"}));
    EXPECT_EQ(doc["t"].Size(), 3U);

    std::vector<int> items;
    std::vector<std::string> paths;
    for (const auto& entry : doc["t"]["alpha"]) {
        // Items of an array have no key; their place shows in the path instead, as in t.alpha[0].
        EXPECT_TRUE(entry.Key.empty());
        items.push_back(entry.Value.Get<int>());
        paths.push_back(entry.Value.Path());
    }
    EXPECT_EQ(items, (std::vector<int>{10, 20}));
    EXPECT_EQ(paths, (std::vector<std::string>{"t.alpha[0]", "t.alpha[1]"}));

    // The iterator serves the standard algorithms and ranges.
    static_assert(std::forward_iterator<ViewIterator>);
    static_assert(std::ranges::forward_range<View>);
    // Kept in a variable so that the iterators taken below and the ends they are compared with
    // come from one view that outlives them.
    const View t = doc["t"];
    const auto alpha = std::ranges::find_if(t, [](const ViewEntry& e) { return e.Key == "alpha"; });
    ASSERT_NE(alpha, t.end());
    EXPECT_EQ((*alpha).Value.Size(), 2U);
    EXPECT_EQ(std::find_if(t.begin(), t.end(), [](const ViewEntry& e) { return e.Key == "mid"; }),
              std::next(t.begin(), 2));
    const View numbers = t["alpha"];
    // Of 10 and 20 one is above 15. ValueOr(0) lets the predicate run on any entry without
    // throwing, since a value that is no integer would count as 0.
    EXPECT_EQ(
        std::ranges::count_if(numbers, [](const ViewEntry& e) { return e.Value.ValueOr(0) > 15; }),
        1);
    // The postfix step hands back the old position and moves on. Both iterators stay usable
    // afterwards, which a forward iterator has to allow.
    auto it = t.begin();
    const auto old = it++;
    EXPECT_EQ((*old).Key, "zeta");
    EXPECT_EQ((*it).Key, "alpha");
    EXPECT_EQ(std::ranges::distance(t), 3);

    // Anything else holds nothing to walk.
    for (const View& v : {doc["t"]["zeta"], doc["missing"], View()}) {
        // Covers an integer, a missing key and a view of nothing: a range-for over any of them
        // runs zero times.
        EXPECT_EQ(v.Size(), 0U);
        EXPECT_EQ(v.begin(), v.end());
    }
}

// --- Entry points ---

TEST(Parse, ErrorExposesMessagePositionAndTheDecodersText) {
    struct Case {
        std::string input, message;
        // Counted from one, with 0 for both when the error is at the very start, as for the input
        // "=". Positions inside the parser count from zero and get one added on the way out.
        uint32_t line, column;
        std::string text;
    };
    const Case cases[] = {
        {"a = 1\nb = ?", "unexpected input (expected a value)",                                  2, 5,
         "unexpected input (expected a value) at line 2, column 5"                              },
        {"=",            "unexpected input (expected key/value pair, table or array of tables)", 0, 0,
         "unexpected input (expected key/value pair, table or array of tables) at start of file"},
        {"a = [1,",      "unexpected end of file (expected a value)",                            1, 8,
         "unexpected end of file (expected a value) at line 1, column 8"                        },
        {"[a]\n[a]\n",   "invalid table: table value already exists at key [a]",                 3, 1,
         "invalid table: table value already exists at key [a] at line 3, column 1"             },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ParseResult r = Parse(c.input);
        ASSERT_FALSE(r);
        EXPECT_FALSE(r.Ok());
        ASSERT_NE(r.Error(), nullptr);
        EXPECT_EQ(r.Error()->Kind, ParseError::Kinds::InvalidDocument);
        EXPECT_EQ(r.Error()->Message, c.message);
        EXPECT_EQ(r.Error()->Line, c.line);
        EXPECT_EQ(r.Error()->Column, c.column);
        EXPECT_EQ(r.Error()->Text, c.text);
        // The same text the decoder's parse gives.
        EXPECT_EQ(r.Error()->Text, toml::read::Run(c.input).Err->Message());
        // A failed parse holds no document.
        EXPECT_EQ(r.Table(), nullptr);
        EXPECT_FALSE(r.Root());
        EXPECT_FALSE(r["a"]);
    }
    // An empty text is a valid document. It gives a root table of size 0, which differs from a
    // failed parse, where Table() is null.
    const ParseResult ok = Parse("");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.Error(), nullptr);
    ASSERT_NE(ok.Table(), nullptr);
    EXPECT_EQ(ok.Table()->Size(), 0U);
    EXPECT_EQ(ok.Root().Type(), ast::ValueType::Table);
}

// A stream that hands out its text and then fails, the way a broken device does.
class FailingBuf : public std::streambuf {
public:
    // The text needs at least one byte, because the first refill returns its first character.
    explicit FailingBuf(std::string t) : text(std::move(t)) {}

protected:
    // The first call offers the whole text as one block; the next, made once that block is used
    // up, throws. No end of file is reported, so a reader cannot take the cut for a normal end.
    int_type underflow() override {
        if (done) throw std::ios_base::failure("device gone");
        done = true;
        setg(text.data(), text.data(), text.data() + text.size());
        // Goes through to_int_type so that a byte above 0x7F is not widened to a negative number,
        // which could look like the end-of-file value.
        return traits_type::to_int_type(text[0]);
    }

private:
    // The get area points straight into this string, so it must not change while a stream is
    // reading from the buffer.
    std::string text;
    bool done = false;
};

// A redefinition names its key by parts and points at what it redefines; other errors carry
// neither.
TEST(Parse, RedefinitionsNameTheKeyAndTheFirstDefinition) {
    using Path = std::optional<std::vector<std::string>>;
    using At = std::optional<ast::Position>;
    // Besides plain redefinitions, the cases hold errors of other kinds, which must leave both
    // fields empty. With a stray x after the value, a repeated key still reports its redefinition,
    // while a new key reports neither field.
    struct Case {
        std::string input;
        Path keyPath;
        // The place of the earlier value, not of the repeat. In "a = {b = {c = 1}}" the 1 is at
        // column 15, and that is what a later a.b.c.d runs into. For a table made by a header it
        // is the header, as {1, 1} for [a].
        At first;
    };
    // clang-format off
    const Case cases[] = {
        {"[a]\nx = 1\n[a]\n",               Path{{"a"}},              At{{1, 1}} },
        {"name = 1\nname = 2\n",             Path{{"name"}},           At{{1, 8}} },
        // Below a header, the header's key comes first.
        {"[t.u]\nk = 1\n[t]\nu.k = 2\n",     Path{{"t", "u", "k"}},    At{{2, 5}} },
        // Parts as they are, not as a message quotes them.
        {"[a.\"b.c\"]\n[a.'b.c']\n",          Path{{"a", "b.c"}},       At{{1, 1}} },
        {"[\"x->y\"]\nk = 1\nk = 2\n",        Path{{"x->y", "k"}},      At{{2, 5}} },
        // A path through a value, and over a table that dotted keys implied.
        {"a = 1\na.b = 2\n",                 Path{{"a"}},              At{{1, 5}} },
        {"a.b.c = 1\na.b = 2\n",             Path{{"a", "b"}},         At{{1, 1}} },
        {"[[r]]\n[r]\n",                     Path{{"r"}},              At{{1, 1}} },
        {"x = 0\n[r]\n[[r]]\n",              Path{{"r"}},              At{{2, 1}} },
        {"[[r]]\nn = 1\n[[r]]\nn = 2\nn = 3\n", Path{{"r", "n"}},     At{{4, 5}} },
        // Inside an inline table the path starts at that table.
        {"b = 1\nc = {b = 1, b = 2}\n",       Path{{"b"}},              At{{2, 10}}},
        {"t = [{k = 1}, {k = {j = 1}, k.j = 2}]\n", Path{{"k", "j"}},   At{{1, 25}}},
        {"a = {b = {c = 1}}\na.b.c.d = 2\n",   Path{{"a", "b", "c"}},    At{{1, 15}}},
        // An item of another type conflicts with the first item, not with a key.
        {"a = [\n  1,\n  \"x\"]\n",            std::nullopt,             At{{2, 3}} },
        {"a = 1\nb = ?\n",                   std::nullopt,             std::nullopt},
        {"a = 1\na = 2 x\n",                 Path{{"a"}},              At{{1, 5}} },
        {"a = 1\nb = 2 x\n",                 std::nullopt,             std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ParseResult r = Parse(c.input);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.Error()->KeyPath, c.keyPath);
        EXPECT_EQ(r.Error()->FirstDefined, c.first);
    }
    // A stream that fails right after the redefinition: the cause is the stream.
    const std::string text = "a = 1\na = 2";
    EXPECT_TRUE(Parse(text).Error()->KeyPath);
    FailingBuf buf(text);
    std::istream in(&buf);
    // Run looks at the stream once the parse is over, finds that it failed, drops the placement
    // and puts the stream's error in place of the parser's. FromOutcome then has no first
    // definition to copy.
    const Outcome o = read::Run(in);
    ASSERT_TRUE(o.Err);
    EXPECT_TRUE(o.Err->Message().starts_with("cannot read the input stream")) << o.Err->Message();
    EXPECT_FALSE(o.Placement);
    EXPECT_FALSE(ParseResult::FromOutcome(o).Error()->FirstDefined);
}

TEST(Parse, Streams) {
    std::istringstream good("a = 1\n");
    ParseResult r = Parse(good);
    ASSERT_TRUE(r);
    EXPECT_EQ(r["a"].Get<int>(), 1);

    std::istringstream failed("a = 1\n");
    // Set before any read, so the text behind the stream is not looked at, although it would have
    // parsed.
    failed.setstate(std::ios::failbit);
    r = Parse(failed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.Error()->Kind, ParseError::Kinds::ReadFailure);
    EXPECT_EQ(r.Error()->Message, "cannot read the input stream: it is in a failed state");
    EXPECT_EQ(r.Error()->Text, r.Error()->Message);
    EXPECT_EQ(r.Error()->Line, 0U);

    std::istringstream bad("a = 1\n");
    // fail() is true for badbit too, so both states are refused by the same check, and bad() then
    // picks this message.
    bad.setstate(std::ios::badbit);
    r = Parse(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.Error()->Message,
              "cannot read the input stream: it has lost its integrity (badbit set)");

    // Half a document and then a failure is a read failure, not a shorter document.
    FailingBuf buf("a = 1\n");
    // The stream catches the exception from the buffer and sets badbit, which the reading loop
    // checks after each block. The exception's own text is lost and errno was not set, so the
    // reason falls back to "read error".
    std::istream midway(&buf);
    r = Parse(midway);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.Error()->Kind, ParseError::Kinds::ReadFailure);
    EXPECT_EQ(r.Error()->Message, "cannot read the input stream: read error");

    // A file stream that could not be opened is refused, not read as an empty document.
    std::ifstream absent("/nonexistent-dir/none.toml");
    r = Parse(absent);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.Error()->Kind, ParseError::Kinds::ReadFailure);

    // An exception mask changes nothing: the end of a good stream and a failure alike come
    // back as results, and the mask is there again afterwards.
    for (const std::ios::iostate mask :
         {std::ios::failbit | std::ios::badbit, std::ios::eofbit, std::ios::badbit}) {
        std::istringstream masked("a = 2\n");
        masked.exceptions(mask);
        // The reader asks for 65536 bytes and gets six, which sets both eofbit and failbit. With
        // two of these masks the stream itself would throw at that point if the mask were not off
        // during the read.
        ASSERT_NO_THROW(r = Parse(masked));
        ASSERT_TRUE(r) << r.Error()->Text;
        EXPECT_EQ(r["a"].Get<int>(), 2);
        // Putting a mask back on a stream that has ended throws if the mask covers its state. That
        // exception is swallowed, and the mask is in place all the same.
        EXPECT_EQ(masked.exceptions(), mask);

        FailingBuf broken("a = 1\n");
        std::istream maskedBroken(&broken);
        maskedBroken.exceptions(mask);
        ASSERT_NO_THROW(r = Parse(maskedBroken));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.Error()->Kind, ParseError::Kinds::ReadFailure);
    }
}

// Run, the decoder's entry point, streams its input: a stream that fails part way gives an
// error that says how many good bytes came, whatever the grammar made of the cut.
TEST(Parse, RunOnFailingStreams) {
    struct Case {
        std::string good, text;
    };
    // One '#' and 99,999 letters make exactly 100,000 bytes, the count the message must show. As a
    // comment it is valid TOML, so the error can come from the stream alone.
    const std::string longLine = "#" + std::string(99'999, 'x');  // read in several blocks
    // The count is in bytes: é takes two and € three, so the second text has eight characters but
    // 11 bytes. In the first, 6 + 6 + 1 gives 13. A count of one has to read "1 byte".
    const Case cases[] = {
        {"a = 1\nb = 2\nc", "cannot read the input stream: read error after 13 bytes"    },
        {"s = \"é€\"",   "cannot read the input stream: read error after 11 bytes"    },
        {"a = 1\n",         "cannot read the input stream: read error after 6 bytes"     },
        {"x",               "cannot read the input stream: read error after 1 byte"      },
        {longLine,          "cannot read the input stream: read error after 100000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.good);
        FailingBuf buf(c.good);
        std::istream in(&buf);
        Outcome o = read::Run(in);
        ASSERT_TRUE(o.Err);
        EXPECT_EQ(o.Err->Message(), c.text);
        // Assigning a fresh buffer resets both the flag and the get area, so the second round
        // delivers the text again before it fails.
        buf = FailingBuf(c.good);
        std::istream masked(&buf);
        // With this mask, marking the stream bad would throw in the middle of the parse. Run turns
        // the mask off first, so the error comes back in the outcome with the same byte count.
        masked.exceptions(std::ios::badbit);
        ASSERT_NO_THROW(o = read::Run(masked));
        ASSERT_TRUE(o.Err);
        EXPECT_EQ(o.Err->Message(), c.text);
    }

    std::ifstream absent("/nonexistent-dir/none.toml");
    const Outcome o = read::Run(absent);
    ASSERT_TRUE(o.Err);
    // Run adds "at start of file" to this message, while Parse gives the same refusal without a
    // place.
    EXPECT_EQ(o.Err->Message(),
              "cannot read the input stream: it is in a failed state at start of file");
    std::istringstream good("a = [1,\n2]\n");
    // Reaching the end sets eofbit on this stream, which the mask would turn into an exception. A
    // good document must come back without an error all the same.
    good.exceptions(std::ios::failbit | std::ios::eofbit);
    const Outcome fine = read::Run(good);
    EXPECT_FALSE(fine.Err);
    // Fatal, because the next line goes through the pointer.
    ASSERT_NE(fine.Root, nullptr);
    EXPECT_EQ(fine.Root->Get("a")->ArrayData()->Size(), 2U);
}

// A result made by no parse holds no document and says so.
TEST(Parse, DefaultResultIsNotADocument) {
    // The error is the member's initial value, so a result that nobody filled in tests as failed,
    // and code that checks it before use needs no extra case.
    const ParseResult r;
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.Ok());
    ASSERT_NE(r.Error(), nullptr);
    EXPECT_EQ(r.Error()->Kind, ParseError::Kinds::NotParsed);
    EXPECT_EQ(r.Table(), nullptr);
    EXPECT_FALSE(r["a"]);
}

TEST(Parse, Files) {
    // The random number keeps runs that share a temp directory from meeting in the same folder.
    const std::filesystem::path dir =
        testing::TempDir() + "parse_api_test_" + std::to_string(std::random_device{}());
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "config.toml";
    std::ofstream(file) << "[server]\nport = 8080\n";

    ParseResult r = ParseFile(file);
    ASSERT_TRUE(r) << r.Error()->Text;
    EXPECT_EQ(r.At("server.port").Get<int>(), 8080);
    EXPECT_EQ(r["server"]["port"].Where(), (ast::Position{2, 8}));
    // The limit is on the bytes read: a file of exactly that many is read.
    EXPECT_TRUE(ParseFile(file, std::filesystem::file_size(file)));

    // Past the limit whatever its size says: far past it, sparse, or a file of the system that
    // calls itself empty and is not.
    const std::filesystem::path huge = dir / "huge.toml";
    std::ofstream(huge).close();
    // Sets the size to one byte past the default limit, 268,435,457, without writing that much
    // data.
    std::filesystem::resize_file(huge, MaxFileSize + 1);
    const std::filesystem::path proc = "/proc/self/status";
    // The length is given because a string made from the literal alone would stop at the NUL:
    // three letters, the NUL and eight more characters make 12.
    const std::filesystem::path nul = std::string("con\0fig.toml", 12);
#ifdef _WIN32
    const std::filesystem::path device = "NUL";
#else
    // Yields zero bytes without end, so it has to be refused for what it is, not read until the
    // limit.
    const std::filesystem::path device = "/dev/zero";
#endif

    struct Case {
        std::filesystem::path path;
        std::size_t maxBytes;
        std::string message;
    };
    const auto limit = [](std::size_t n) {
        return ": the file is larger than the limit of " + std::to_string(n) + " bytes";
    };
    // Asked of the file system, not written as a number, because the line breaks may take more
    // than one byte each on some systems.
    const std::size_t size = std::filesystem::file_size(file);
    const std::string absent = (dir / "absent.toml").string();
    // The message names the operation that was refused, open or read, then the path and the
    // reason. The NUL in a path is shown as \0, so the text stays readable and is not cut short
    // there.
    std::vector<Case> cases = {
        {dir / "absent.toml", MaxFileSize, "cannot open " + absent + ": No such file or directory"},
        {dir,                 MaxFileSize, "cannot read " + dir.string() + ": Is a directory"     },
        {device,              MaxFileSize,
         "cannot read " + device.string() + ": not a regular file but a device"                   },
        {dir / nul,           MaxFileSize,
         "cannot open " + (dir / "con").string() + "\\0fig.toml: the path holds a NUL byte"       },
        {file,                size - 1,    "cannot read " + file.string() + limit(size - 1)       },
        {huge,                MaxFileSize, "cannot read " + huge.string() + limit(MaxFileSize)    },
    };
    // Added where the system has this file and reports its size as 0. Its contents run past 16
    // bytes, so the limit has to act on the bytes that are read, not on the reported size.
    if (std::filesystem::exists(proc) && std::filesystem::file_size(proc) == 0) {
        cases.push_back({proc, 16, "cannot read " + proc.string() + limit(16)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        r = ParseFile(c.path, c.maxBytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.Error()->Kind, ParseError::Kinds::ReadFailure);
        EXPECT_EQ(r.Error()->Message, c.message);
        EXPECT_EQ(r.Error()->Text, c.message);
        // The path is kept as it was given, even when it holds a NUL or names nothing that exists.
        EXPECT_EQ(r.Error()->File, c.path);
    }

    // Invalid text reads as from Parse, and only the File tells where it came from.
    std::ofstream(file) << "port = \n";
    r = ParseFile(file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.Error()->Kind, ParseError::Kinds::InvalidDocument);
    // The seven characters of "port = " are fine, and the line break in the eighth column is where
    // a value was expected.
    EXPECT_EQ(r.Error()->Text, "unexpected input (expected a value) at line 1, column 8");
    EXPECT_EQ(r.Error()->File, file);
    EXPECT_EQ(Parse("port = \n").Error()->File, std::filesystem::path());
    std::filesystem::remove_all(dir);
}

#ifndef _WIN32
// A FIFO without a writer would block an open for reading: it is refused without waiting.
TEST(Parse, FileThatIsAPipe) {
    const std::filesystem::path fifo =
        testing::TempDir() + "parse_api_test_fifo_" + std::to_string(std::random_device{}());
    // The mode 0600 lets the owner read and write, so the refusal comes from the kind of file and
    // not from missing permission.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const ParseResult r = ParseFile(fifo);
    // Removed before the checks, because a failing ASSERT leaves the test at once and the pipe
    // would stay behind.
    std::filesystem::remove(fifo);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.Error()->Message,
              "cannot read " + fifo.string() + ": not a regular file but a pipe");
}
#endif

}  // namespace
}  // namespace toml::read
