// End-to-end tests of the tessel command: the built program run on files and on standard
// input, with both outputs and the exit status checked, case by case.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

using runprogram::Outcome;

// The files the cases name, made once in a directory of their own.
const std::map<std::string, std::string>& fixtures() {
    // clang-format off
    static const std::map<std::string, std::string> files{
        {"service.toml", "title = \"Inventory \\\"main\\\"\"\n"
                         "[server]\n"
                         "host = \"0.0.0.0\"\n"
                         "port = 8080\n"
                         "ratio = 0.75\n"
                         "tls = true\n"
                         "started = 2024-03-01T09:30:00+01:00\n"
                         "ports = [8080, 8443]\n"
                         "[site.\"host name\"]\n"
                         "v = 'x'\n"
                         "[[replicas]]\n"
                         "name = \"eu-west\"\n"
                         "[[replicas]]\n"
                         "name = \"us-east\"\n"
                         "[[replicas.zones]]\n"
                         "id = 1\n"},
        {"broken.toml", "[server]\nport = 80 x\n"},
        {"twice.toml", "name = \"a\"\nport = 1\nname = \"b\"\n"},
        {"header.toml", "[a]\nx = 1\n[b]\n[a]\n"},
        {"deep.toml", "[t.u]\nk = 1\n[t]\nu.k = 2\n"},
        {"inline.toml", "b = 1\nc = {b = 1, b = 2}\n"},
        {"tables.toml", "[[r]]\nn = 1\n[[r]]\nn = 2\nn = 3\n"},
        {"wide.toml", "k\t= \"\xC3\xA9\xE2\x82\xAC\" x\n"},
        {"control.toml", "k = \"a\x01\"\n"},
        {"notutf8.toml", "k = \"\xFF\"\n"},
        {"long.toml", "k = [" + std::string(300, ' ') + "1 2]\n"},
        {"empty.toml", ""},
        {"start.toml", "\f"},
        {"config.json", R"({"name": "x", "n": [1, 2], "t": {"on": true}})"},
        {"untidy.toml", "  # top  \n\n\n  [ server ]\n  \"port\"=80   # http\n"},
    };
    // clang-format on
    return files;
}

// Each file is written in binary mode so its bytes reach the disk exactly as the table spells
// them, among them the tab, the form feed, the byte 0xFF and the missing text of empty.toml. The
// stream is a temporary, so it is flushed and closed at the end of its statement, before a command
// can read the file.
struct Fixture {
    runprogram::TempDir dir;
    Fixture() {
        for (const auto& [name, text] : fixtures()) {
            std::ofstream(dir.path / name, std::ios::binary) << text;
        }
        // A directory under a name that can be passed as a file: opening it works but reading it
        // fails, which gives the check case its "cannot read folder: Is a directory" line.
        fs::create_directory(dir.path / "folder");
    }
};

// The directory is made on the first call and shared by every later caller in this process. Tests
// therefore treat it as read-only: a case that changed a file here would alter what later cases
// see. Tests that let the command write use runInPlace or a TempDir of their own.
const fs::path& fixtureDir() {
    static const Fixture f;
    return f.dir.path;
}

// Runs the command with args in the fixture directory, with input on standard input.
Outcome tessel(const std::vector<std::string>& args, const std::string& input = "",
               const fs::path& stdoutPath = {}) {
    // The shell takes the directory as $0 and the program with its arguments as "$@", so the
    // working directory changes in the child and not in the test process. Running there keeps file
    // names in messages short, as in "broken.toml:2:10", with no temporary path to match. Because
    // of exec the status that comes back is the command's own, and if cd fails nothing is run.
    // TESSEL_COMMAND has to resolve from the new directory too.
    std::vector<std::string> argv{"sh", "-c", "cd \"$0\" && exec \"$@\"", fixtureDir().string(),
                                  TESSEL_COMMAND};
    // Arguments are passed as separate words and the shell does not parse them again, so a path
    // such as site."host name".v arrives with its quotes and its space intact.
    argv.insert(argv.end(), args.begin(), args.end());
    return runprogram::runOnText(argv, input, stdoutPath);
}

