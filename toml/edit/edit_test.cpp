// The lossless tree: every input written back byte for byte, edits giving exactly the text
// expected, refusals that leave the text alone, and random edits checked against a model.
#include "toml/edit/edit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toml/ast/tessel.hpp"

namespace fs = std::filesystem;

namespace {

using toml::edit::Document;
using toml::edit::Literal;

// Reads in binary mode, so CR LF pairs and trailing bytes reach the byte-for-byte comparisons
// untranslated. A path that cannot be opened raises nothing here: the stream inserts no characters
// and the result is the empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Directory iteration comes in no particular order, so the paths are sorted to make runs and their
// failures follow the same sequence. A directory that is not there gives an empty list instead of
// an exception, which lets a caller choose between skipping and failing.
std::vector<fs::path> tomlFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    if (!fs::is_directory(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().extension() == ".toml") out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Turns a parse result into one string, so two parses can be compared with a single EXPECT_EQ.
// Failed parses all become the same "error" and would compare equal to each other, which is why
// the tests assert that the input was read before they rely on this comparison.
std::string tessel(const toml::ParseResult& r) {
    return r.Table() != nullptr ? toml::ast::MakeTessel(*r.Table()) : "error";
}

// Read losslessly, the text comes back whole and its value is the ordinary parse's.
void expectRoundTrip(const fs::path& path) {
    const std::string text = readFile(path);
    const Document doc = Document::Parse(text);
    // ReadError() is null for text that was read, and the dereference is sound only because gtest
    // evaluates the streamed message when the assertion fails. The assertion returns from this
    // helper alone, so a caller's loop still goes on to the next file.
    ASSERT_TRUE(doc.Ok()) << path << ": " << doc.ReadError()->Text;
    EXPECT_EQ(doc.Write(), text) << path;
    // Equal bytes do not show that the tree's own Value() works, so that reading is compared with
    // a direct parse of the file.
    EXPECT_EQ(tessel(doc.Value()), tessel(toml::Parse(text))) << path;
}

TEST(LosslessRoundTrip, ValidConformanceCases) {
    const auto files = tomlFiles(fs::path(TESSEL_CONFORMANCE_DIR) / "valid");
    // The conformance cases may be absent from a checkout, so an empty list skips the test rather
    // than letting a loop over nothing count as a pass.
    if (files.empty()) GTEST_SKIP() << "no conformance cases beside the checkout";
    for (const auto& f : files) expectRoundTrip(f);
}

TEST(LosslessRoundTrip, RealWorldShapedFiles) {
    const auto files = tomlFiles(TESSEL_EDIT_FIXTURES);
    // Unlike the conformance cases, these files are required: a wrong fixture directory gives an
    // empty list and must fail here, not run zero round trips.
    ASSERT_GE(files.size(), 4U);
    for (const auto& f : files) expectRoundTrip(f);
}

// Builds one key of 100001 parts, so any step that recursed once per part would risk running out
// of stack. Parsing, writing and a lookup by path are called directly; freeing the tree is
// exercised when doc goes out of scope at the end of the test.
TEST(LosslessRoundTrip, KeyOfManyDottedPartsIsReadAndFreedWithoutDeepRecursion) {
    std::string text = "a";
    for (int i = 0; i < 100000; ++i) text += ".a";
    text += " = 1\n";
    Document doc = Document::Parse(text);
    ASSERT_TRUE(doc.Ok());
    EXPECT_EQ(doc.Write(), text);
    // The last five bytes of the text are " = 1\n", so cutting them off leaves the whole dotted
    // key, which serves as the path as it stands. An edit returns its error, so false means that
    // the assignment worked.
    EXPECT_FALSE(doc.Assign(text.substr(0, text.size() - 5), 2));
}

// The text defines a twice. The lossless reader must give the same message as the ordinary parser,
// and a document that could not be read writes as empty text rather than as the part before the
// error.
TEST(LosslessRoundTrip, InvalidTextGivesTheDecodersError) {
    const Document doc = Document::Parse("a = 1\na = 2\n");
    ASSERT_FALSE(doc.Ok());
    EXPECT_EQ(doc.ReadError()->Text, toml::Parse("a = 1\na = 2\n").Error()->Text);
    EXPECT_EQ(doc.Write(), "");
}

// --- Edits that succeed ---

struct EditCase {
    const char* name;
    std::string input;
    // Returns what the edit method returned: none for success, an error for a refusal. The
    // document is passed by reference because the runner inspects it after the call, and a row may
    // make several edits in one function.
    std::function<std::optional<toml::edit::Error>(Document&)> edit;
    std::string expected;
};

TEST(Edits, GiveExactlyTheExpectedText) {
    const std::string manifest = readFile(fs::path(TESSEL_EDIT_FIXTURES) / "cargo_manifest.toml");
    // Builds an expected text from the manifest by one substitution, so a row also demands that
    // all bytes outside that spot stay unchanged. Only the first occurrence of from is replaced,
    // so it must be long enough to be the intended one, and it must occur at all: find would
    // otherwise give npos and replace would throw std::out_of_range.
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string s = manifest;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Some rows rest on a rule that is easy to miss. Appending 3 after "2 # two" puts the new
    // comma before the comment, because behind the # it would be comment text. A root key has to
    // land above the first header, since below it the key would belong to that table. The byte
    // order mark is a separate string literal because a hex escape takes all hex digits that
    // follow, and the a of "a = 1" is one.
    const std::vector<EditCase> cases = {
        {"version bump keeps the trailing comment",                                       manifest,
         [](Document& d) { return d.Assign("package.version", "0.4.0"); },
         replaced("\"0.3.1\"   #",                                                                                                                                                                                                                       "\"0.4.0\"   #")},
        {"dependency joins the aligned pairs",                                                                               manifest,
         [](Document& d) { return d.Insert("dependencies", "anyhow", "1.0"); },
         replaced("clap       = \"4\"\n",                                                                                                                                                                          "clap       = \"4\"\nanyhow     = \"1.0\"\n")},
        {"key goes with its comment lines",                                  "a = 1\n\n# about b\n# more\nb = 2\nc = 3\n",
         [](Document& d) { return d.Erase("b"); },                                             "a = 1\n\nc = 3\n"},
        {"no blank line left doubled",                                                             "a = 1\n\n# b\nb = 2\n\n[t]\n",
         [](Document& d) { return d.Erase("b"); },                                 "a = 1\n\n[t]\n"                                                                                                                                                },
        {"append to a multi-line array with a trailing comma",                                                               manifest,
         [](Document& d) { return d.Append("package.authors", "Linus <l@example.org>"); },
         replaced("\"Grace <grace@example.org>\",\n",
         "\"Grace <grace@example.org>\",\n    \"Linus <l@example.org>\",\n")},
        {"array-of-tables entry after the existing ones",                                     manifest,
         [](Document& d) { return d.AddArrayOfTablesEntry("bin"); },
         replaced("path = \"src/cli.rs\"\n",                                                                                                                          "path = \"src/cli.rs\"\n\n[[bin]]\n")},
        {"value inside an inline table",                      manifest,
         [](Document& d) { return d.Assign("dependencies.serde.version", "1.0.200"); },
         replaced("version = \"1.0\", features",                                           "version = \"1.0.200\", features")},
        {"item of an array inside an inline table",                                                  manifest,
         [](Document& d) { return d.Assign("dependencies.serde.features[0]", "std"); },
         replaced("[\"derive\"]",                                                                                                                           "[\"std\"]")},
        {"key into an inline table",                                       manifest,
         [](Document& d) { return d.Insert("dependencies.serde", "optional", true); },
         replaced("[\"derive\"] }",                                                                                                                                                                                                                        "[\"derive\"], optional = true }")},
        {"append to a single-line array",                                                                               "a = [1, 2]  # two\n",
         [](Document& d) { return d.Append("a", 3); },                                                   "a = [1, 2, 3]  # two\n"                                                                                                                                                                  },
        {"append to a single-line array with a trailing comma",                                             "a = [ 1,2, ]\n",
         [](Document& d) { return d.Append("a", 3); },                                                          "a = [ 1,2,3, ]\n"},
        {"append to an empty array",                                                       "a = [ ]\n",                                                                                                        [](Document& d) { return d.Append("a", 1); },
         "a = [1]\n"},
        {"append under a comment, no trailing comma",                                                             "a = [\n  1,\n  2 # two\n]\n",
         [](Document& d) { return d.Append("a", 3); },                      "a = [\n  1,\n  2, # two\n  3\n]\n"                                                                                                                                                                                                                     },
        {"erase an array item",                                                                     "a = [1, 2, 3]\n",                                                                                                                      [](Document& d) { return d.Erase("a[1]"); },
         "a = [1, 3]\n"                                                                                                                                                                                                               },
        {"erase the last inline member",                                            "t = { x = 1, y = 2 }\n",
         [](Document& d) { return d.Erase("t.y"); },                                              "t = { x = 1 }\n"},
        {"rename keeps the = column",                                                                  "name    = 1\nversion = 2\n",
         [](Document& d) { return d.Rename("name", "id"); },                                                                                "id      = 1\nversion = 2\n"},
        {"rename a dotted key's last part",                                                              "a.b = 1\n",
         [](Document& d) { return d.Rename("a.b", "c d"); },                                  "a.\"c d\" = 1\n"                                                                                                                                                                                                 },
        {"rename inside an inline table",                                                   "t = {x = 1}\n",
         [](Document& d) { return d.Rename("t.x", "y"); },"t = {y = 1}\n"                                                                                                         },
        {"insert into the root before the tables",                                                              "a = 1\n\n[t]\nb = 2\n",
         [](Document& d) { return d.Insert("", "z", "s"); },                                          "a = 1\nz = \"s\"\n\n[t]\nb = 2\n"},
        {"first root key below the file's opening lines",                                                                "# file\n\n# about t\n[t]\nk = 1\n",
         [](Document& d) { return d.Insert("", "x", 1); },
         "# file\n\nx = 1\n\n# about t\n[t]\nk = 1\n"      },
        {"first root key before the first table",                                             "[t]\n",
         [](Document& d) { return d.Insert("", "x", 1); }, "x = 1\n\n[t]\n"                                                                                                                       },
        {"first key after a file of comments",                                    "# only\n",
         [](Document& d) { return d.Insert("", "x", 1); },                                         "# only\nx = 1\n"                                                                                             },
        {"insert follows the indentation",                                                               "[t]\n  a = 1\n",
         [](Document& d) { return d.Insert("t", "b", 2.5); },                                                                       "[t]\n  a = 1\n  b = 2.5\n"                },
        {"insert into an entry of an array of tables",                                                              "[[s]]\nn = 1\n[[s]]\nn = 2\n",
         [](Document& d) { return d.Insert("s[0]", "m", 0); },
         "[[s]]\nn = 1\nm = 0\n[[s]]\nn = 2\n"},
        {"table after its parent's tables",                                                    "[a]\nx = 1\n[a.b]\ny = 2\n[c]\n",
         [](Document& d) { return d.AddTable("a.z"); },"[a]\nx = 1\n[a.b]\ny = 2\n[a.z]\n[c]\n"},
        {"table at the end of a file without a last line end",                                           "x = 1",
         [](Document& d) { return d.AddTable("t"); },                                                      "x = 1\n\n[t]\n"                                                                                                           },
        {"CRLF stays CRLF",                                       "[t]\r\na = 1\r\n",
         [](Document& d) { return d.Insert("t", "b", Literal::Raw("[1, 2]")); },
         "[t]\r\na = 1\r\nb = [1, 2]\r\n"                                                                                                                              },
        {"raw literal forms are kept",                                                               "a = 1\n",
         [](Document& d) { return d.Assign("a", Literal::Raw("0xDEAD_beef")); },
         "a = 0xDEAD_beef\n"},
        {"table with the comment above it",                                                manifest,
         [](Document& d) { return d.Erase("dev-dependencies"); },
         replaced("\n# Only for tests.\n[dev-dependencies]\npretty_assertions = \"1\"\n","")},
        {"entry of an array of tables",                                                             manifest,                                                                                                              [](Document& d) { return d.Erase("bin[0]"); },
         replaced("\n[[bin]]\nname = \"demo\"\npath = \"src/main.rs\"\n",                                                                                                                                                "")},
        {"table to inline table", "[a]\nx = 1\n\n[a.b]\nc = 2\nd = \"s\"\n",
         [](Document& d) { return d.ToInlineTable("a.b"); },
         "[a]\nx = 1\nb = { c = 2, d = \"s\" }\n"                                                                                                                                                  },
        {"inline table to table",
         "[deps]\nserde = { v = \"1\", f = [\"d\"] }  # json\ntoml = \"0.8\"\n\n[z]\n",                                                                    [](Document& d) { return d.ToTable("deps.serde"); },
         "[deps]\ntoml = \"0.8\"\n\n[deps.serde]  # json\nv = \"1\"\nf = [\"d\"]\n\n[z]\n"                         },
        {"inline table to table and back",                                      "[a]\nt = { x = 1 }\n",
         [](Document& d) {
             // The first conversion's error is returned at once, so a failure is reported for the
             // step that caused it. When both steps succeed, the text must equal the input again,
             // so whatever layout the first one adds has to be taken away by the second.
             if (auto err = d.ToTable("a.t")) return err;
             return d.ToInlineTable("a.t");
         },                                                                                       "[a]\nt = { x = 1 }\n"                                                  },
        {"root inline table to the first table",   "# c\nt = {x = 1, y.z = 2}\n",
         [](Document& d) { return d.ToTable("t"); },                                              "# c\n[t]\nx = 1\ny.z = 2\n"                                                                                                                                  },
        {"set replaces a value and keeps its comment",                    "a = 1  # one\n",
         [](Document& d) { return d.Set("a", Literal::Raw("0x10")); },                "a = 0x10  # one\n"                                                                           },
        {"set adds a new key to its table",                                                "[t]\nx = 1\n\n[u]\n",
         [](Document& d) { return d.Set("t.'y z'", "s"); },          "[t]\nx = 1\n\"y z\" = \"s\"\n\n[u]\n"},
        {"set adds a key to an inline table",                                            "t = {x = 1}\n",
         [](Document& d) { return d.Set("t.y", 2); },                               "t = {x = 1, y = 2}\n"                                                                 },
        {"set replaces an array item",           "a = [1, 2]\n",                                                                                  [](Document& d) { return d.Set("a[1]", 3); },
         "a = [1, 3]\n"                                                                                                                                                     },
        {"a value after a byte order mark",
         "\xEF\xBB\xBF"
         "a = 1\n",                                                                                        [](Document& d) { return d.Assign("a", 2); },
         "\xEF\xBB\xBF"
         "a = 2\n"                                                                          },
        {"a first key after a byte order mark",                                                       "\xEF\xBB\xBF[t]\n",
         [](Document& d) { return d.Insert("", "x", 1); },
         "\xEF\xBB\xBF"
         "x = 1\n\n[t]\n"                                                                         },
        {"assign adds a missing key in the layout of its neighbours",                                                                       "[deps]\nserde   = \"1\"\n",
         [](Document& d) { return d.Assign("deps.log", "0.4"); },
         "[deps]\nserde   = \"1\"\nlog     = \"0.4\"\n"                                                                                                                                                         },
        {"assign adds a missing key to an inline table",      "t = { x = 1 }  # c\n",
         [](Document& d) { return d.Assign("t.y", 2); },                                                                                                               "t = { x = 1, y = 2 }  # c\n"                                                                                                                                                   },
        {"string escapes","a = 1\n",                                                                            [](Document& d) { return d.Assign("a", "q\"\\\n\x01"); },
         "a = \"q\\\"\\\\\\n\\u0001\"\n"                                     },
    };
    for (const EditCase& c : cases) {
        // Each row starts from a newly parsed document, so rows do not affect each other and can
        // be added or reordered freely.
        Document doc = Document::Parse(c.input);
        ASSERT_TRUE(doc.Ok()) << c.name;
        const auto err = c.edit(doc);
        // The message is built only when err holds an error, so dereferencing it there is valid.
        // An unexpected refusal ends the whole test at this row, and the later rows do not run.
        ASSERT_FALSE(err) << c.name << ": " << err->Message();
        EXPECT_EQ(doc.Write(), c.expected) << c.name;
        // Parses the edited text again with the ordinary parser. Together with the comparison
        // above, this also catches a row whose expected text was itself typed as invalid TOML.
        EXPECT_TRUE(doc.Value().Ok()) << c.name;
    }
}

// --- Edits that are refused ---

struct RefusedCase {
    // Serves twice: it is parsed to make the document, and it is the text that must still be there
    // after the refusal.
    std::string input;
    std::function<std::optional<toml::edit::Error>(Document&)> edit;
    std::string reason;  // a part of the message
};

TEST(Edits, InvalidOnesAreRefusedWithTheReasonAndChangeNothing) {
    // The raw text "1\nb = 2" would leave a valid document with a second pair if it were pasted
    // in, so checking the result alone would not catch it; the literal itself must be one value.
    // Appending "x" to [1] is the opposite case: the literal is fine, but the array would then mix
    // item types. The rows for "a.b = 1" and "[a.b]" both have a table a without a header, so
    // there is no section of its own to take a new key.
    const std::vector<RefusedCase> cases = {
        {"a = 1\n",            [](Document& d) { return d.Insert("", "a", 2); },                    "already holds a"     },
        {"a.b = 1\n",          [](Document& d) { return d.Insert("a", "c", 2); },                   "dotted keys"         },
        {"[a.b]\n",            [](Document& d) { return d.Insert("a", "c", 2); },                   "no header of its own"},
        {"a = 1\n",            [](Document& d) { return d.Assign("a", Literal::Raw("1\nb = 2")); },
         "not one TOML value"                                                                                             },
        {"a = 1\n",            [](Document& d) { return d.Assign("a", Literal::Raw("[1, 'x']")); },
         "not one TOML value: [1, 'x'] (type mismatch"                                                                    },
        {"a = [1]\n",          [](Document& d) { return d.Append("a", "x"); },                      "invalid"             },
        {"a = 1\n",            [](Document& d) { return d.Assign("c.b", 2); },                      "no key c"            },
        {"a = 1\n",            [](Document& d) { return d.Assign("a.b", 2); },                      "a is not a table"    },
        {"t = {x = 1}\n",      [](Document& d) { return d.Insert("t", "x", 2); },                   "already holds x"     },
        {"a = 1\nb = 2\n",     [](Document& d) { return d.Rename("a", "b"); },                      "already holds b"     },
        {"a = 1\n",            [](Document& d) { return d.AddTable("a"); },                         "already defined"     },
        {"a = 1\n",            [](Document& d) { return d.AddTable("a.b"); },                       "is a value"          },
        {"[a]\n",              [](Document& d) { return d.AddArrayOfTablesEntry("a"); },
         "not as an array of tables"                                                                                      },
        {"[[s]]\n",            [](Document& d) { return d.Insert("s", "k", 1); },                   "array of tables"     },
        {"a = 1\n",            [](Document& d) { return d.Assign("a[", 1); },                       "not a path"          },
        {"a = 1\n",            [](Document& d) { return d.Append("a", 1); },                        "not an array"        },
        {"[a]\n[a.b]\n",       [](Document& d) { return d.ToInlineTable("a"); },                    "under headers"       },
        {"[a]\nx = 1 # one\n", [](Document& d) { return d.ToInlineTable("a"); },                    "comments"            },
        {"[[a]]\nx = 1\n",     [](Document& d) { return d.ToInlineTable("a[0]"); },                 "an entry"            },
        {"a = [1]\n",          [](Document& d) { return d.ToTable("a"); },                          "not an inline table" },
        {"[a]\n[a.b]\n",       [](Document& d) { return d.Erase("a"); },                            "under headers"       },
        {"[a.b]\n",            [](Document& d) { return d.Set("a.c", 1); },                         "no header of its own"},
        {"a = 1\n",            [](Document& d) { return d.Set("b.c", 1); },                         "no key b"            },
        {"a = [1]\n",          [](Document& d) { return d.Set("a[1]", 2); },                        "no item [1]"         },
        {"a = 1\n",            [](Document& d) { return d.Set("a.b", 2); },                         "a is not a table"    },
        {"a = 1\n",            [](Document& d) { return d.Set("", 2); },                            "root table"          },
        {"a = 1\n",            [](Document& d) { return d.Set("a", Literal::Raw("1.2.3")); },
         "not one TOML value: 1.2.3"                                                                                      },
    };
    for (const RefusedCase& c : cases) {
        Document doc = Document::Parse(c.input);
        ASSERT_TRUE(doc.Ok()) << c.input;
        const auto err = c.edit(doc);
        // Asserted rather than expected because the next line dereferences err. The current text
        // is printed so that a wrongly accepted edit shows what it did.
        ASSERT_TRUE(err) << c.input << " took an edit that should be refused: " << doc.Write();
        // Matches only a fragment, so the surrounding wording of a message can change without
        // breaking the row, while a refusal for a different reason still fails.
        EXPECT_NE(err->Message().find(c.reason), std::string::npos) << err->Message();
        // The second half of the contract: a refused edit leaves the bytes exactly as they were,
        // with no partial change.
        EXPECT_EQ(doc.Write(), c.input);
    }
}

TEST(Literals, CheckSaysWhetherTheTextIsOneValue) {
    // The nested array is accepted although its inner arrays hold an integer and a string, because
    // the items of the outer one are both arrays. The multi-line string shows that a line end is
    // allowed when it is part of the value.
    for (const char* good :
         {"1", "'x'", "[[1], [\"a\"]]", "{ a = 1 }", "\"\"\"\nx\"\"\"", "1979-05-27"}) {
        // Check() returns the reason for a refusal, so a good literal is one for which it returns
        // none.
        EXPECT_FALSE(Literal::Raw(good).Check()) << good;
    }
    // Exactly one value means nothing around it either: a leading blank in " 1" and a comment in
    // "1 # c" are refused, though both would be harmless behind an = sign. The last two entries
    // have the outer shape of a value but break a rule inside it, mixed item types and a repeated
    // key.
    for (const char* bad :
         {"", "x", "1.2.3", " 1", "1 # c", "1\nb = 2", "[1, 'x']", "{a = 1, a = 2}"}) {
        EXPECT_TRUE(Literal::Raw(bad).Check()) << bad;
    }
}

// --- Format ---

struct FormatCase {
    const char* name;
    // Also parsed unformatted by the runner, to get the value that the formatted document must
    // still have.
    std::string input;
    std::string expected;
};

TEST(Format, GivesTheOneLayout) {
    const std::vector<FormatCase> cases = {
        {"indentation and spacing go, one space around = and before a comment",
         "  a   =   1   #  c  \n  [ t ]  # h\n\tk=2\n  # own line  \n[[ s ]]\n",                                        "a = 1 #  c\n[t] # h\nk = 2\n# own line\n[[s]]\n"                                   },
        {"blank lines: at most one in a row, none at the start or the end",
         "\n \n# a\n\n\t\n\nb = 1\n\n\n[t]\n\n\n",                                                                      "# a\n\nb = 1\n\n[t]\n"                                                             },
        {"key parts bare where they may be, others as written",
         "\"a\" . 'b' . \"c d\" . 'e\\f' = 1\n\"\\u0067\" = 2\n[ \"x\" . 'y z' . \"\" ]\n[[ 's' . "
         "\"t.u\" ]]\n",                                                                                                "a.b.\"c d\".'e\\f' = 1\ng = 2\n[x.'y z'.\"\"]\n[[s.\"t.u\"]]\n"                    },
        {"values keep their text",
         "n=0xDEAD_beef\nf =  1e3\ns = 'lit'  \nd = 1979-05-27T07:32:00Z\nt = { x=1,y = 2 }\n",                         "n = 0xDEAD_beef\nf = 1e3\ns = 'lit'\nd = 1979-05-27T07:32:00Z\nt = { x=1,y = 2 }\n"},
        {"multi-line arrays lose end blanks and their key's indentation, strings stay",
         "[t]\n  a = [  \n      1,   # one  \n\n      2,\n    ]\n  m = \"\"\"\n  x  \n\"\"\"\n"
         "  s = [\"\"\"\n  y  \n  \"\"\",  \n  ]\n",                                                                    "[t]\na = [\n    1,   # one\n\n    2,\n  ]\nm = \"\"\"\n  x  \n\"\"\"\n"
         "s = [\"\"\"\n  y  \n  \"\"\",\n]\n"                                                                                                           },
        {"CR LF stays, and the last line gets its line end",
         "a = 1\r\n  b = [\r\n 1 ,  \r\n]  \r\n\r\n\r\n# end",                                                          "a = 1\r\nb = [\r\n 1 ,\r\n]\r\n\r\n# end\r\n"                                      },
        {"every line end becomes the first line's",                                     "a = 1\r\nb = [\n1,\n]\n# c\n",
         "a = 1\r\nb = [\r\n1,\r\n]\r\n# c\r\n"                                                                                                                                                             },
        {"a byte order mark stays first",                                               "\xEF\xBB\xBF\n  a = 1\n",
         "\xEF\xBB\xBF"
         "a = 1\n"                                                                                                                                                                                          },
        {"a byte order mark before the key",                                            "\xEF\xBB\xBF  [t]\n",          "\xEF\xBB\xBF[t]\n"                                                                 },
        {"an empty document",                                                           "",                             ""                                                                                  },
        {"a document of blank lines",                                                   " \n\t\n\n",                    ""                                                                                  },
        {"a document of a comment",                                                     "   # x   ",                    "# x\n"                                                                             },
    };
    for (const FormatCase& c : cases) {
        Document doc = Document::Parse(c.input);
        ASSERT_TRUE(doc.Ok()) << c.name << ": " << doc.ReadError()->Text;
        // Format returns nothing and has no refusal to check, so the text and the value below are
        // the only evidence of what it did.
        doc.Format();
        EXPECT_EQ(doc.Write(), c.expected) << c.name;
        // Compares with the value of the original input, not of the expected text, so a row whose
        // expected layout changed the meaning would fail here even if the text matched.
        EXPECT_EQ(tessel(doc.Value()), tessel(toml::Parse(c.input))) << c.name;
    }
}

// Formatting keeps the value, and formatted text formats to itself.
void expectFormatHolds(const std::string& text, const std::string& name) {
    // The three checks below take different routes: the formatted text goes through the ordinary
    // parser, through a newly built document that is formatted again, and last through the same
    // tree formatted a second time.
    Document doc = Document::Parse(text);
    ASSERT_TRUE(doc.Ok()) << name;
    doc.Format();
    const std::string formatted = doc.Write();
    EXPECT_EQ(tessel(toml::Parse(formatted)), tessel(toml::Parse(text))) << name << "\n"
                                                                         << formatted;
    // Starting from the written text rather than from doc shows that the layout is stable by
    // itself and does not depend on anything the first tree remembers.
    Document again = Document::Parse(formatted);
    ASSERT_TRUE(again.Ok()) << name << "\n" << formatted;
    again.Format();
    EXPECT_EQ(again.Write(), formatted) << name;
    // The tree follows the new text: formatting it again changes nothing either.
    doc.Format();
    // A difference here with the check on the reparsed document passing would point at the tree,
    // not at the layout rules: its stored pieces would no longer match the text it had just
    // produced.
    EXPECT_EQ(doc.Write(), formatted) << name;
}

TEST(Format, KeepsTheValueAndIsIdempotentOnValidConformanceCases) {
    const auto files = tomlFiles(fs::path(TESSEL_CONFORMANCE_DIR) / "valid");
    if (files.empty()) GTEST_SKIP() << "no conformance cases beside the checkout";
    // The path is passed as a label only, so that a failure inside the helper names its file.
    for (const auto& f : files) expectFormatHolds(readFile(f), f.string());
}

TEST(Format, KeepsTheValueAndIsIdempotentOnRealWorldShapedFiles) {
    for (const auto& f : tomlFiles(TESSEL_EDIT_FIXTURES))
        expectFormatHolds(readFile(f), f.string());
}

// After a format, edits and positions work on the formatted text.
TEST(Format, EditsAfterwardsLandInTheFormattedText) {
    Document doc = Document::Parse("  # c\n  [ t ]\n    a   = 1  # one\n  [[ s ]]\n");
    ASSERT_TRUE(doc.Ok());
    doc.Format();
    // Asserted because the edits and the line and column numbers below are worked out from exactly
    // this text.
    ASSERT_EQ(doc.Write(), "# c\n[t]\na = 1 # one\n[[s]]\n");
    // The four edits build on one another without parsing again, so each depends on the tree left
    // by the one before. Renaming a to z, for example, must keep the 5 just assigned and the
    // comment behind it, and b must already follow it.
    ASSERT_FALSE(doc.Insert("t", "b", 2));
    ASSERT_FALSE(doc.Assign("t.a", 5));
    ASSERT_FALSE(doc.Rename("t.a", "z"));
    ASSERT_FALSE(doc.Insert("s[0]", "k", true));
    EXPECT_EQ(doc.Write(), "# c\n[t]\nz = 5 # one\nb = 2\n[[s]]\nk = true\n");
    const auto at = doc.Locate("t");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->Key.Line, 2U);
    EXPECT_EQ(at->Key.Column, 2U);
    // The comment line right above the header goes with the table, so only the array-of-tables
    // entry is left.
    ASSERT_FALSE(doc.Erase("t"));
    EXPECT_EQ(doc.Write(), "[[s]]\nk = true\n");
}

// --- Owning values as literals ---

// A program's own type, written through its Convert.
struct Dependency {
    std::string version;
    std::vector<std::string> features;
};

}  // namespace

