// End-to-end tests of the built encoder: toml-test's form and ours, refused inputs, and every
// valid conformance case encoded, decoded again and compared with its expected output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

using runprogram::Outcome;
using runprogram::readFile;
using runprogram::run;
using runprogram::TempDir;

// Runs the built encoder as a separate process on tagged JSON and checks its exit status, standard
// output and error text. Inputs come from literals put together with scalar, from loops that nest
// very deeply, or from the conformance cases. The round-trip tests also feed the encoder's TOML to
// the decoder and, where Python has tomllib, to a check script that compares it with the JSON it
// came from. Files pass between the programs through a temporary directory.
Outcome encode(const std::string& json) { return runprogram::runOnText({ENCODER_BINARY}, json); }

// Puts tag and text in as they are, so text must already be valid inside a JSON string.
std::string scalar(std::string_view tag, std::string_view text) {
    return R"({"type": ")" + std::string(tag) + R"(", "value": ")" + std::string(text) + "\"}";
}

// Arrays here are bare JSON lists and the local types carry toml-test's tag names, such as
// datetime-local. Refused inputs and the other tag names, such as local_date, are covered further
// down.
TEST(Encoder, TomlTestForm) {
    const std::string in =
        "{"
        R"("int": )" +
        scalar("integer", "-1") + R"(, "f": )" + scalar("float", "-nan") + R"(, "tiny": )" +
        scalar("float", "-1e-400") + R"(, "ldt": )" +
        scalar("datetime-local", "1979-05-27T07:32:00") + R"(, "ld": )" +
        scalar("date-local", "1979-05-27") + R"(, "lt": )" +
        scalar("time-local", "07:32:00.999999") + R"(, "dt": )" +
        scalar("datetime", "1979-05-27t07:32:00.1+01:30") + R"(, "arr": [)" +
        scalar("integer", "1") + ", " + scalar("integer", "2") + R"(], "nested": [[)" +
        scalar("string", "x") + R"(], [], [{"k": )" + scalar("bool", "true") +
        R"(, "in": [{}]}]], "aot": [{"x": )" + scalar("float", "1e6") + R"(}, {}], "empty": [])" +
        "}";
    const Outcome r = encode(in);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Keys come out sorted, with plain pairs before the [[aot]] tables whatever the input order.
    // Several values change their spelling on the way: -nan loses its sign, -1e-400 is too small
    // for a double and becomes -0.0, the lower-case t of the date-time becomes T, and 1e6 is
    // written out as 1000000.0. The empty second table of aot still gets its header, while tables
    // inside nested arrays are written inline.
    EXPECT_EQ(r.out, R"(arr = [1, 2]
dt = 1979-05-27T07:32:00.1+01:30
empty = []
f = nan
int = -1
ld = 1979-05-27
ldt = 1979-05-27T07:32:00
lt = 07:32:00.999999
nested = [["x"], [], [{ in = [{}], k = true }]]
tiny = -0.0

[[aot]]
x = 1000000.0

[[aot]]
)");
}

TEST(Encoder, OurFormKeyEscapes) {
    // Keys as tessel-tester writes them, with escapes that JSON itself lacks.
    const Outcome r = encode(R"({"a\x01\a\v\U0001f600\"b": )" + scalar("integer", "1") + "}");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\"a\\u0001\\u0007\\u000B\U0001F600\\\"b\" = 1\n");
}