// One run and all that is expected of it. The tables fill the fields by position, so their order
// matters, and out and err sit side by side with the same type: swapping them compiles. In the
// tables, status is 0 for success, 1 when the input or the operation fails, and 2 when the command
// line itself is wrong.
struct Case {
    const char* name;
    // What follows the program name; tessel() puts the program in front.
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

// Both outputs are compared whole, so an extra or a lost newline fails a case. The checks are
// EXPECT and not ASSERT, which lets the remaining cases run after one fails, and the trace carries
// the case's name because every failure is reported from the same lines here.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = tessel(c.args, c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// Positions are where parsing stopped, not where the item began: name = "b" has 10 characters, so
// its repeat is reported at column 11, and a repeated header at column 1 of the next line. The
// note points at the start of the first value or header. In long.toml the 1 is character 306 (5 +
// 300 + 1) and the error is at 307. The window begins at 247, so 59 spaces precede the 1 and 60
// precede the caret, after three more that stand under the dots.
TEST(TesselCheck, ErrorsShowTheLineAndTheFirstDefinition) {
    // The window starts 60 characters before the column, after "...".
    const std::string longLine =
        "long.toml:1:307: unexpected input (expected an array separator)\n"
        " 1 | ..." +
        std::string(59, ' ') + "1 2]\n" + "   |    " + std::string(60, ' ') + "^\n";
    // clang-format off
    runCases({
        {"valid files print nothing", {"check", "service.toml", "empty.toml"}, "", "", "", 0},
        {"standard input, named or not", {"check", "-"}, "a = 1\n", "", "", 0},
        {"no file is standard input", {"check"}, "a = \n", "",
         "<stdin>:1:5: unexpected input (expected a value)\n"
         " 1 | a = \n"
         "   |     ^\n",
         1},
        {"every file is checked; one broken one fails the run",
         {"check", "broken.toml", "service.toml", "missing.toml", "folder", "twice.toml"}, "", "",
         "broken.toml:2:10: unexpected input (expected end of line)\n"
         " 2 | port = 80 x\n"
         "   |          ^\n"
         "tessel: cannot open missing.toml: No such file or directory\n"
         "tessel: cannot read folder: Is a directory\n"
         "twice.toml:3:11: invalid key/value pair: string value already exists at key [name]\n"
         " 3 | name = \"b\"\n"
         "   |           ^\n"
         "twice.toml:1:8: note: first defined here\n"
         " 1 | name = \"a\"\n"
         "   |        ^\n",
         1},
        {"a table defined twice", {"check", "header.toml"}, "", "",
         "header.toml:5:1: invalid table: table value already exists at key [a]\n"
         " 5 | \n"
         "   | ^\n"
         "header.toml:1:1: note: first defined here\n"
         " 1 | [a]\n"
         "   | ^\n",
         1},
        {"a key through dotted keys, below a header", {"check", "deep.toml"}, "", "",
         "deep.toml:4:8: invalid key/value pair: integer value already exists at key [t->u->k]\n"
         " 4 | u.k = 2\n"
         "   |        ^\n"
         "deep.toml:2:5: note: first defined here\n"
         " 2 | k = 1\n"
         "   |     ^\n",
         1},
        {"a key twice in the last table of an array of tables", {"check", "tables.toml"}, "", "",
         "tables.toml:5:6: invalid key/value pair: integer value already exists at key [r->n]\n"
         " 5 | n = 3\n"
         "   |      ^\n"
         "tables.toml:4:5: note: first defined here\n"
         " 4 | n = 2\n"
         "   |     ^\n",
         1},
        // The key is named from the inline table: the "b" at the top is not the first one.
        {"a key twice in an inline table", {"check", "inline.toml"}, "", "",
         "inline.toml:2:18: invalid key/value pair: integer value already exists at key [b]\n"
         " 2 | c = {b = 1, b = 2}\n"
         "   |                  ^\n"
         "inline.toml:2:10: note: first defined here\n"
         " 2 | c = {b = 1, b = 2}\n"
         "   |          ^\n",
         1},
        {"a dotted key twice in an inline table", {"check"}, "t = {b.c = 1, b.c = 2}\n", "",
         "<stdin>:1:22: invalid key/value pair: integer value already exists at key [b->c]\n"
         " 1 | t = {b.c = 1, b.c = 2}\n"
         "   |                      ^\n"
         "<stdin>:1:12: note: first defined here\n"
         " 1 | t = {b.c = 1, b.c = 2}\n"
         "   |            ^\n",
         1},
        {"a dotted key into an inline table", {"check"}, "a = {b = {c = 1}}\na.b.c.d = 2\n", "",
         "<stdin>:2:12: invalid key/value pair: integer value already exists at key [a->b->c]\n"
         " 2 | a.b.c.d = 2\n"
         "   |            ^\n"
         "<stdin>:1:15: note: first defined here\n"
         " 1 | a = {b = {c = 1}}\n"
         "   |               ^\n",
         1},
        // Not the first inline table of the array, which holds the same key.
        {"a key twice in an inline table in an array", {"check"},
         "[[r]]\nt = [{k = 1}, {k = 1, k = 2}]\n", "",
         "<stdin>:2:28: invalid key/value pair: integer value already exists at key [k]\n"
         " 2 | t = [{k = 1}, {k = 1, k = 2}]\n"
         "   |                            ^\n"
         "<stdin>:2:20: note: first defined here\n"
         " 2 | t = [{k = 1}, {k = 1, k = 2}]\n"
         "   |                    ^\n",
         1},
        {"a table over an array of tables", {"check"}, "[[r]]\nx = 1\n[r]\n", "",
         "<stdin>:4:1: invalid table: array-of-tables value already exists at key [r]\n"
         " 4 | \n"
         "   | ^\n"
         "<stdin>:1:1: note: first defined here\n"
         " 1 | [[r]]\n"
         "   | ^\n",
         1},
        {"an array of tables over a table", {"check"}, "x = 0\n[r]\n[[r]]\n", "",
         "<stdin>:4:1: invalid table array: table value already exists at key [r]\n"
         " 4 | \n"
         "   | ^\n"
         "<stdin>:2:1: note: first defined here\n"
         " 2 | [r]\n"
         "   | ^\n",
         1},
        {"a header through a value", {"check"}, "a = 1\n[a.b]\n", "",
         "<stdin>:3:1: invalid table: integer value already exists at key [a]\n"
         " 3 | \n"
         "   | ^\n"
         "<stdin>:1:5: note: first defined here\n"
         " 1 | a = 1\n"
         "   |     ^\n",
         1},
        // The first item defined nothing: no note.
        {"an array item of another type", {"check"}, "a = [1, \"x\"]\n", "",
         "<stdin>:1:12: type mismatch in array of integers: found an item of type string\n"
         " 1 | a = [1, \"x\"]\n"
         "   |            ^\n",
         1},
        {"columns count characters; a tab stays a tab", {"check", "wide.toml"}, "", "",
         "wide.toml:1:9: unexpected input (expected end of line)\n"
         " 1 | k\t= \"\xC3\xA9\xE2\x82\xAC\" x\n"
         "   |  \t      ^\n",
         1},
        {"a control character shows as a replacement", {"check", "control.toml"}, "", "",
         "control.toml:1:7: invalid character in string value: '\\x01' (must be escaped)\n"
         " 1 | k = \"a\xEF\xBF\xBD\"\n"
         "   |       ^\n",
         1},
        {"a byte that is not UTF-8 shows as a replacement", {"check", "notutf8.toml"}, "", "",
         "notutf8.toml:1:6: invalid UTF8 rune\n"
         " 1 | k = \"\xEF\xBF\xBD\"\n"
         "   |      ^\n",
         1},
        {"an error at the start of the file is at 1:1", {"check", "start.toml"}, "", "",
         "start.toml:1:1: unexpected input (expected key/value pair, table or array of tables)\n"
         " 1 | \xEF\xBF\xBD\n"
         "   | ^\n",
         1},
        {"a long line shows around the column", {"check", "long.toml"}, "", "",
         longLine,
         1},
    });
    // clang-format on
}

// Indexes in a path count from 0: server.ports[1] of [8080, 8443] is 8443, and replicas[1] is the
// us-east table. Strings print as bare text unless --raw=false, and tables and arrays print as
// JSON unless -o asks for TOML. A value that is absent is an error with status 1 and nothing on
// standard output, so a script can tell it from an empty string.
TEST(TesselGet, PrintsTheValueAtAPath) {
    // clang-format off
    runCases({
        {"a string as its text", {"get", "title", "service.toml"}, "", "Inventory \"main\"\n", "",
         0},
        {"a string in TOML form", {"get", "--raw=false", "title", "service.toml"}, "",
         "\"Inventory \\\"main\\\"\"\n", "", 0},
        {"--raw=true is the default", {"get", "--raw=true", "server.host", "service.toml"}, "",
         "0.0.0.0\n", "", 0},
        {"an integer", {"get", "server.port", "service.toml"}, "", "8080\n", "", 0},
        {"a float", {"get", "server.ratio", "service.toml"}, "", "0.75\n", "", 0},
        {"a boolean", {"get", "server.tls", "service.toml"}, "", "true\n", "", 0},
        {"a date-time", {"get", "server.started", "service.toml"}, "",
         "2024-03-01T09:30:00+01:00\n", "", 0},
        {"an array item", {"get", "server.ports[1]", "service.toml"}, "", "8443\n", "", 0},
        {"a quoted key", {"get", "site.\"host name\".v", "service.toml"}, "", "x\n", "", 0},
        {"a table of an array of tables", {"get", "replicas[1].name", "service.toml"}, "",
         "us-east\n", "", 0},
        {"a table as JSON", {"get", "replicas[1]", "service.toml"}, "",
         R"({"name": "us-east", "zones": [{"id": 1}]})"
         "\n",
         "", 0},
        {"a table as TOML", {"get", "-o", "toml", "replicas[1]", "service.toml"}, "",
         "name = \"us-east\"\n\n[[zones]]\nid = 1\n", "", 0},
        {"an array as JSON", {"get", "-ojson", "server.ports", "service.toml"}, "",
         "[8080, 8443]\n", "", 0},
        {"an array of tables as an inline TOML array",
         {"get", "--output=toml", "replicas", "service.toml"}, "",
         "[{ name = \"eu-west\" }, { name = \"us-east\", zones = [{ id = 1 }] }]\n", "", 0},
        {"standard input", {"get", "a.b", "-"}, "a.b = [1.5]\n", "[1.5]\n", "", 0},
        {"a missing key names the path", {"get", "server.nope", "service.toml"}, "", "",
         "tessel: no value at 'server.nope' in service.toml\n", 1},
        {"an index past the end", {"get", "server.ports[2]"}, "server.ports = [1]\n", "",
         "tessel: no value at 'server.ports[2]' in <stdin>\n", 1},
        {"an invalid document", {"get", "server.port", "broken.toml"}, "", "",
         "broken.toml:2:10: unexpected input (expected end of line)\n"
         " 2 | port = 80 x\n"
         "   |          ^\n",
         1},
        {"a missing file", {"get", "a", "missing.toml"}, "", "",
         "tessel: cannot open missing.toml: No such file or directory\n", 1},
    });
    // clang-format on
}

// JSON has no infinities, NaN or dates, so these are expected as strings, while a whole float
// keeps its ".0" and so stays apart from an integer. Integers stay numbers up to 2^53 in size:
// 9007199254740992 is printed as a number, but 9007199254740993 is quoted, because a reader that
// holds numbers as doubles would round it to its neighbour. Keys are sorted, so the order in the
// document does not show in the output.
TEST(TesselToJSON, PrintsPlainOrTaggedJSON) {
    // clang-format off
    runCases({
        {"scalars of every type",
         {"to-json"},
         "s = \"q\\\" b\\\\ n\\n t\\t c\\u0001 d\\u007f \xC3\xA9 <&>\"\n"
         "i = -42\nf = 2.0\ng = 1e300\nh = -0.5\n"
         "p = inf\nm = -inf\nn = nan\nb = false\n"
         "odt = 1979-05-27T07:32:00Z\nldt = 1979-05-27T07:32:00.25\n"
         "ld = 1979-05-27\nlt = 07:32:00\n",
         R"({"b": false, "f": 2.0, "g": 1e+300, "h": -0.5, "i": -42, "ld": "1979-05-27", )"
         R"("ldt": "1979-05-27T07:32:00.25", "lt": "07:32:00", "m": "-inf", "n": "nan", )"
         R"("odt": "1979-05-27T07:32:00Z", "p": "inf", )"
         R"("s": "q\" b\\ n\n t\t c\u0001 d\u007f )"
         "\xC3\xA9"
         R"( <&>"})"
         "\n",
         "", 0},
        {"integers beyond 2^53 as strings",
         {"to-json", "-"},
         "a = 9007199254740992\nb = 9007199254740993\nc = -9007199254740992\n"
         "d = -9007199254740993\n",
         R"({"a": 9007199254740992, "b": "9007199254740993", "c": -9007199254740992, )"
         R"("d": "-9007199254740993"})"
         "\n",
         "", 0},
        {"keys in byte order, with escapes", {"to-json"}, "\"z\\n\" = 1\n\"\\\"\" = {}\ny = [[]]\n\"\" = \"\"\n",
         R"({"": "", "\"": {}, "y": [[]], "z\n": 1})"
         "\n",
         "", 0},
        {"arrays of tables", {"to-json", "service.toml"}, "",
         R"({"replicas": [{"name": "eu-west"}, {"name": "us-east", "zones": [{"id": 1}]}], )"
         R"("server": {"host": "0.0.0.0", "port": 8080, "ports": [8080, 8443], "ratio": 0.75, )"
         R"("started": "2024-03-01T09:30:00+01:00", "tls": true}, "site": {"host name": )"
         R"({"v": "x"}}, "title": "Inventory \"main\""})"
         "\n",
         "", 0},
        {"an invalid document", {"to-json", "broken.toml"}, "", "",
         "broken.toml:2:10: unexpected input (expected end of line)\n"
         " 2 | port = 80 x\n"
         "   |          ^\n",
         1},
    });
    // clang-format on
}