// The anonymous namespace is closed before this and opened again after it because a specialization
// of a toml template has to be declared in a namespace that encloses toml. It must also come
// before the first use of a Dependency as a literal, which would otherwise instantiate the general
// template. Only To is given, since these tests write the type and never read it back.
template <>
struct toml::Convert<Dependency> {
    static toml::Value To(const Dependency& d) {
        toml::Table t{
            {"version", d.version}
        };
        // An empty list leaves the key out instead of writing features = []. The vector goes
        // through toml::ValueFrom, so its strings are converted item by item into a TOML array.
        if (!d.features.empty()) t.Insert("features", toml::ValueFrom(d.features));
        return t;
    }
};

namespace {

TEST(OwningValues, AreWrittenInOneLineInTheLayoutOfTheDocument) {
    // Both = signs stand in column 9: five letters and three blanks, or four and four. A new key
    // must join that column, so log is written with five blanks behind it.
    const std::string deps = "[deps]\nserde   = \"1\"  # json\ntoml    = \"0.8\"\n";
    // clang-format 14 crashes aligning this table, so it stays as written.
    // clang-format off
    const std::vector<EditCase> cases = {
        {"an owning table joins aligned pairs as an inline table", deps,
         [](Document& d) {
             // A toml::Table is not a Literal, so the argument is converted by Literal's
             // constructor template through toml::ValueFrom. The result goes on one line as an
             // inline table, nested array included.
             return d.Insert("deps", "log",
                             toml::Table{{"version", "0.4"}, {"features", toml::Array{"std"}}});
         },
         "[deps]\nserde   = \"1\"  # json\ntoml    = \"0.8\"\n"
         "log     = { version = \"0.4\", features = [\"std\"] }\n"},
        {"a program's type through its Convert, keeping the comment", deps,
         [](Document& d) { return d.Assign("deps.serde", Dependency{"1.0", {"derive", "std"}}); },
         "[deps]\nserde   = { version = \"1.0\", features = [\"derive\", \"std\"] }  # json\n"
         "toml    = \"0.8\"\n"},
        {"nested arrays and tables inside an array", "a = 1\n",
         [](Document& d) {
             // The inner arrays hold integers and a table, yet this is no mix of item types,
             // because the items of the outer array are both arrays.
             return d.Assign("a", toml::Array{toml::Array{1, 2}, toml::Array{toml::Table{{"b", true}}}});
         },
         "a = [[1, 2], [{ b = true }]]\n"},
        {"a standard container", "a = 1\n",
         [](Document& d) { return d.Assign("a", std::vector<std::vector<int>>{{1}, {}}); },
         "a = [[1], []]\n"},
        {"a map in its keys' order, with a key that needs quotes", "a = 1\n",
         [](Document& d) {
             // A std::map iterates in key order, so "a b" is written before z although it is
             // listed second. The -2 is stored as a double and has to appear as -2.0, because a
             // plain -2 would read back as an integer.
             return d.Assign("a", std::map<std::string, double>{{"z", 0.5}, {"a b", -2}});
         },
         "a = { \"a b\" = -2.0, z = 0.5 }\n"},
        {"strings needing escapes", "[t]\n",
         [](Document& d) {
             // Mixes characters that need an escape with ones that do not: the tab, quotes,
             // backslash, control character and line end are escaped, while the two UTF-8 bytes of
             // the accented letter pass through unchanged. The literal is written on a single line
             // even though the string holds a line end.
             return d.Insert("t", "s", toml::Value("tab\there \"q\" \\ \x01 \xc3\xa9\nend"));
         },
         "[t]\ns = \"tab\\there \\\"q\\\" \\\\ \\u0001 \xc3\xa9\\nend\"\n"},
        {"a date appended to a multi-line array", "d = [\n  1979-05-27,\n]\n",
         [](Document& d) { return d.Append("d", toml::LocalDate{2024, 2, 29}); },
         "d = [\n  1979-05-27,\n  2024-02-29,\n]\n"},
    };
    // clang-format on
    for (const EditCase& c : cases) {
        Document doc = Document::Parse(c.input);
        ASSERT_TRUE(doc.Ok()) << c.name;
        const auto err = c.edit(doc);
        ASSERT_FALSE(err) << c.name << ": " << err->Message();
        // The whole text is compared, so the comments and the alignment of the neighbouring pairs
        // are checked along with the new value.
        EXPECT_EQ(doc.Write(), c.expected) << c.name;
        EXPECT_TRUE(doc.Value().Ok()) << c.name;
    }
}

TEST(OwningValues, ThatTheDialectCannotHoldAreRefusedWithTheReason) {
    // These values can be built in memory, but no text exists for them: an array of an integer and
    // a string, a string with the byte 0xFF, which never occurs in UTF-8, and 29 February in 2023,
    // which is not a leap year.
    const std::vector<RefusedCase> cases = {
        {"a = 1\n",
         [](Document& d) {
             return d.Assign("a", toml::Array{1, "x"});
         },                                                                                            "mix"  },
        {"a = 1\n",   [](Document& d) { return d.Insert("", "b", toml::Value(std::string("\xff"))); },
         "not UTF-8"                                                                                          },
        {"a = [1]\n",
         [](Document& d) {
             return d.Append("a", toml::LocalDate{2023, 2, 29});
         },                                                                                            "range"},
    };
    for (const RefusedCase& c : cases) {
        Document doc = Document::Parse(c.input);
        ASSERT_TRUE(doc.Ok()) << c.input;
        const auto err = c.edit(doc);
        ASSERT_TRUE(err) << c.input << " took an edit that should be refused: " << doc.Write();
        // The wording separates this refusal from the "not one TOML value" given for raw text:
        // here the value could not be turned into text at all. The next check then looks for the
        // specific reason.
        EXPECT_NE(err->Message().find("no TOML text holds the value"), std::string::npos)
            << err->Message();
        EXPECT_NE(err->Message().find(c.reason), std::string::npos) << err->Message();
        EXPECT_EQ(doc.Write(), c.input);
    }
}

TEST(OwningValues, ReadAtAPathAsTheOrdinaryParseReadsThem) {
    // Puts one of each kind of place into a single document: plain values, an array, an inline
    // table with tables nested in an array, a table made only by the dotted key d.e, and an array
    // of tables with two entries.
    Document doc = Document::Parse(
        "top = 'x'\n[srv]\nport = 80  # p\nhosts = [\"a\", 'b']\nt = { x = [{ y = 1 }, { y = 2 }] "
        "}\n"
        "d.e = 1979-05-27T07:32:00Z\n[[s]]\nn = 1\n[[s]]\nn = 2\n");
    ASSERT_TRUE(doc.Ok());
    struct Case {
        std::string path;
        // None stands for a path that must name nothing, so one comparison covers both found and
        // missing values.
        std::optional<toml::Value> expected;
    };
    const toml::Table t{
        {"x", toml::Array{toml::Table{{"y", 1}}, toml::Table{{"y", 2}}}}
    };
    // The key d.e makes d a table without a header, and reading srv.d must still give a whole
    // table. The final 0 is the offset from UTC, written as Z in the text.
    const toml::Table d{
        {"e", toml::OffsetDateTime{{1979, 5, 27}, {7, 32}, 0}}
    };
    const toml::Table srv{
        {"port",  80                   },
        {"hosts", toml::Array{"a", "b"}},
        {"t",     t                    },
        {"d",     d                    }
    };
    const toml::Array s{toml::Table{{"n", 1}}, toml::Table{{"n", 2}}};
    // The later rows fail in different ways: a key that is not there, an index into an integer, an
    // index one past the last item (both arrays have two, so [2] is outside), and a path ending in
    // a dot.
    const std::vector<Case> cases = {
        {"srv.port",     80          },
        {"srv.hosts[1]", "b"         },
        {"srv.t.x[1].y", 2           },
        {"srv.t",        t           },
        {"srv.d",        d           },
        {"s[1]",         s[1]        },
        {"s",            s           },
        {"srv",          srv         },
        {"srv.nope",     std::nullopt},
        {"srv.port[0]",  std::nullopt},
        {"srv.t.x[2]",   std::nullopt},
        {"s[2]",         std::nullopt},
        {"srv.",         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<toml::Value> got = doc.ValueAt(c.path);
        // Compares optionals, so a missing value where one is expected fails here and the
        // write-back below is skipped for it.
        EXPECT_EQ(got, c.expected);
        // Written back where it was read, a value is the same value and the same text.
        if (got) {
            const std::string before = doc.Write();
            // Works on a separate document so that the added key does not show up in the paths
            // read later in the loop. The new key goes into the root table, and a table that was
            // spread over header lines is written there as an inline table.
            Document copy = Document::Parse(before);
            ASSERT_FALSE(copy.Insert("", "copy", *got));
            // Equality has to survive the change of form: s, for instance, is read from two [[s]]
            // sections and comes back from an array of inline tables.
            EXPECT_EQ(copy.ValueAt("copy"), got);
        }
    }
    const std::optional<toml::Value> root = doc.ValueAt("");
    ASSERT_TRUE(root);
    // The empty path must agree with an owning copy of the whole parse, which ties ValueAt to the
    // ordinary reader for the root as well.
    EXPECT_EQ(root, toml::Value(doc.Value().ToTable()));
    // A value read after an edit is the edited one.
    ASSERT_FALSE(doc.Assign("srv.t.x[1].y", "two"));
    // Reads the enclosing table rather than the edited key, so the test shows that the new text is
    // seen from one level up and that the integer has become a string.
    EXPECT_EQ(doc.ValueAt("srv.t.x[1]"), toml::Value(toml::Table{
                                             {"y", "two"}
    }));
}

// --- Paths ---

TEST(Paths, AreReadAsTheViewsReadThem) {
    // The key "q.k" contains a dot and q is an integer, so the bare path q.k must name nothing
    // while the quoted one names the first. The fifth row's path is an escape that decodes to q,
    // so quoted path parts are matched by their decoded name, not by their spelling.
    const std::string text = "a = { b = 1 }\n\"q.k\" = 2\nq = 3\narr = [1, 2]\n";
    const Document doc = Document::Parse(text);
    ASSERT_TRUE(doc.Ok());
    // The same text read by the ordinary parser. Both ways of looking up a path are held to the
    // same table of answers, so they cannot drift apart unnoticed.
    const toml::ParseResult parsed = toml::Parse(text);
    struct Case {
        std::string path;
        bool names;
    };
    const std::vector<Case> cases = {
        {"a . b",       true },
        {" a.b ",       true },
        {"'q.k'",       true },
        {"\"q.k\"",     true },
        {"\"\\u0071\"", true },
        {"arr [ 1 ]",   true },
        {"q.k",         false},
        {"a.",          false},
        {".a",          false},
        {"a..b",        false},
        {"arr[1",       false},
        {"arr[x]",      false},
        {"arr[1]x",     false},
        {"a b",         false},
        {"'q.k",        false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc.Contains(c.path), c.names);
        // Both checks are expectations and not assertions, so a path on which the two readers
        // disagree shows the result of each.
        EXPECT_EQ(static_cast<bool>(parsed.At(c.path)), c.names);
    }
}

// --- Access ---

TEST(Access, SpansAndPositionsOfKeysAndValues) {
    // x stands below the [srv] header, so its path is srv.x although nothing on its own line says
    // so.
    Document doc = Document::Parse("# top\n[srv]\n  port = 80\nx = { 'k' = [1, 22] }\n");
    ASSERT_TRUE(doc.Ok());
    auto at = doc.Locate("srv.port");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->Key.Begin, 14U);
    EXPECT_EQ(at->Key.End, 18U);
    EXPECT_EQ(at->Key.Line, 3U);
    EXPECT_EQ(at->Key.Column, 3U);
    EXPECT_EQ(at->Value.Begin, 21U);
    EXPECT_EQ(at->Value.End, 23U);
    at = doc.Locate("srv.x.k[1]");
    ASSERT_TRUE(at);
    // An array item has no key, so only its value span is checked. In "x = { 'k' = [1, 22] }" the
    // bracket is column 13, the 1 is column 14, and the 22 starts at column 17.
    EXPECT_EQ(doc.Write().substr(at->Value.Begin, at->Value.End - at->Value.Begin), "22");
    EXPECT_EQ(at->Value.Line, 4U);
    EXPECT_EQ(at->Value.Column, 17U);
    at = doc.Locate("srv.x.k");
    ASSERT_TRUE(at);
    // The span covers the key as written, quotes included, although the path names it without
    // them.
    EXPECT_EQ(doc.Write().substr(at->Key.Begin, at->Key.End - at->Key.Begin), "'k'");
    at = doc.Locate("srv");
    ASSERT_TRUE(at);
    EXPECT_EQ(doc.Write().substr(at->Key.Begin, at->Key.End - at->Key.Begin), "srv");
    EXPECT_TRUE(doc.Contains("srv.x.k[0]"));
    EXPECT_FALSE(doc.Contains("srv.x.k[2]"));
    EXPECT_FALSE(doc.Contains("srv.y"));
    // Spans follow the edits before them.
    ASSERT_FALSE(doc.Insert("", "name", "n"));
    // The inserted line name = "n" is 11 bytes with its line end, and a blank line after it adds
    // one more. The key therefore moves by 12 bytes, from 14 to 26, and by two lines, from 3 to 5.
    // The earlier Location is a plain copy of numbers, so it has to be asked for again after an
    // edit.
    at = doc.Locate("srv.port");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->Key.Line, 5U);
    EXPECT_EQ(at->Key.Begin, 26U);
}