TEST(Encoder, RefusedInput) {
    struct Case {
        // err is the expected message without its final line feed, which the loop adds.
        std::string in, err;
    };
    const std::string one = scalar("integer", "1");
    // Errors in the JSON itself mostly give a line and column, errors in its meaning a path in
    // JSON Pointer form, where / in a key becomes ~1 and ~ becomes ~0: key a/~ shows as /a~1~0.
    // Columns count the input as given, so in {"a\x01": x} the x is at 11 with the escape counted
    // as four characters. A path through the wrapped array form includes its value member, as in
    // /t/a/value/1, against /a/1 for a bare list. The input with a NUL byte needs its length
    // given, or the string would end at that byte.
    const Case cases[] = {
        {"{\"a\": \n  x}",
         "Error reading JSON: syntax error while parsing value - invalid literal at line 2, "
         "column 3"                                                                                                                },
        {R"({"a\x01": x})",
         "Error reading JSON: syntax error while parsing value - invalid literal at line 1, "
         "column 11"                                                                                                               },
        {"",
         "Error reading JSON: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal at line 1, column 1"                                                                     },
        {"[]",
         "Error reading tagged JSON: the top level must be a JSON object of keys, not a "
         "JSON array"                                                                                                              },
        {R"({"a": {"b": 1}})",
         "Error reading tagged JSON: expected a table, a tagged value or "
         "an array, found a JSON number at /a/b"                                                                                   },
        {R"({"a/~": {"type": "int", "value": "1"}})",
         R"(Error reading tagged JSON: unknown type tag "int" at /a~1~0)"                                                          },
        {R"({"a": {"type": "integer", "value": 1}})",
         "Error reading tagged JSON: the value of a integer must be a JSON string, not a JSON "
         "number at /a"                                                                                                            },
        {"{\"a\": " + scalar("integer",                                                    "1.0") + "}",
         R"(Error reading tagged JSON: value "1.0" does not parse as type integer at /a)"},
        {"{\"a\": " + scalar("integer",                                                                                "9223372036854775808") + "}",
         R"(Error reading tagged JSON: value "9223372036854775808" does not parse as type )"
         "integer at /a"},
        {"{\"a\": " + scalar("float",                                                                  "1e400") + "}",
         R"(Error reading tagged JSON: value "1e400" does not parse as type float at /a)"},
        {"{\"a\": " + scalar("bool", "True") + "}",
         R"(Error reading tagged JSON: value "True" does not parse as type bool at /a)"},
        {"{\"a\": " + scalar("local_date",                                                       "1979-02-29") + "}",
         R"(Error reading tagged JSON: value "1979-02-29" does not parse as type local_date )"
         "at /a"},
        {"{\"a\": " + scalar("datetime",                                                                                "1979-05-27T07:32:00") + "}",
         R"(Error reading tagged JSON: value "1979-05-27T07:32:00" does not parse as type )"
         "datetime at /a"},
        {"{\"a\": " + scalar("time-local",                                                                          "07:32") + "}",
         R"(Error reading tagged JSON: value "07:32" does not parse as type time-local at /a)"},
 // Arrays mixing item types, in both forms.
        {R"({"t": {"a": {"type": "array", "value": [)" + one + ", " + scalar("float","1") + "]}}}",
         "Error reading tagged JSON: type mismatch in array of integers: found an item of type "
         "float at /t/a/value/1"},
        {R"({"a": [)" + one + ", " + scalar("string",                                                 "1") + "]}",
         "Error reading tagged JSON: type mismatch in array of integers: found an item of type "
         "string at /a/1"},
        {R"({"a": [{}, )" + one + "]}",
         "Error reading tagged JSON: type mismatch in array of tables: found an item of type "
         "integer at /a/1"                                             },
        {R"({"a": [)" + one + ", {}]}",
         "Error reading tagged JSON: type mismatch in array of integers: found an item of type "
         "table at /a/1"                                                                                                 },
 // Nothing after the document, not even behind a NUL byte.
        {std::string("{}\0{",                     4),
         "Error reading JSON: a NUL byte, which JSON allows nowhere, at line 1, column 3"},
        {"{\"a\": " + one + "} x",
         "Error reading JSON: syntax error while parsing value - invalid literal; expected end "
         "of input at line 1, column 42"                                                                                                         },
 // Number texts exactly as TOML writes them.
        {"{\"a\": " + scalar("integer",                                                    "+-1") + "}",
         R"(Error reading tagged JSON: value "+-1" does not parse as type integer at /a)"},
        {"{\"a\": " + scalar("integer",                                                              "007") + "}",
         R"(Error reading tagged JSON: value "007" does not parse as type integer at /a)"},
        {"{\"a\": " + scalar("float",                                                                                "+-1.5") + "}",
         R"(Error reading tagged JSON: value "+-1.5" does not parse as type float at /a)"},
        {"{\"a\": " + scalar("float",                                                                                "01.5") + "}",
         R"(Error reading tagged JSON: value "01.5" does not parse as type float at /a)"},
        {"{\"a\": " + scalar("float", "1.e5") + "}",
         R"(Error reading tagged JSON: value "1.e5" does not parse as type float at /a)"},
 // Duplicate keys, JSON numbers out of range, and keys holding control characters.
        {R"({"t": [{"a": )" + one + R"(, "a": )" + one + "}]}",
         "Error reading JSON: a key that the object holds already at /t/0/a"                                          },
        {"{\"a\":\n [1e999]}",
         "Error reading JSON: a number out of the range of a double at line 2, column 3"},
        {"{\"a\\nb\\u001b\": {\"type\": \"x\", \"value\": \"1\"}}",
         R"(Error reading tagged JSON: unknown type tag "x" at /a\u000ab\u001b)"                                                                                             },
    };
    for (const Case& c : cases) {
        // Names the input in any failure below, as all cases share the same checks.
        SCOPED_TRACE(c.in);
        const Outcome r = encode(c.in);
        EXPECT_EQ(r.status, 1);
        // A refused document must leave nothing on standard output, not even a beginning.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + "\n");
    }
}