// --tagged prints what the decoder prints, for a document with every kind of value.
TEST(TesselToJSON, TaggedIsTheDecodersForm) {
    // The added text has to open with a header. service.toml ends inside [[replicas.zones]], and
    // keys placed straight after it would belong to that table. The additions bring in what the
    // fixture lacks: NaN, the local date and time forms, an empty array, and control characters in
    // both a key and a value.
    const std::string doc =
        runprogram::readFile(fixtureDir() / "service.toml") +
        "[more]\nf = nan\nd = 1979-05-27\nt = 07:32:00\nl = 1979-05-27T07:32:00\n"
        "e = []\nk.\"\\u0007\" = \"\\u007f\"\n";
    // The expected text comes from the decoder program, run on the same bytes, so no copy of the
    // tagged form is kept here and the two programs have to agree byte for byte.
    const Outcome decoded = runprogram::runOnText({TESSEL_DECODER}, doc);
    // A decoder that failed would leave nothing meaningful to compare with, so the test stops here
    // and shows its error.
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const Outcome r = tessel({"to-json", "--tagged"}, doc);
    EXPECT_EQ(r.out, decoded.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A string that looks like a date stays a string, and 1e3 becomes the float 1000.0. An array that
// mixes integers and floats is widened, so [1, 2.5] is written as [1.0, 2.5], while other mixtures
// are refused. 9223372036854775807 is the largest integer accepted; one more is an error. Places
// in messages are JSON Pointers, in which ~ is written ~0 and / is written ~1, so the key b~/
// appears as b~0~1.
TEST(TesselFromJSON, ReadsPlainJSON) {
    // clang-format off
    runCases({
        {"every kind of value",
         {"from-json"},
         R"({"s": "1979-05-27", "i": -3, "u": 9223372036854775807, "f": 1.0, "e": 1e3, )"
         R"("b": true, "a": [], "t": {"x": {"y": 1}}, "n": [[1, 2.5], [3]], )"
         R"("aot": [{"k": 1}, {"k": 2, "in": [{"deep": [{"z": 0}]}]}]})",
         "a = []\nb = true\ne = 1000.0\nf = 1.0\ni = -3\nn = [[1.0, 2.5], [3]]\n"
         "s = \"1979-05-27\"\nu = 9223372036854775807\n\n[[aot]]\nk = 1\n\n[[aot]]\nk = 2\n\n"
         "[[aot.in]]\n\n[[aot.in.deep]]\nz = 0\n\n[t.x]\ny = 1\n",
         "", 0},
        {"objects inside arrays of values stay inline", {"from-json", "-"},
         R"({"m": [[{"k": [{"j": 1}]}]]})", "m = [[{ k = [{ j = 1 }] }]]\n", "", 0},
        {"a file", {"from-json", "config.json"}, "", "n = [1, 2]\nname = \"x\"\n\n[t]\non = true\n",
         "", 0},
        {"not JSON", {"from-json"}, "{\"a\": 1,\n  \"b\" 2}", "",
         "<stdin>:2:7: syntax error while parsing object separator - unexpected number literal; "
         "expected ':'\n",
         1},
        {"the top level is not an object", {"from-json"}, "[1]", "",
         "<stdin>: the top level must be an object, not an array\n", 1},
        {"null", {"from-json"}, R"({"a": {"b~/": [null]}})", "",
         "<stdin>: null has no TOML form at /a/b~0~1/0\n", 1},
        {"an array of mixed kinds", {"from-json"}, R"({"a": [1, "x"]})", "",
         "<stdin>: type mismatch in array of integers: found an item of type string at /a/1\n", 1},
        {"an object among other items", {"from-json"}, R"({"a": [{"k": 1}, 2]})", "",
         "<stdin>: type mismatch in array of tables: found an item of type integer at /a/1\n", 1},
        {"an integer beyond 64 bits", {"from-json"}, R"({"a": 9223372036854775808})", "",
         "<stdin>: the integer 9223372036854775808 is beyond the 64 bits of a TOML integer at /a\n",
         1},
        {"a missing file", {"from-json", "missing.json"}, "", "",
         "tessel: cannot open missing.json: No such file or directory\n", 1},
    });
    // clang-format on
}

// What from-json writes reads back, up to the nesting a reader takes and no further.
TEST(TesselFromJSON, NestsAsDeepAsReadersTake) {
    // Builds a document whose nesting is known exactly: nested(2, "") gives {"t": [{"a": [[]]}]}.
    // The outer t is written as an array of tables with a header, so it adds nothing to the depth,
    // and what counts is the value of a, the arrays plus one level more if inner is an object.
    const auto nested = [](int arrays, const std::string& inner) {
        return "{\"t\": [{\"a\": " + std::string(static_cast<size_t>(arrays), '[') + inner +
               std::string(static_cast<size_t>(arrays), ']') + "}]}";
    };
    // Both documents are exactly 512 levels deep, one made of arrays alone and one of 511 arrays
    // around an inline table, which shows that either kind counts as one level.
    for (const std::string& json : {nested(512, ""), nested(511, "{\"b\": 1}")}) {
        const Outcome toml = tessel({"from-json"}, json);
        ASSERT_EQ(toml.status, 0) << toml.err;
        // The decoder stands in for a reader here: accepting the output proves that the limit is
        // not set too high for it.
        const Outcome decoded = runprogram::runOnText({TESSEL_DECODER}, toml.out);
        EXPECT_EQ(decoded.status, 0) << decoded.err;
    }
    // The same two shapes one level deeper. They must be refused before any output is written, so
    // that no half document is left behind.
    for (const std::string& json : {nested(513, ""), nested(512, "{\"b\": 1}")}) {
        const Outcome r = tessel({"from-json"}, json);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix. The rest of the message is a path with hundreds of further "0/" steps,
        // which is left out of the comparison.
        EXPECT_EQ(r.err.rfind("<stdin>: arrays and inline tables nest more than 512 deep here, "
                              "which TOML readers refuse at /t/0/a/0/0/",
                              0),
                  0u)
            << r.err;
    }
}

// JSON made by to-json reads back to the same JSON, for documents whose values JSON keeps.
TEST(TesselFromJSON, ReadsBackWhatToJSONWrote) {
    // The documents hold the shapes that are easy to lose on the way: a float with no fraction, an
    // escaped newline, an empty array inside another, and tables with no keys at all, both in
    // [[t.v]] and as the first [[a]].
    for (const std::string& doc : {
             std::string("a = 1\nb = [1.5, -2.0]\nc = \"x\\ny\"\n[t]\nu = [[1], []]\n[[t.v]]\n"),
             std::string("[[a]]\n[[a]]\nb = {c = [{d = true}]}\n"),
         }) {
        SCOPED_TRACE(doc);
        const Outcome json = tessel({"to-json"}, doc);
        ASSERT_EQ(json.status, 0) << json.err;
        const Outcome toml = tessel({"from-json"}, json.out);
        ASSERT_EQ(toml.status, 0) << toml.err;
        const Outcome again = tessel({"to-json"}, toml.out);
        // The comparison is between the two JSON texts and not the TOML, since the TOML in the
        // middle may be laid out differently from doc and still mean the same.
        EXPECT_EQ(again.out, json.out);
        EXPECT_EQ(again.status, 0) << again.err;
    }
}

// A wrong command line ends with status 2 and a hint naming the help to read, for the command once
// one is known and for tessel before that. Counts of arguments are judged before files are opened:
// x.toml and y.toml do not exist, yet the message is about their number. The cases after "--" and
// with --tagged=false are valid command lines, so they end with 1 and 0 for what happens
// afterwards.
TEST(TesselUsage, HelpVersionAndUsageErrors) {
    // Shared by the get cases; the other commands spell their hint out where they use it.
    const std::string tryGet = "Try 'tessel get --help'.\n";
    // clang-format off
    runCases({
        {"no command", {}, "", "", "tessel: a command is needed\nTry 'tessel --help'.\n", 2},
        {"an unknown command", {"lint"}, "", "", "tessel: no command 'lint'\nTry 'tessel --help'.\n",
         2},
        {"an unknown option before the command", {"-x"}, "", "",
         "tessel: unknown option '-x'\nTry 'tessel --help'.\n", 2},
        {"help for an unknown command", {"help", "lint"}, "", "",
         "tessel: no command 'lint'\nTry 'tessel --help'.\n", 2},
        {"an unknown option", {"get", "--tagged", "a"}, "", "",
         "tessel get: unknown option '--tagged'\n" + tryGet, 2},
        {"a short flag given a value", {"to-json", "-t1"}, "", "",
         "tessel to-json: unknown option '-t1'\nTry 'tessel to-json --help'.\n", 2},
        {"a flag with a value that is not a boolean", {"to-json", "--tagged=yes"}, "", "",
         "tessel to-json: option --tagged takes true or false, not 'yes'\n"
         "Try 'tessel to-json --help'.\n",
         2},
        {"an option without its value", {"get", "a", "-o"}, "", "",
         "tessel get: option '-o' needs a value\n" + tryGet, 2},
        {"an unknown output format", {"get", "-o", "yaml", "a"}, "", "",
         "tessel get: the output format is json or toml, not 'yaml'\n" + tryGet, 2},
        {"get without a path", {"get"}, "", "",
         "tessel get: get takes a PATH and at most one FILE\n" + tryGet, 2},
        {"get with two files", {"get", "a", "x.toml", "y.toml"}, "", "",
         "tessel get: get takes a PATH and at most one FILE\n" + tryGet, 2},
        {"to-json with two files", {"to-json", "x", "y"}, "", "",
         "tessel to-json: to-json takes at most one FILE\nTry 'tessel to-json --help'.\n", 2},
        {"from-json with two files", {"from-json", "x", "y"}, "", "",
         "tessel from-json: from-json takes at most one FILE\nTry 'tessel from-json --help'.\n",
         2},
        {"set without its FILE", {"set", "a", "1"}, "", "",
         "tessel set: set takes a PATH, a VALUE and a FILE (\"-\" for standard input)\n"
         "Try 'tessel set --help'.\n",
         2},
        {"fmt with an unknown option", {"fmt", "--write"}, "", "",
         "tessel fmt: unknown option '--write'\nTry 'tessel fmt --help'.\n", 2},
        {"after --, a help option is an argument", {"get", "--", "--help"}, "a = 1\n", "",
         "tessel: no value at '--help' in <stdin>\n", 1},
        {"--tagged=false is plain JSON", {"to-json", "--tagged=false"}, "a = 1\n",
         "{\"a\": 1}\n", "", 0},
        {"the version", {"--version"}, "", std::string("tessel ") + TESSEL_VERSION + "\n", "", 0},
    });
    // clang-format on
}

// Each way of asking for help prints that command's text on standard output; the overview
// names every command and no other.
TEST(TesselUsage, HelpTexts) {
    // The names the help must list. A new command has to be added here as well, or the count of
    // lines below no longer agrees.
    const std::vector<std::string> commands{"check", "get", "to-json", "from-json", "fmt", "set"};
    const Outcome overview = tessel({"--help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_EQ(overview.err, "");
    EXPECT_EQ(overview.out.rfind("Usage: tessel COMMAND", 0), 0u) << overview.out;
    // The long option, the short one and the bare help command must give the same bytes, so the
    // text is examined once and the others are compared with it.
    EXPECT_EQ(tessel({"-h"}).out, overview.out);
    EXPECT_EQ(tessel({"help"}).out, overview.out);
    // If the heading is absent, find returns npos and substr throws std::out_of_range, which the
    // test framework reports as a failure of this test.
    const std::string listed = overview.out.substr(overview.out.find("Commands:"));
    size_t lines = 0;
    for (const std::string& c : commands) {
        // The newline and two spaces in front tie the match to the start of an entry, and the
        // space behind ends the name, so neither a mention in a description nor a longer name with
        // the same beginning counts.
        EXPECT_NE(listed.find("\n  " + c + " "), std::string::npos) << c;
    }
    // Counts indented lines up to the first blank one, which closes the list. Each command must
    // therefore take a single line, since an indented continuation would be counted too. When no
    // more lines are found, find returns npos, the largest size_t, and the condition ends the
    // loop.
    for (size_t at = listed.find("\n  "); at < listed.find("\n\n");
         at = listed.find("\n  ", at + 1))
        ++lines;
    EXPECT_EQ(lines, commands.size());
    for (const std::string& c : commands) {
        SCOPED_TRACE(c);
        const Outcome help = tessel({c, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: tessel " + c + " ", 0), 0u) << help.out;
        EXPECT_EQ(tessel({"help", c}).out, help.out);
        // A help option wins over the other arguments even where they would be an error: "set x"
        // alone has too few of them, yet with -h it prints the help.
        EXPECT_EQ(tessel({c, "x", "-h"}).out, help.out);
    }
}

// With --check, names of files that would change go to standard output and errors to standard
// error, and either one makes the status 1; a broken file does not stop the files after it. Two
// cases expect service.toml to pass, so that fixture has to stay in formatted layout when it is
// edited. The \r\n case shows that line endings are kept, and that a last line without one gets
// \r\n as well.
TEST(TesselFmt, FormatsStandardInputOrChecksFiles) {
    const std::string brokenError =
        "broken.toml:2:10: unexpected input (expected end of line)\n"
        " 2 | port = 80 x\n"
        "   |          ^\n";
    // clang-format off
    runCases({
        {"standard input to standard output", {"fmt"}, "  a=1 # c\n\n\n[ \"t\" ]\n",
         "a = 1 # c\n\n[t]\n", "", 0},
        {"- is standard input", {"fmt", "-"}, "\"a b\"  =  'x'\r\nc = [\r\n  1,   \r\n]",
         "\"a b\" = 'x'\r\nc = [\r\n  1,\r\n]\r\n", "", 0},
        {"--check names the files that would change", {"fmt", "--check", "service.toml",
         "untidy.toml", "empty.toml"}, "", "untidy.toml\n", "", 1},
        {"--check passes files already formatted", {"fmt", "--check", "service.toml", "-"},
         "a = 1\n", "", "", 0},
        {"--check of standard input", {"fmt", "--check"}, "a=1\n", "<stdin>\n", "", 1},
        {"an invalid file: the error as check prints it", {"fmt", "--check", "broken.toml",
         "untidy.toml"}, "", "untidy.toml\n", brokenError, 1},
        {"an invalid document on standard input prints nothing", {"fmt"}, "a = \n", "",
         "<stdin>:1:5: unexpected input (expected a value)\n"
         " 1 | a = \n"
         "   |     ^\n",
         1},
        {"a missing file", {"fmt", "missing.toml"}, "", "",
         "tessel: cannot open missing.toml: No such file or directory\n", 1},
    });
    // clang-format on
}

// These cases run in the shared fixture directory, so each of them either reads standard input,
// prints with --stdout or is refused. Edits that succeed in place are tested through runInPlace
// instead.
TEST(TesselSet, SetsAValueOnStandardInputOrToStandardOutput) {
    std::string service = runprogram::readFile(fixtureDir() / "service.toml");
    // The expected output is the whole file with one value changed, which also checks that every
    // other byte is kept. 10 is the length of "tls = true"; if the fixture lost that text, find
    // would return npos and replace would throw.
    service.replace(service.find("tls = true"), 10, "tls = false");
    // clang-format off
    runCases({
        {"a value replaced, its comment kept", {"set", "server.port", "8443", "-"},
         "[server]\nport   = 80  # http\n", "[server]\nport   = 8443  # http\n", "", 0},
        {"--stdout prints the file edited", {"set", "--stdout", "server.tls", "false",
         "service.toml"}, "", service, "", 0},
        {"a new key after its table's keys", {"set", "server.name", "'main'", "-"},
         "[server]\n  port = 80\n\n[b]\n", "[server]\n  port = 80\n  name = 'main'\n\n[b]\n",
         "", 0},
        {"an item of an array, a key of an inline table", {"set", "a[1].k", "[1, 2]", "-"},
         "a = [{}, { k = 0 }]\n", "a = [{}, { k = [1, 2] }]\n", "", 0},
        {"a bare word is no value", {"set", "v", "1.2.3", "-"}, "v = 1\n", "",
         "tessel: not one TOML value: 1.2.3 (unexpected input (expected end of line)); "
         "a string goes in quotes, as in '\"1.2.3\"'\n", 1},
        {"a value of mixed types", {"set", "v", "[1, 'x']", "-"}, "v = 1\n", "",
         "tessel: not one TOML value: [1, 'x'] (type mismatch in array of integers: found an "
         "item of type string)\n", 1},
        {"a path whose table is missing", {"set", "nope.x", "1", "service.toml"}, "", "",
         "tessel: cannot set 'nope.x' in service.toml: no key nope\n", 1},
        {"a table only a header implies", {"set", "a.x", "1", "-"}, "[a.b]\n", "",
         "tessel: cannot set 'a.x' in <stdin>: a has no header of its own; add one with "
         "AddTable first\n", 1},
        {"an invalid file", {"set", "server.port", "1", "broken.toml"}, "", "",
         "broken.toml:2:10: unexpected input (expected end of line)\n"
         " 2 | port = 80 x\n"
         "   |          ^\n",
         1},
    });
    // clang-format on
}

// The files of a directory of their own and how a run of the command in it left them.
struct InPlaceRun {
    Outcome outcome;
    std::map<std::string, std::string> files;  // the regular files, temporary ones included
    // Filled in the same loop as files, so both maps have the same names as keys.
    std::map<std::string, fs::perms> modes;
};

// Everything is read back before dir goes out of scope, so the result does not depend on the
// directory. args name files relative to it, as the command runs inside it.
InPlaceRun runInPlace(const std::map<std::string, std::string>& files,
                      const std::vector<std::string>& args, fs::perms mode = fs::perms(0644)) {
    const runprogram::TempDir dir;
    for (const auto& [name, text] : files) {
        std::ofstream(dir.path / name, std::ios::binary) << text;
        // The mode is set explicitly so the umask of whoever runs the tests does not decide it. A
        // command that replaces a file by a new one has to carry the mode over, and the callers
        // check that it did.
        fs::permissions(dir.path / name, mode);
    }
    std::vector<std::string> argv{"sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path.string(),
                                  TESSEL_COMMAND};
    argv.insert(argv.end(), args.begin(), args.end());
    InPlaceRun r;
    r.outcome = runprogram::runOnText(argv, "");
    for (const auto& e : fs::directory_iterator(dir.path)) {
        // is_regular_file follows links, so a link to a file would pass it; the second test leaves
        // links out. Anything else the command left behind lands in the map, where it shows up as
        // an extra entry when the maps are compared.
        if (!e.is_regular_file() || e.is_symlink()) continue;
        const std::string name = e.path().filename().string();
        r.files[name] = runprogram::readFile(e.path());
        r.modes[name] = e.status().permissions();
    }
    return r;
}

// One broken file stands between good ones, to show that the run goes on past it and still ends in
// failure.
TEST(TesselFmt, RewritesFilesInPlace) {
    const std::string untidy = runprogram::readFile(fixtureDir() / "untidy.toml");
    // A name as long as a folder takes, which leaves no room for a longer one beside it.
    const std::string longName = std::string(250, 'n') + ".toml";
    // clang-format off
    const std::map<std::string, std::string> files{
        {"untidy.toml", untidy},
        {"tidy.toml", "# ok\na = 1\n"},
        {"broken.toml", "a = 1 x\n  b = 2\n"},
        {"crlf.toml", "a=1\r\n\r\n\r\n[t]\r\n"},
        {longName, "a=1\n"},
    };
    // The tidy and broken entries are taken from the input map, so they say "unchanged" and cannot
    // drift apart from it.
    const std::map<std::string, std::string> expected{
        {"untidy.toml", "# top\n\n[server]\nport = 80 # http\n"},
        {"tidy.toml", files.at("tidy.toml")},
        {"broken.toml", files.at("broken.toml")},
        {"crlf.toml", "a = 1\r\n\r\n[t]\r\n"},
        {longName, "a = 1\n"},
    };
    // clang-format on
    const InPlaceRun r =
        runInPlace(files, {"fmt", "untidy.toml", "tidy.toml", "broken.toml", "crlf.toml", longName},
                   fs::perms(0640));
    // The status comes from broken.toml alone; the other four files are formatted or already in
    // order.
    EXPECT_EQ(r.outcome.status, 1);
    EXPECT_EQ(r.outcome.out, "");
    EXPECT_EQ(r.outcome.err.rfind("broken.toml:1:6: unexpected input", 0), 0u) << r.outcome.err;
    EXPECT_EQ(r.files, expected);  // and no temporary file left beside them
    // 0640 differs from the 0644 that a newly created file commonly gets, so a mode that was not
    // carried over would be noticed.
    for (const auto& [name, mode] : r.modes) EXPECT_EQ(mode, fs::perms(0640)) << name;
}

// A link stays a link, and the file it leads to is formatted.
TEST(TesselFmt, FormatsTheFileALinkLeadsTo) {
    const runprogram::TempDir dir;
    std::ofstream(dir.path / "real.toml", std::ios::binary) << "  a=1\n";
    fs::create_directory(dir.path / "links");
    // The target is relative, and a relative target counts from the folder that holds the link,
    // not from the working directory. The command is run from elsewhere, so it finds real.toml
    // only if the link is followed in that way.
    fs::create_symlink("../real.toml", dir.path / "links" / "link.toml");
    const Outcome r = runprogram::runOnText(
        {TESSEL_COMMAND, "fmt", (dir.path / "links" / "link.toml").string()}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    // Renaming a new file over the link would put a regular file in its place and leave real.toml
    // as it was; this check and the next one rule that out together.
    EXPECT_TRUE(fs::is_symlink(dir.path / "links" / "link.toml"));
    EXPECT_EQ(runprogram::readFile(dir.path / "real.toml"), "a = 1\n");
    // The link is the sole entry, so no temporary file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "links"), fs::directory_iterator()),
              1);
}

// Like Case, but what is expected is the content of a file after the run. For a refused edit,
// expected is the same text as file.
struct SetCase {
    const char* name;
    std::string file;
    std::vector<std::string> args;  // FILE is f.toml
    std::string expected;           // what f.toml holds afterwards
    std::string err;
    int status;
};

TEST(TesselSet, EditsTheFileInPlace) {
    // The padded equals sign and the trailing comment would both be lost if the file were parsed
    // and written out afresh. The new key edition has seven letters like version, so its equals
    // sign lands in the same column without padding.
    const std::string manifest = "[package]\nname    = \"demo\"\nversion = \"0.1.0\"  # bump me\n";
    // clang-format off
    const std::vector<SetCase> cases{
        {"a value replaced", manifest, {"set", "package.version", "'0.2.0'", "f.toml"},
         "[package]\nname    = \"demo\"\nversion = '0.2.0'  # bump me\n", "", 0},
        {"a key added in the layout of its table", manifest,
         {"set", "package.edition", "2021", "f.toml"},
         manifest + "edition = 2021\n", "", 0},
        {"a refused edit leaves the file alone", manifest, {"set", "package.name.x", "1", "f.toml"},
         manifest, "tessel: cannot set 'package.name.x' in f.toml: package.name is not a table\n",
         1},
        {"a bad value leaves the file alone", manifest, {"set", "package.name", "demo", "f.toml"},
         manifest, "tessel: not one TOML value: demo (unexpected input (expected a value)); a "
         "string goes in quotes, as in '\"demo\"'\n", 1},
        {"an invalid file is left alone", "a = [1,\n", {"set", "a", "2", "f.toml"}, "a = [1,\n",
         "f.toml:2:1: unexpected end of file (expected a value)\n"
         " 2 | \n"
         "   | ^\n", 1},
        {"--stdout leaves the file alone", manifest, {"set", "--stdout", "package.name", "'x'",
         "f.toml"}, manifest, "", 0},
    };
    // clang-format on
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a directory of its own, so an edit by one cannot reach the next. 0600 is
        // neither the default of runInPlace nor a usual mode for new files, which makes the check
        // of the mode below mean something.
        const InPlaceRun r = runInPlace(
            {
                {"f.toml", c.file}
        },
            c.args, fs::perms(0600));
        // Comparing whole maps checks the content and, in the same step, that f.toml is the one
        // file there.
        EXPECT_EQ(r.files, (std::map<std::string, std::string>{
                               {"f.toml", c.expected}
        }));
        EXPECT_EQ(r.modes.at("f.toml"), fs::perms(0600));
        EXPECT_EQ(r.outcome.err, c.err);
        EXPECT_EQ(r.outcome.status, c.status);
    }
}

// A file that cannot be replaced is an error, and stays as it was.
TEST(TesselSet, AFolderThatCannotBeWrittenIsAnError) {
    // Permission bits do not hold root back, so the write would succeed and there would be no
    // error to check.
    if (geteuid() == 0) GTEST_SKIP() << "running as root, who may write any folder";
    const runprogram::TempDir dir;
    const fs::path f = dir.path / "ro" / "f.toml";
    fs::create_directory(dir.path / "ro");
    std::ofstream(f, std::ios::binary) << "a = 1\n";
    // Only the folder loses its write permission; f.toml keeps its own. Creating a file beside it
    // or renaming one over it needs the folder's permission, so the error shows that the file is
    // replaced as a whole and not overwritten where it lies.
    fs::permissions(dir.path / "ro", fs::perms(0555));
    const Outcome r = runprogram::runOnText({TESSEL_COMMAND, "set", "a", "2", f.string()}, "");
    // Write permission is given back before the first check, since removing a file needs it on the
    // folder that holds the file.
    fs::permissions(dir.path / "ro", fs::perms(0755));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessel: cannot write " + f.string() + ": Permission denied\n");
    EXPECT_EQ(runprogram::readFile(f), "a = 1\n");
}

// Output that cannot be written is an error with the system's reason, small or large.
TEST(TesselUsage, WriteFailure) {
    // A device on which each write fails with ENOSPC, as a full disk would. Systems without it
    // skip the test.
    const fs::path full = "/dev/full";
    if (!fs::exists(full)) GTEST_SKIP() << "no " << full;
    std::string big;
    // About 400 kB, far more than output buffers usually hold, so to-json, fmt and set meet the
    // error while still writing. "get k1" prints just "some text", which may sit in a buffer until
    // the last flush, so that run checks that the final flush is looked at too. from-json is given
    // config.json because this text is TOML.
    for (int i = 0; i < 20000; ++i) big += "k" + std::to_string(i) + " = \"some text\"\n";
    // clang-format off
    const std::vector<std::vector<std::string>> runs{
        {"to-json"},
        {"get", "k1"},
        {"from-json", "config.json"},
        {"fmt"},
        {"set", "k1", "2", "-"},
    };
    // clang-format on
    for (const std::vector<std::string>& args : runs) {
        // The third argument sends standard output to the device, while standard error is still
        // captured for the comparison.
        const Outcome r = tessel(args, big, full);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tessel: cannot write the output: No space left on device\n");
    }
}

// Runs check on broken.toml with standard error on a terminal and env set; what it wrote.
std::string checkOnTerminal(const std::vector<std::string>& env) {
    int master = -1;
    // The child gets a new terminal as its standard input, output and error, and master is the end
    // from which this process reads what appears on it. Here pid is 0 in the child and the child's
    // id in the parent.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // _exit leaves without running the exit handlers or flushing the buffers the child
        // inherited from the test program. 127 is the status shells use for a command that could
        // not be run, and it fails the check for 1 below.
        if (chdir(fixtureDir().c_str()) != 0) _exit(127);
        // Both variables are first put in a known state, whatever the tests were started with. env
        // is applied afterwards, so that "TERM=dumb" replaces the xterm set here.
        unsetenv("NO_COLOR");
        setenv("TERM", "xterm", 1);
        // putenv keeps the pointer itself and makes no copy. The strings belong to env, which
        // stays alive until execl replaces the process.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        // execl returns only on failure, so the line after it is reached just when the program
        // could not be started.
        execl(TESSEL_COMMAND, TESSEL_COMMAND, "check", "broken.toml", nullptr);
        _exit(127);
    }
    std::string out;
    char buf[4096];
    // Output can arrive in several pieces, so it is collected until reading ends. This comes
    // before waitpid, because a child that fills the terminal's buffer blocks until someone reads,
    // and waiting for it first could then last for ever. A read broken off by a signal is tried
    // again.
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child has closed the terminal
        out.append(buf, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // broken.toml is invalid, so 1 is the proper result; a death by signal or the 127 from above
    // fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    return out;
}

TEST(TesselCheck, ColoursOnlyOnATerminalAndWhenWanted) {
    // The terminal may turn each newline into a carriage return and a newline, so the checks look
    // for pieces within a line. The last check can compare whole texts, as both come through the
    // same kind of terminal.
    const std::string coloured = checkOnTerminal({});
    // In the escape sequences 1 is bold, 31 red, 32 green and 0 resets: the place is bold, the
    // message bold red and the caret bold green.
    EXPECT_NE(coloured.find("\x1b[1mbroken.toml:2:10:\x1b[0m \x1b[1;31munexpected input"),
              std::string::npos)
        << coloured;
    EXPECT_NE(coloured.find("\x1b[1;32m^\x1b[0m"), std::string::npos) << coloured;
    for (const char* env : {"NO_COLOR=1", "TERM=dumb"}) {
        SCOPED_TRACE(env);
        const std::string plain = checkOnTerminal({std::string(env)});
        EXPECT_NE(plain.find("broken.toml:2:10: unexpected input"), std::string::npos) << plain;
        // No escape character at all may remain, which covers colours as well as bold.
        EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
    }
    // An empty NO_COLOR does not count as set.
    EXPECT_EQ(checkOnTerminal({"NO_COLOR="}), coloured);
}

// kind is the name of a subfolder, here "valid" or "invalid". A folder that is not there gives an
// empty list, which the callers turn into a skipped test and not a pass.
std::vector<fs::path> conformanceCases(const std::string& kind) {
    std::vector<fs::path> cases;
    const fs::path dir = fs::path(TESSEL_CONFORMANCE_DIR) / kind;
    if (!fs::exists(dir)) return cases;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Other files may lie beside the documents; those are left out by their extension.
        if (entry.path().extension() == ".toml") cases.push_back(entry.path());
    }
    // Directory iteration has no fixed order, so sorting makes the runs and their failures come in
    // the same order each time.
    std::sort(cases.begin(), cases.end());
    return cases;
}

// check says what the decoder says, at the same place, and shows that line.
TEST(TesselConformance, CheckAgreesWithTheDecoder) {
    std::vector<fs::path> cases = conformanceCases("valid");
    const std::vector<fs::path> invalid = conformanceCases("invalid");
    cases.insert(cases.end(), invalid.begin(), invalid.end());
    if (cases.empty()) GTEST_SKIP() << "no conformance cases beside the checkout";
    const std::regex decoderError(
        "Error decoding TOML: (.*) at (line ([0-9]+), column ([0-9]+)|start of file)\n");
    for (const fs::path& input : cases) {
        SCOPED_TRACE(input.string());
        // The decoder reads the document on standard input, while check is given the path.
        // tessel() changes directory first, so the path has to hold from the fixture directory as
        // well.
        const Outcome decoded = runprogram::run({TESSEL_DECODER}, input);
        const Outcome r = tessel({"check", input.string()});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, decoded.status);
        if (decoded.status == 0) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        std::smatch m;
        // The groups are needed for everything below, so an error in another form ends the test at
        // once and is shown.
        ASSERT_TRUE(std::regex_match(decoded.err, m, decoderError)) << decoded.err;
        // Before the first character, where the decoder says "at start of file", is 1:1.
        const std::string line = m[3].matched ? m[3].str() : "1";
        const std::string column = m[4].matched ? m[4].str() : "1";
        // The newline is included, so first.size() is where the second line starts. Without a
        // newline, npos + 1 wraps to 0 and first is empty, which the next comparison reports.
        const std::string first = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_EQ(first, input.string() + ":" + line + ":" + column + ": " + m[1].str() + "\n");
        const std::string shown = " " + line + " | ";
        EXPECT_EQ(r.err.compare(first.size(), shown.size(), shown), 0) << r.err;
    }
}

// Plain JSON of every valid case reads back with from-json to a document of the same JSON.
TEST(TesselConformance, PlainJSONReadsBack) {
    // Dates, infinities and very large integers turn into strings in plain JSON and come back from
    // from-json as strings. The second JSON is therefore the same although the TOML between them
    // has lost those types, which is why the JSON texts are compared.
    const std::vector<fs::path> cases = conformanceCases("valid");
    if (cases.empty()) GTEST_SKIP() << "no conformance cases beside the checkout";
    for (const fs::path& input : cases) {
        SCOPED_TRACE(input.string());
        const Outcome json = tessel({"to-json", input.string()});
        // Each step feeds the next, so a failure stops the test here with its own error and does
        // not show up later as a puzzling difference.
        ASSERT_EQ(json.status, 0) << json.err;
        const Outcome toml = tessel({"from-json"}, json.out);
        ASSERT_EQ(toml.status, 0) << toml.err;
        EXPECT_EQ(tessel({"to-json"}, toml.out).out, json.out);
    }
}

}  // namespace