// --- Random edits against a model ---

// The model: tables of integers, by name, in a map of tables.
using Model = std::map<std::string, std::map<std::string, int64_t>>;

// The document's value in the model's shape; false when it holds anything else.
bool asModel(const toml::ParseResult& r, Model& out) {
    // Cleared first so that nothing from an earlier call remains. When the function returns false,
    // out may hold only the tables read up to that point and must not be compared.
    out.clear();
    if (!r.Ok()) return false;
    for (const auto& [name, table] : r.Root()) {
        if (table.Type() != toml::ast::ValueType::Table) return false;
        // Indexing creates the entry even if the table has no keys, so an empty [t2] is seen as an
        // empty table and not as a missing one.
        auto& t = out[std::string(name)];
        for (const auto& [key, value] : table) {
            // A value that is not an integer makes the whole document unfit for the model, which
            // would reveal an edit that wrote the wrong kind of value.
            if (!value.As<int64_t>()) return false;
            t[std::string(key)] = *value.As<int64_t>();
        }
    }
    return true;
}

// Every line end a CRLF document is given is a CRLF.
bool onlyCRLF(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The test for i == 0 must come first, because a line end at the very start has no byte
        // before it to look at. A CR without an LF after it is not looked for.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

// With format, the document is formatted every few steps, which must keep its value and
// leave a tree the edits after it work on.
void runRandomEdits(const std::string& input, bool crlf, bool format = false) {
    // The constant seed makes each run with the same standard library repeat the same edits, so a
    // reported step number can be reproduced.
    std::mt19937 rng(22);
    Document doc = Document::Parse(input);
    ASSERT_TRUE(doc.Ok());
    // Must describe the input exactly: the callers pass a text with t0.k0 = 0 and t1.k0 = 1. A
    // change to those texts needs the same change here, or the first comparison fails.
    Model model = {
        {"t0", {{"k0", 0}}},
        {"t1", {{"k0", 1}}}
    };
    // Tables turned inline take the edits of inline tables; t0's first key has a comment
    // behind it, which keeps t0 from turning inline.
    std::set<std::string> inlined;
    // The name of the key in t0 that carries the comment, or empty once that comment is gone. It
    // has to follow renames and erasures, because it decides whether turning t0 inline is expected
    // to work.
    std::string commented = "k0";
    // Gives a number from 0 to n - 1, since the distribution includes both of its bounds. n must
    // be at least 1, because 0 - 1 would wrap round to the largest size_t.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int step = 0; step < 1000; ++step) {
        // Step 0 is included, so the input is formatted before its first edit, and the edits that
        // follow work on a tree that a format has rebuilt.
        if (format && step % 7 == 0) {
            doc.Format();
            Model seen;
            ASSERT_TRUE(asModel(doc.Value(), seen)) << "step " << step << "\n" << doc.Write();
            ASSERT_EQ(seen, model) << "format at step " << step << "\n" << doc.Write();
            // A document parsed from the written text and formatted must give the same bytes,
            // which shows that the edited and formatted tree left nothing for another format to
            // change.
            Document again = Document::Parse(doc.Write());
            again.Format();
            ASSERT_EQ(again.Write(), doc.Write()) << "format at step " << step;
        }
        // Four table names are drawn while the input defines two, so edits on missing tables, and
        // the refusals they must give, occur from the start.
        const std::string table = "t" + std::to_string(pick(4));
        const std::string key = "k" + std::to_string(pick(4));
        const auto value = static_cast<int64_t>(pick(1000));
        const bool hasTable = model.count(table) != 0;
        // The test of hasTable has to come first: model[table] on a missing name would add an
        // empty table to the model and make the later comparison fail. Both flags are taken before
        // the edit, because the model is updated in the cases below.
        const bool hasKey = hasTable && model[table].count(key) != 0;
        std::optional<toml::edit::Error> err;
        bool expectOk = false;
        // Inserts first, so that the other edits find keys to work on; erasing a table least.
        constexpr int ops[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 7, 0, 1, 6};
        // Picks one of 15 entries, so repetition is weight: inserting has 4 chances in 15,
        // assigning 3, erasing a key and renaming 2 each, and the other four operations 1 each.
        switch (ops[pick(std::size(ops))]) {
            case 0:
                err = doc.Insert(table, key, value);
                // Insert never replaces, so it is expected to succeed only for a new key of an
                // existing table. The rule is the same for a table with a header and for one that
                // was turned inline.
                expectOk = hasTable && !hasKey;
                if (expectOk) model[table][key] = value;
                break;
            case 1:
                // Replaces, or adds a key that is not there yet.
                err = doc.Assign(table + "." + key, value);
                // Whether the key exists does not matter here, in contrast to Insert; only a
                // missing table makes the edit fail.
                expectOk = hasTable;
                if (expectOk) model[table][key] = value;
                break;
            case 2:
                err = doc.Erase(table + "." + key);
                expectOk = hasKey;
                if (expectOk) model[table].erase(key);
                // The comment stands on the key's own line and goes with it, so t0 can be turned
                // inline from here on.
                if (expectOk && table == "t0" && key == commented) commented.clear();
                break;
            case 3: {
                const std::string to = "k" + std::to_string(pick(4));
                err = doc.Rename(table + "." + key, to);
                // When to is the same name as key, the table already holds it, so renaming a key
                // to itself is expected to be refused.
                expectOk = hasKey && model[table].count(to) == 0;
                if (expectOk) {
                    // Copying before erasing is sound because expectOk has already ruled out that
                    // both names are equal.
                    model[table][to] = model[table][key];
                    model[table].erase(key);
                    if (table == "t0" && key == commented) commented = to;
                }
                break;
            }
            case 4:
                err = doc.ToInlineTable(table);
                // Three conditions have to hold: the table exists, it is not inline already, and
                // its section has no comment. The model's contents stay as they are, since the
                // conversion changes only the form; only the set of inline tables is updated.
                expectOk =
                    hasTable && inlined.count(table) == 0 && !(table == "t0" && !commented.empty());
                if (expectOk) inlined.insert(table);
                break;
            case 5:
                err = doc.ToTable(table);
                // A table with a header and a missing table are both refused. Membership alone
                // decides this, because erasing a table also takes it out of the set.
                expectOk = inlined.count(table) != 0;
                if (expectOk) inlined.erase(table);
                break;
            case 6:
                err = doc.Erase(table);
                expectOk = hasTable;
                // Done without testing expectOk, since erasing an absent name from a map or set
                // does nothing. The table may be a header section or an inline pair, and the path
                // is the same for both.
                model.erase(table);
                inlined.erase(table);
                // If t0 is added again later it starts empty and without a comment, so the old
                // name must not keep it from turning inline.
                if (table == "t0") commented.clear();
                break;
            default:
                err = doc.AddTable(table);
                expectOk = !hasTable;
                // The index expression is used for its side effect alone: it adds an empty table
                // under that name, which matches a header with no keys below it.
                if (expectOk) model[table];
                break;
        }
        // Compares in both directions, so an edit that succeeds when it should be refused fails
        // just like the reverse. The message is guarded because err holds nothing after a success.
        ASSERT_EQ(!err, expectOk) << "step " << step << ": " << (err ? err->Message() : "") << "\n"
                                  << doc.Write();
        Model seen;
        ASSERT_TRUE(asModel(doc.Value(), seen)) << "step " << step << "\n" << doc.Write();
        // Checked after refused edits too, when the model has not changed, so an edit that reports
        // an error and still alters a value is caught at the step where it happens.
        ASSERT_EQ(seen, model) << "step " << step << "\n" << doc.Write();
        ASSERT_TRUE(!crlf || onlyCRLF(doc.Write())) << "step " << step << "\n" << doc.Write();
    }
}

TEST(RandomEdits, KeepTheDocumentValidAndEqualToTheModel) {
    runRandomEdits("# config\n[t0]\nk0 = 0  # first\n\n[t1]\n  k0   = 1\n", false);
    // The last line has no line end, so an edit that adds a line after it must supply one itself,
    // and it has to be a CR LF like the others.
    runRandomEdits("# config\r\n[t0]\r\nk0 = 0  # first\r\n\r\n[t1]\r\n  k0   = 1", true);
}

TEST(RandomEdits, WorkBetweenFormats) {
    runRandomEdits("# config\n[t0]\nk0 = 0  # first\n\n[t1]\n  k0   = 1\n", false, true);
    // With formatting on, the missing last line end is filled in at step 0, and the CR LF check
    // then covers the line ends that Format writes as well as those from the edits.
    runRandomEdits("# config\r\n[t0]\r\nk0 = 0  # first\r\n\r\n[t1]\r\n  k0   = 1", true, true);
}

}  // namespace