// Tables written with headers may nest to any depth tried here, but arrays nested as deeply must
// be refused with a message, not a crash.
TEST(Encoder, DeepInput) {
    // Far deeper than the call stack could follow.
    const size_t deep = 100'000;
    std::string in;
    // Each round opens an object with the one key a, and the innermost value is an empty table.
    // Depth 2 would read {"a": {"a": {}}}.
    for (size_t i = 0; i < deep; ++i) in += R"({"a": )";
    in += "{}";
    in.append(deep, '}');
    const Outcome tables = encode(in);
    EXPECT_EQ(tables.status, 0);
    // Tables that hold nothing but another table get no header of their own, so the whole output
    // is one header with 100,000 names.
    std::string header = "[a";
    for (size_t i = 1; i < deep; ++i) header += ".a";
    EXPECT_EQ(tables.out, header + "]\n");

    std::string arrays = R"({"a": )";
    // Uses the wrapped array form, so each level adds value and an index to the error path.
    for (size_t i = 0; i < deep; ++i) arrays += R"({"type": "array", "value": [)";
    for (size_t i = 0; i < deep; ++i) arrays += "]}";
    arrays += "}";
    const Outcome r = encode(arrays);
    EXPECT_EQ(r.status, 1);
    // The array at /a is level 1 and each /value/0 goes one deeper, so 512 steps lead to level
    // 513, the first one over the limit.
    std::string at = "/a";
    for (int i = 0; i < 512; ++i) at += "/value/0";
    EXPECT_EQ(
        r.err,
        "Error reading tagged JSON: arrays and inline tables nest deeper than 512 levels at " + at +
            "\n");
}

// What TOML readers take: arrays and inline tables as deep as they read, and key paths that
// do not grow the text with the square of the depth.
TEST(Encoder, NestingAndTextSize) {
    // Each round adds an array and a table inside it, 511 of each around a single integer. This
    // must still encode.
    std::string arrays = R"({"a": )";
    for (int i = 0; i < 511; ++i) arrays += "[{\"b\": ";
    arrays += scalar("integer", "1");
    for (int i = 0; i < 511; ++i) arrays += "}]";
    arrays += "}";
    const Outcome r = encode(arrays);
    EXPECT_EQ(r.status, 0) << r.err;

    // Tables with a pair at every level: each level's header repeats the whole path.
    const int levels = 20'000;
    std::string tables = "{";
    // Every level holds a pair of its own, so each needs a header with its full path. The header
    // at depth d has 2d + 1 characters, which over 20,000 levels adds up to about 400 million,
    // from less than a megabyte of JSON.
    for (int i = 0; i < levels; ++i) tables += "\"a\": {\"x\": " + scalar("integer", "1") + ", ";
    tables += "\"e\": {}";
    // One brace for each level and one for the outermost object; the table e closes itself.
    tables.append(levels + 1, '}');
    const Outcome big = encode(tables);
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.out, "");
    // Checks just the start of the message, so the limit it names can change without breaking the
    // test. A failure prints no more than 200 characters of it.
    EXPECT_TRUE(big.err.starts_with("Error reading tagged JSON: its TOML text would exceed "))
        << big.err.substr(0, 200);
}

TEST(Encoder, ReadErrorInPlainWords) {
#ifdef _WIN32
    GTEST_SKIP() << "a closed standard input needs a POSIX shell's <&-";
#endif
    // Standard input is closed before the encoder starts, so its first read must fail and be
    // reported, rather than pass for empty input.
    TempDir dir;
    const fs::path empty = dir.path / "empty";
    // run takes a file for standard input, so an empty one is made for it, though the shell closes
    // that input again.
    std::ofstream(empty).close();
    // exec replaces the shell with the encoder, so the status and messages checked here are the
    // encoder's own.
    const Outcome r = run({"sh", "-c", std::string("exec ") + ENCODER_BINARY + " <&-"}, empty);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading input: Bad file descriptor\n");
}

TEST(Encoder, Usage) {
    // The input is a valid document, so the failure can only come from the extra argument.
    const Outcome r = runprogram::runOnText({ENCODER_BINARY, "-x"}, "{}");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Usage: tessel-encoder < <path to tagged JSON file>\n");
}

// Whether a Python with tomllib (3.11 or later) can be run.
bool haveTomllib() {
    // A missing interpreter and a Python without the module both show as a status other than 0.
    return runprogram::runOnText({"python3", "-c", "import tomllib"}, "").status == 0;
}

// Runs the tomllib check on pairs of paths (TOML written, tagged JSON it came from).
void checkWithTomllib(const std::vector<std::string>& pairs, const fs::path& anyFile) {
    // The script gets all the pairs as arguments of one process: TOML, JSON, TOML, JSON and so on.
    // anyFile just gives that process a standard input.
    std::vector<std::string> args{"python3", TOMLLIB_CHECK};
    args.insert(args.end(), pairs.begin(), pairs.end());
    const Outcome py = run(args, anyFile);
    EXPECT_EQ(py.status, 0) << py.out << py.err;
    EXPECT_EQ(py.out, "");
}

TEST(Encoder, TrickyValuesReadBack) {
    // In this raw literal the backslash escapes are JSON's, not C++'s. The table t has members
    // named type and value that are themselves objects, so it must be read as a table and not as a
    // tagged value. The numbers include the ends of their ranges: the lowest 64-bit integer, the
    // smallest positive double 5e-324 and the largest finite one. The strings mix control
    // characters, quotes of both kinds and a backslash, which no single TOML string form takes
    // without escapes.
    const std::string in = R"({
        "": {"type": "string", "value": ""},
        "a.b": {"\"q\"": {"type": "string",
                          "value": "\u0000\u0001\u001f\u007f\t\n\r\b\f\\\"'''"}},
        "\u00e9\ud83d\ude00 \ufffd": {"type": "string", "value": "\ufffd\u2028<&>\"\"\""},
        "\u007f\u0000": {"type": "integer", "value": "-9223372036854775808"},
        "floats": [{"type": "float", "value": "nan"}, {"type": "float", "value": "-inf"},
                   {"type": "float", "value": "-0"}, {"type": "float", "value": "5e-324"},
                   {"type": "float", "value": "1.7976931348623157e+308"},
                   {"type": "float", "value": "1e+16"}, {"type": "float", "value": "0.1"}],
        "dates": {"type": "array", "value": [
                   {"type": "datetime", "value": "1979-05-27T07:32:00.000000001+23:59"},
                   {"type": "datetime", "value": "0001-01-01 00:00:00-23:59"}]},
        "times": [{"type": "time-local", "value": "23:59:59.123456789"}],
        "t": {"type": {"type": {"type": "bool", "value": "false"}}, "value": {}},
        "aot": [{"[x]": {"#": {"type": "string", "value": "="}}, "sub": {"e": {}}}, {}],
        "arr": [[{"k": {"type": "string", "value": "v"}}], []]
    })";
    TempDir dir;
    const fs::path json = dir.path / "in.json", toml = dir.path / "out.toml";
    // Binary mode keeps line ends unchanged on Windows. The stream is a temporary that closes at
    // the end of the statement, so the file is complete before the encoder opens it.
    std::ofstream(json, std::ios::binary) << in;
    const Outcome enc = run({ENCODER_BINARY}, json);
    ASSERT_EQ(enc.status, 0) << enc.err;
    std::ofstream(toml, std::ios::binary) << enc.out;
    // The decoder reads it, and what it reads encodes to the same text again.
    const Outcome dec = run({DECODER_BINARY}, toml);
    ASSERT_EQ(dec.status, 0) << dec.err << "\n" << enc.out;
    // The decoder's JSON is compared by encoding it again, as its layout and spelling differ from
    // the handwritten input.
    EXPECT_EQ(encode(dec.out).out, enc.out);
    // The checks above have run by now, but without tomllib the test is still reported as skipped.
    if (!haveTomllib()) GTEST_SKIP() << "no Python 3.11 or later: tomllib check skipped";
    checkWithTomllib({toml.string(), json.string()}, json);
}

TEST(Encoder, ConformanceRoundTrip) {
    // The two literals are joined by the compiler, so CONFORMANCE_DIR must be defined as a string
    // literal.
    const fs::path root = CONFORMANCE_DIR "/valid";
    if (!fs::exists(root)) GTEST_SKIP() << "no conformance cases beside the checkout";
    std::vector<fs::path> cases;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // The .out files hold the tagged JSON expected from decoding, which serves here as the
        // encoder's input.
        if (e.path().extension() == ".out") cases.push_back(e.path());
    }
    // Directory iteration has no fixed order; sorting keeps the numbers in the file names below
    // the same from run to run.
    std::sort(cases.begin(), cases.end());
    // An empty directory would otherwise pass without testing anything.
    ASSERT_FALSE(cases.empty());

    TempDir dir;
    std::vector<std::string> pairs;  // for tomllib: the TOML written, then the expected JSON
    for (size_t i = 0; i < cases.size(); ++i) {
        const fs::path& c = cases[i];
        SCOPED_TRACE(c.string());
        const Outcome enc = run({ENCODER_BINARY}, c);
        // A failed encoding ends the whole test, since there would be no TOML to decode; a
        // mismatch further down lets the remaining cases run.
        ASSERT_EQ(enc.status, 0) << enc.err;
        EXPECT_EQ(enc.err, "");
        // Files are named by index, so cases with the same name in different directories don't
        // overwrite each other.
        const fs::path toml = dir.path / (std::to_string(i) + ".toml");
        std::ofstream(toml, std::ios::binary) << enc.out;
        const Outcome dec = run({DECODER_BINARY}, toml);
        EXPECT_EQ(dec.status, 0) << dec.err << "\n" << enc.out;
        // The round trip must give back the expected file byte for byte.
        EXPECT_EQ(dec.out, readFile(c)) << enc.out;
        pairs.push_back(toml.string());
        pairs.push_back(c.string());
    }
    if (!haveTomllib()) GTEST_SKIP() << "no Python 3.11 or later: tomllib check skipped";
    // 0.toml exists because the list of cases was checked not to be empty; it only serves as
    // standard input.
    checkWithTomllib(pairs, dir.path / "0.toml");
}

}  // namespace
