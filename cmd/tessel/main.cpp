// tessel: TOML at the shell. Checks files and shows where they are wrong, prints one value of
// a document, converts between TOML and JSON, formats files and sets one value in place.
// Exit status 0 on success, 1 for input that is not valid or a value that is not there, 2
// for a usage error.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/tessel/diagnostic.hpp"
#include "cmd/tessel/json.hpp"
#include "tessel/version.hpp"
#include "toml/ast/tessel.hpp"
#include "toml/edit/edit.hpp"
#include "toml/parse/parse.hpp"
#include "toml/write/model.hpp"
#include "toml/write/write.hpp"

namespace {

using tessel::cmd::Colour;
using toml::ast::Value;
using toml::ast::ValueType;

// Also the status when the output cannot be written or an exception reaches main, so 1 covers
// every failure other than a wrong command line.
constexpr int exitInvalid = 1;
// Comes only from usageError, which both run's own checks and a caught UsageError go through.
constexpr int exitUsage = 2;

// --- Help texts ---

constexpr std::string_view mainHelp = R"(Usage: tessel COMMAND [OPTIONS] [ARGUMENTS]

Checks, reads, converts, formats and edits TOML documents.

Commands:
  check [FILE...]       check that each file is valid TOML; show each error with its line
  get PATH [FILE]       print the value at PATH, such as servers[1].name
  to-json [FILE]        print the document as JSON
  from-json [FILE]      print a JSON document as TOML
  fmt [FILE...]         rewrite each file in one layout, comments and values kept
  set PATH VALUE FILE   set the value at PATH, leaving the rest of the file as it is

Options:
  -h, --help            show this help; "tessel COMMAND --help" shows a command's
      --version         show the version

A FILE of "-", or none, is standard input. Exit status: 0 on success, 1 for a document that
is not valid or a value that is not there, 2 for a usage error.
)";

constexpr std::string_view checkHelp = R"(Usage: tessel check [FILE...]

Checks that each FILE is a valid TOML document. Prints nothing when all are; otherwise, for
each file that is not, prints on standard error

  FILE:LINE:COLUMN: message

then the line with a caret under the column, and for a key defined twice, where it was
first defined. Colours are used only on a terminal, and never when NO_COLOR is set or TERM
is "dumb".

Exit status: 0 when every file is valid, 1 when one is not or cannot be read, 2 for a
usage error.
)";

constexpr std::string_view getHelp = R"(Usage: tessel get [OPTIONS] PATH [FILE]

Prints the value at PATH in the document: keys joined by dots, array indexes in brackets,
keys that are not bare in quotes, as in servers[1].name or site."host name".

A string prints as its text, other values as TOML writes them (42, 1.5, true,
1979-05-27T07:32:00Z); tables and arrays print as JSON unless -o says otherwise.

Options:
  -o, --output FORMAT   json (the default) or toml, for tables and arrays; a table in TOML
                        is a document, an array an inline TOML array
      --raw=false       print strings and other values in TOML form ("text" in quotes)
  -h, --help            show this help

Exit status: 0 when the value was printed, 1 when the document is not valid or PATH names
no value, 2 for a usage error.
)";

constexpr std::string_view toJSONHelp = R"(Usage: tessel to-json [OPTIONS] [FILE]

Prints the document as one line of JSON: tables as objects with their keys in byte order,
arrays as arrays, strings and booleans as themselves, integers as numbers (as strings beyond
2^53 in magnitude, where JSON readers that use doubles would round them), floats as numbers
with a fraction or an exponent (inf, -inf and nan as the strings "inf", "-inf", "nan"),
dates and times as strings in RFC 3339 form (1979-05-27T07:32:00Z, 1979-05-27).

Options:
      --tagged          print the tagged JSON of toml-test instead, which keeps every
                        value's type: {"n": {"type": "integer", "value": "1"}}
  -h, --help            show this help

Exit status: 0 when the JSON was printed, 1 when the document is not valid, 2 for a usage
error.
)";

constexpr std::string_view fromJSONHelp = R"(Usage: tessel from-json [FILE]

Reads a JSON document and prints it as TOML, keys in byte order, a table's plain pairs
before its [table] and [[array of tables]] sections. Objects become tables, arrays of
objects arrays of tables, numbers with a fraction or an exponent floats and other numbers
integers; in an array of numbers of which some have a fraction, all are floats. Strings stay
strings, dates in them too. The top level must be an object; null, integers beyond 64 bits
and arrays that mix other kinds of values (a string after integers) are refused.

Options:
  -h, --help            show this help

Exit status: 0 when the TOML was printed, 1 when the input is not JSON or has no TOML
form, 2 for a usage error.
)";

constexpr std::string_view fmtHelp = R"(Usage: tessel fmt [OPTIONS] [FILE...]

Rewrites each FILE in place in one layout, keeping every comment and the order of
everything: no indentation, one space around = and before a comment behind a value, key
parts bare where they may be (others as written), headers as [a.b] and [[a.b]], no blanks
at the ends of lines, at most one blank line in a row and none at the start or the end, and
every line ended as the file's first line is (CR LF stays CR LF). Values keep their text:
numbers, strings and dates are not rewritten, and the lines of a multi-line array or inline
table stay as written, less the blanks at their ends and the indentation their key lost.

A file already in this layout is not written; a file that is not valid is left as it is. A
FILE of "-", or none, formats standard input to standard output.

Options:
      --check           write nothing; print the name of each file fmt would change
  -h, --help            show this help

Exit status: 0 when every file is valid (and, with --check, already in this layout), 1 when
one is not, or cannot be read or written, 2 for a usage error.
)";

// The help texts are raw strings: the backslash in C:\dir below stands as typed, and a closing
// parenthesis followed directly by a quotation mark would end the text early.
constexpr std::string_view setHelp = R"(Usage: tessel set [OPTIONS] PATH VALUE FILE

Sets the value at PATH in FILE and changes nothing else: comments, spacing and the text of
every other value stay. PATH is as for get (servers[1].port). VALUE is TOML as it stands
after "=", so a string needs its quotes: '"1.2.3"', "'C:\dir'", 8080, true, [1, 2],
{ id = 7 }, 1979-05-27.

When PATH names a value, VALUE replaces it (a comment behind it stays). When only its last
key is new, that key is added to the table the rest of PATH names, after the table's keys
and in their layout; the table must be the root, a [table], an entry of an array of tables
or an inline table. Any other edit is refused, with the reason.

FILE is replaced in place by a new file written beside it, with the same permissions, so
that a reader sees the old text or the new. With "-" as FILE, standard input is read and
the result printed.

Options:
      --stdout          print the result instead of replacing FILE
  -h, --help            show this help

Exit status: 0 when the value was set, 1 when VALUE is not one TOML value, FILE is not
valid or cannot be read or written, or the edit is refused, 2 for a usage error.
)";

// --- Output ---

void writeErr(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stderr); }

// Standard output, written through as pieces come; the first failure is kept for the end.
class Stdout {
public:
    // The result speaks for all output so far, not just this piece: after one failure later pieces
    // are dropped and the answer stays false, which tells a tree writer to stop. An empty piece is
    // not handed to fwrite and returns the current state.
    bool Write(std::string_view piece) {
        if (failed_ != 0 || piece.empty()) return failed_ == 0;
        // Cleared first, so that a code left by an earlier call is not taken for the cause. EIO
        // stands in when the write falls short without setting errno.
        errno = 0;
        if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) {
            failed_ = errno != 0 ? errno : EIO;
        }
        return failed_ == 0;
    }
    // The callback holds a pointer to this object, so it must not be called after the object is
    // gone. Failures it meets are kept here for Finish.
    toml::ast::Write Writer() {
        return [this](std::string_view piece) { return Write(piece); };
    }
    // Flushes; a failed write is reported once, and a closed pipe quietly: its reader is gone.
    int Finish() {
        errno = 0;
        // fwrite may only fill the buffer, so an error such as a full disk can first show in this
        // flush. A command's exit status is therefore known only after Finish. An earlier failure
        // is kept, being nearer to the cause.
        if (std::fflush(stdout) != 0 && failed_ == 0) failed_ = errno != 0 ? errno : EIO;
        if (failed_ == 0) return 0;
        // With a reader that stops early, as in "tessel to-json big.toml | head -c 10", nothing is
        // printed but the status is still 1. This works only because main ignores SIGPIPE;
        // otherwise the signal would end the process before the write could fail.
        if (failed_ != EPIPE) {
            writeErr(std::string("tessel: cannot write the output: ") + std::strerror(failed_) +
                     "\n");
        }
        return exitInvalid;
    }

private:
    // The errno value of the first failure; 0 means that everything has worked so far.
    int failed_ = 0;
};

// --- Arguments ---

struct UsageError {
    // The text without program or command name, which run adds when it catches the error. The type
    // does not derive from std::exception, so the handler in main would not catch it: code that
    // throws it must run inside run's try block.
    std::string message;
};

// The options of one command: which there are, which take a value, and what was given.
class Options {
public:
    struct Known {
        std::string_view longName;
        // 0 means there is no short form. It cannot match by accident, because the character it is
        // compared with comes from an argument, which holds no null character.
        char shortName = 0;
        bool takesValue = false;
    };

    explicit Options(std::vector<Known> known) : known_(std::move(known)) {}

    // Splits args into options and positional arguments; "--" ends the options, "-" is an
    // argument. Throws UsageError for an option that is not known or lacks its value.
    void Parse(const std::vector<std::string_view>& args) {
        bool optionsEnd = false;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string_view a = args[i];
            // The size test makes "-" and an empty argument positional, and it also guarantees
            // that a[1] exists below. Options and positional arguments may be mixed in any order
            // until "--".
            if (optionsEnd || a.size() < 2 || a[0] != '-') {
                positional.emplace_back(a);
                continue;
            }
            if (a == "--") {
                optionsEnd = true;
                continue;
            }
            std::string_view name, value;
            bool hasValue = false;
            const Known* option = nullptr;
            if (a[1] == '-') {
                name = a.substr(2);
                // Only the first "=" splits, so a value may contain more of them: "--output=a=b"
                // gives the name "output" and the value "a=b".
                if (const size_t eq = name.find('='); eq != std::string_view::npos) {
                    value = name.substr(eq + 1);
                    name = name.substr(0, eq);
                    hasValue = true;
                }
                for (const Known& s : known_) option = s.longName == name ? &s : option;
            } else {
                for (const Known& s : known_) option = s.shortName == a[1] ? &s : option;
                // Stored under the long name, so that Get and Flag need to know only one spelling:
                // "-o toml" and "--output toml" leave the same entry.
                if (option != nullptr) name = option->longName;
                if (a.size() > 2) {
                    // Text right after a short option is its value, as in "-ojson". A flag takes
                    // none in this form, so short flags cannot be bundled and such an argument is
                    // reported as unknown.
                    if (option == nullptr || !option->takesValue) option = nullptr;
                    value = a.substr(2);
                    hasValue = true;
                }
            }
            if (option == nullptr) throw UsageError{"unknown option " + quoted(a)};
            // The value is then the next argument, whatever it looks like, even one that starts
            // with "-"; advancing i keeps it from being read again as an option. A flag never
            // takes the next argument, so its value can come only through "=", as in
            // "--raw=false".
            if (option->takesValue && !hasValue) {
                if (i + 1 == args.size())
                    throw UsageError{"option " + quoted(a) + " needs a value"};
                value = args[++i];
                hasValue = true;
            }
            given.emplace_back(std::string(name),
                               hasValue ? std::optional<std::string>(value) : std::nullopt);
        }
    }

    // The value given last for an option, or none; an option given without a value has "".
    std::optional<std::string> Get(std::string_view name) const {
        // Later entries overwrite earlier ones: "-o json -o toml" gives "toml".
        std::optional<std::string> v;
        for (const auto& [n, value] : given) {
            if (n == name) v = value.value_or("");
        }
        return v;
    }
    // A flag's setting: off when not given, on when given alone, else its value read as a
    // boolean.
    bool Flag(std::string_view name) const {
        // Each occurrence is checked, not just the one that counts, so "--check=maybe --check" is
        // still refused. So is "--check=", whose value is present but empty, unlike that of a
        // plain "--check".
        for (const auto& [n, value] : given) {
            if (n == name && value && *value != "true" && *value != "false") {
                throw UsageError{"option --" + std::string(name) + " takes true or false, not " +
                                 quoted(*value)};
            }
        }
        const std::optional<std::string> v = Get(name);
        // A flag given alone comes back from Get as "", which is not "false" and so means on.
        return v && *v != "false";
    }
    // Tells a flag that was not given from one that was switched off; get needs this because its
    // raw option is on by default.
    bool Given(std::string_view name) const { return Get(name).has_value(); }

    // The arguments that are not options, in the order given, as copies. Each command checks their
    // number itself.
    std::vector<std::string> positional;

private:
    static std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

    std::vector<Known> known_;
    // One entry per option in command-line order, repeats included, since Get relies on the last
    // one winning. An entry without a value is a flag given alone.
    std::vector<std::pair<std::string, std::optional<std::string>>> given;
};

// --- Input ---

struct Input {
    std::string name;  // as messages show it
    // The bytes exactly as read. DescribeError takes its source lines from here, and fmt and set
    // compare their result with it to see whether a file needs writing.
    std::string text;
};

// Reads a file, or standard input for "-"; on failure the message says why.
std::optional<std::string> read(const std::string& path, Input& in) {
    // The text is appended to in, so in must come in empty; each caller passes a new Input. The
    // name is set before anything can fail.
    const bool standardInput = path == "-";
    in.name = standardInput ? "<stdin>" : path;
    std::FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "cannot open " + path + ": " + std::strerror(errno);
    char buf[65536];
    errno = 0;
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        in.text.append(buf, n);
        // A short count means the end of the input or an error, and ferror below tells which. An
        // input of exactly 65536 bytes takes a second round, which reads 0 bytes and ends the
        // loop.
        if (n < sizeof buf) break;
    }
    // Worked out before fclose, which releases f and may change errno.
    const int cause = std::ferror(f) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (!standardInput) std::fclose(f);
    if (cause != 0) return "cannot read " + in.name + ": " + std::strerror(cause);
    return std::nullopt;
}

// Looks at standard error because the messages go there; standard output may be redirected without
// changing the colours. An empty NO_COLOR counts as not set.
Colour colourOfStderr() {
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const bool wanted = (noColour == nullptr || *noColour == '\0') &&
                        (term == nullptr || std::string_view(term) != "dumb");
    return wanted && isatty(STDERR_FILENO) == 1 ? Colour::On : Colour::Off;
}

// Reads and parses the single input of a command: the file at path, or standard input. On
// failure the message is written and false returned.
bool readDocument(const std::string& path, Input& in, tessel::cmd::Parsed& parsed) {
    // By the time false is returned the message has been written, so callers just return
    // exitInvalid and add nothing.
    if (auto err = read(path, in)) {
        writeErr("tessel: " + *err + "\n");
        return false;
    }
    parsed = tessel::cmd::ParseText(in.text);
    if (parsed.Result) return true;
    writeErr(tessel::cmd::DescribeError(in.name, in.text, parsed, colourOfStderr()));
    return false;
}

// Reads the file at path, or standard input, for an edit; on failure the message is written
// and none returned.
std::optional<toml::edit::Document> readEditable(const std::string& path, Input& in) {
    if (auto err = read(path, in)) {
        writeErr("tessel: " + *err + "\n");
        return std::nullopt;
    }
    toml::edit::Document doc = toml::edit::Document::Parse(in.text);
    if (doc.Ok()) return doc;
    // The text is parsed a second time because DescribeError works from a Parsed. It dereferences
    // that result's error, so the edit parser may refuse only texts that ParseText refuses too.
    writeErr(tessel::cmd::DescribeError(in.name, in.text, tessel::cmd::ParseText(in.text),
                                        colourOfStderr()));
    return std::nullopt;
}

// Replaces the file at path by text: a new file in the same folder, with the old one's
// permissions, renamed over it, so that no reader sees part of a text. Through a link, the
// file it leads to is replaced and the link stays.
std::optional<std::string> replaceFile(const std::string& path, std::string_view text) {
    // Takes the cause as an argument because errno may have changed by the time the message is
    // made, as after the unlink at the end.
    const auto failed = [&path](int cause) {
        return "cannot write " + path + ": " + std::strerror(cause);
    };
    std::error_code ec;
    // Renaming over a symbolic link would replace the link itself, so the path is resolved first.
    // This needs the file to exist; both callers have just read it.
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) return "cannot write " + path + ": " + ec.message();
    struct stat was {};
    if (stat(target.c_str(), &was) != 0) return failed(errno);
    // Not named after the file, whose name may leave no room for more.
    std::string temp = (target.parent_path() / ".tessel-XXXXXX").string();
    // mkstemp creates a new file and writes its name over the X's in temp. Being in the target's
    // own folder keeps the rename below within one directory; a rename cannot cross file systems.
    const int fd = mkstemp(temp.data());
    if (fd < 0) return failed(errno);
    int cause = 0;
    // One write may take only part of the text: if 4096 of 10000 bytes go out, the next round
    // offers the remaining 5904. An interrupted call is repeated. From here on a step runs only
    // while cause is 0, so the first failure is the one reported.
    for (size_t done = 0; done < text.size() && cause == 0;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            cause = errno;
        }
    }
    // The owner and group stay where the system lets this user keep them.
    if (cause == 0 && (was.st_uid != geteuid() || was.st_gid != getegid()) &&
        fchown(fd, was.st_uid, was.st_gid) != 0 && errno != EPERM) {
        cause = errno;
    }
    // mkstemp makes the file readable and writable by its owner alone, so the old mode has to be
    // put back. This comes after fchown, since a change of owner can clear the set-user-ID and
    // set-group-ID bits. The mask drops the file type: 0100644 becomes 0644.
    if (cause == 0 && fchmod(fd, was.st_mode & 07777) != 0) cause = errno;
    // The data goes to disk before the rename, so that after a crash the name does not lead to a
    // new file whose contents were never stored.
    if (cause == 0 && fsync(fd) != 0) cause = errno;
    // Runs after a failure as well, to release the descriptor, but its own error counts only when
    // nothing failed before it.
    if (close(fd) != 0 && cause == 0) cause = errno;
    if (cause == 0 && std::rename(temp.c_str(), target.c_str()) != 0) cause = errno;
    if (cause == 0) return std::nullopt;
    // Reached only on failure, when the target still has its old text; this removes the unfinished
    // copy beside it.
    unlink(temp.c_str());
    return failed(cause);
}

// --- Commands ---

int check(const Options& opts) {
    std::vector<std::string> paths = opts.positional;
    if (paths.empty()) paths.emplace_back("-");
    const Colour colour = colourOfStderr();
    bool allValid = true;
    for (const std::string& path : paths) {
        Input in;
        if (auto err = read(path, in)) {
            writeErr("tessel: " + *err + "\n");
            allValid = false;
            // One bad file does not end the run: the rest are still checked, and allValid
            // remembers the failure for the exit status.
            continue;
        }
        const tessel::cmd::Parsed parsed = tessel::cmd::ParseText(in.text);
        if (parsed.Result) continue;
        writeErr(tessel::cmd::DescribeError(in.name, in.text, parsed, colour));
        allValid = false;
    }
    return allValid ? 0 : exitInvalid;
}

// The TOML text of a scalar, an array or an inline table as a value of a pair: what the
// writer writes after "v = ".
std::optional<std::string> tomlValueText(const Value& value, std::string& problem) {
    // The value is put under a key in a table of its own, because the writer is called on whole
    // documents, and the text around it is cut off again below.
    toml::ast::Table root;
    root.Set("v", const_cast<Value*>(&value));  // read only: the writer does not change it
    std::string out;
    if (auto err = toml::write::Document(out, root)) {
        problem = err->Message();
        return std::nullopt;
    }
    constexpr std::string_view prefix = "v = ";
    // A value written as a section, such as a table under a [v] header, does not start with "v = "
    // and is refused here. Empty output fails the comparison too, so back() is never called on an
    // empty string.
    if (out.compare(0, prefix.size(), prefix) != 0 || out.back() != '\n') {
        problem = "the value has no inline TOML form";
        return std::nullopt;
    }
    // For 42 the document is "v = 42" and a line feed, 7 characters: skipping 4 and taking 7 - 4 -
    // 1 = 2 leaves "42".
    return out.substr(prefix.size(), out.size() - prefix.size() - 1);
}

// A copy of the tables and arrays of value in arena, with every array of tables made a plain
// array of inline tables; scalars are shared. Walks with a stack of its own.
Value* inlineCopy(const Value& value, toml::ast::Arena& arena) {
    namespace model = toml::write::model;
    // A container of the source and its still empty copy, waiting to be filled.
    struct Pending {
        const Value* from;
        Value* to;
    };
    // Gives a new, empty table or array for a container and the same pointer for a scalar. That is
    // why the loop below can compare pointers to see whether an item has contents to copy. The
    // false makes each array a plain one, whatever the source was.
    auto shallow = [&arena](const Value& v) -> Value* {
        if (v.IsTable()) return model::newTable(arena).first;
        if (v.IsArray()) return model::newArray(arena, false).first;
        return const_cast<Value*>(&v);  // shared, never changed
    };
    Value* top = shallow(value);
    std::vector<Pending> pending{
        {&value, top}
    };
    // Each copy is linked into its parent before it is filled, so taking the last pending one
    // first does not change the order of keys or items in the result.
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        if (p.from->IsTable()) {
            for (const toml::ast::TableEntry e : *p.from->TableData()) {
                Value* item = shallow(*e.Value);
                p.to->TableData()->Set(e.Key, item);
                if (item != e.Value) pending.push_back({e.Value, item});
            }
        } else if (p.from->IsArray()) {
            for (const Value* v : *p.from->ArrayData()) {
                Value* item = shallow(*v);
                (void)p.to->ArrayData()->Append(item);  // the items of an array agree in type
                if (item != v) pending.push_back({v, item});
            }
        }
    }
    // The result points both into arena and to the scalars of value, so both must outlive it.
    return top;
}

int get(const Options& opts) {
    // The command line is checked before any input is read, so a usage error does not first wait
    // for standard input.
    if (opts.positional.empty() || opts.positional.size() > 2) {
        throw UsageError{"get takes a PATH and at most one FILE"};
    }
    const std::string format = opts.Get("output").value_or("json");
    if (format != "json" && format != "toml") {
        throw UsageError{"the output format is json or toml, not '" + format + "'"};
    }
    // On unless switched off: no option and a plain "--raw" both give true, "--raw=false" gives
    // false. Flag alone would read the missing option as off.
    const bool raw = !opts.Given("raw") || opts.Flag("raw");
    const std::string& path = opts.positional[0];
    Input in;
    tessel::cmd::Parsed parsed;
    if (!readDocument(opts.positional.size() == 2 ? opts.positional[1] : "-", in, parsed)) {
        return exitInvalid;
    }
    const toml::View view = parsed.Result.At(path);
    if (!view) {
        writeErr("tessel: no value at '" + path + "' in " + in.name + "\n");
        return exitInvalid;
    }
    // A reference into the tree that parsed holds, so parsed has to stay alive until the value is
    // written.
    const Value& value = *view.Raw();
    Stdout out;
    std::string problem;
    // The output format plays no part for scalars. A raw string goes out without quotes or
    // escapes; a number, boolean or date always takes the TOML form, as does a string with
    // "--raw=false".
    if (!value.IsTable() && !value.IsArray()) {
        if (raw && value.Type() == ValueType::String) {
            out.Write(value.StringData());
        } else if (auto text = tomlValueText(value, problem)) {
            out.Write(*text);
        } else {
            writeErr("tessel: " + path + ": " + problem + "\n");
            return exitInvalid;
        }
        out.Write("\n");
        return out.Finish();
    }
    if (format == "json") {
        // The line feed follows only complete JSON, so output that was cut short does not end like
        // a finished line. Finish reports the failure that out has kept.
        if (tessel::cmd::WritePlainJSON(value, out.Writer())) out.Write("\n");
        return out.Finish();
    }
    // The TOML is built in memory first, so a problem found by the writer leaves standard output
    // empty.
    std::string text;
    if (value.IsTable()) {
        if (auto err = toml::write::Document(text, *value.TableData())) problem = err->Message();
    } else {
        // Needed only for the copy; what leaves this block is text. Without inlineCopy an array of
        // tables would come out as [[v]] sections, which tomlValueText refuses.
        toml::ast::Arena arena;
        if (auto inlineText = tomlValueText(*inlineCopy(value, arena), problem)) {
            text = *inlineText + "\n";
        }
    }
    if (!problem.empty()) {
        writeErr("tessel: " + path + ": " + problem + "\n");
        return exitInvalid;
    }
    out.Write(text);
    return out.Finish();
}

int toJSON(const Options& opts) {
    if (opts.positional.size() > 1) throw UsageError{"to-json takes at most one FILE"};
    // Read before the input, so that a wrong value such as "--tagged=x" is reported as a usage
    // error at once.
    const bool tagged = opts.Flag("tagged");
    Input in;
    tessel::cmd::Parsed parsed;
    if (!readDocument(opts.positional.empty() ? "-" : opts.positional[0], in, parsed)) {
        return exitInvalid;
    }
    Stdout out;
    const toml::ast::Table& root = *parsed.Result.Table();
    const bool written = tagged ? toml::ast::WriteTessel(root, out.Writer())
                                : tessel::cmd::WritePlainJSON(root, out.Writer());
    // Written only after the whole document went out; otherwise the missing line feed marks the
    // output as incomplete.
    if (written) out.Write("\n");
    return out.Finish();
}

int fromJSON(const Options& opts) {
    if (opts.positional.size() > 1) throw UsageError{"from-json takes at most one FILE"};
    Input in;
    if (auto err = read(opts.positional.empty() ? "-" : opts.positional[0], in)) {
        writeErr("tessel: " + *err + "\n");
        return exitInvalid;
    }
    // Declared before root, which is filled with values made in this arena, so that it is
    // destroyed after root.
    toml::ast::Arena arena;
    toml::ast::Table root;
    if (auto problem = tessel::cmd::ReadPlainJSON(in.text, arena, root)) {
        std::string where = in.name;
        if (problem->Line != 0) {
            where += ":" + std::to_string(problem->Line) + ":" + std::to_string(problem->Column);
        }
        writeErr(where + ": " + problem->Message +
                 (problem->Pointer.empty() ? "" : " at " + problem->Pointer) + "\n");
        return exitInvalid;
    }
    std::string text;
    if (auto err = toml::write::Document(text, root)) {
        writeErr(in.name + ": " + err->Message() + "\n");
        return exitInvalid;
    }
    Stdout out;
    out.Write(text);
    return out.Finish();
}

int fmt(const Options& opts) {
    const bool checkOnly = opts.Flag("check");
    std::vector<std::string> paths = opts.positional;
    if (paths.empty()) paths.emplace_back("-");
    // Shared by all files, so that a failed write is reported once, after the last of them.
    Stdout out;
    bool allDone = true;
    for (const std::string& path : paths) {
        Input in;
        std::optional<toml::edit::Document> doc = readEditable(path, in);
        if (!doc) {
            allDone = false;
            continue;
        }
        doc->Format();
        const std::string text = doc->Write();
        if (checkOnly) {
            // With "--check" a file that would change is listed and also turns the exit status to
            // 1; nothing is written to it.
            if (text != in.text) {
                out.Write(in.name + "\n");
                allDone = false;
            }
        } else if (path == "-") {
            // Written even when formatting changed nothing, since whoever reads the output expects
            // the whole document. A named file in the same case is left untouched.
            out.Write(text);
        } else if (text != in.text) {
            if (auto err = replaceFile(path, text)) {
                writeErr("tessel: " + *err + "\n");
                allDone = false;
            }
        }
    }
    // Called before allDone is looked at, so that the output is flushed and a write error reported
    // even when some file has already failed.
    const int written = out.Finish();
    return allDone ? written : exitInvalid;
}

int set(const Options& opts) {
    if (opts.positional.size() != 3) {
        throw UsageError{"set takes a PATH, a VALUE and a FILE (\"-\" for standard input)"};
    }
    const std::string& path = opts.positional[0];
    const std::string& value = opts.positional[1];
    const std::string& file = opts.positional[2];
    // Standard input has no file to replace, so "-" implies "--stdout".
    const bool toStdout = opts.Flag("stdout") || file == "-";
    const toml::edit::Literal literal = toml::edit::Literal::Raw(value);
    // Checked on its own before the file is opened, so that a mistake in VALUE is reported as such
    // and not as a problem of the document.
    if (auto bad = literal.Check()) {
        // A bare word is most likely a string without its quotes.
        const bool word = !value.empty() && value.find_first_of("\"'[{\\") == std::string::npos;
        writeErr("tessel: " + bad->Message() +
                 (word ? "; a string goes in quotes, as in '\"" + value + "\"'" : "") + "\n");
        return exitInvalid;
    }
    Input in;
    std::optional<toml::edit::Document> doc = readEditable(file, in);
    if (!doc) return exitInvalid;
    // A refused edit ends here, before anything is written, so the file keeps its text.
    if (auto err = doc->Set(path, literal)) {
        writeErr("tessel: cannot set '" + path + "' in " + in.name + ": " + err->Message() + "\n");
        return exitInvalid;
    }
    const std::string text = doc->Write();
    if (toStdout) {
        Stdout out;
        out.Write(text);
        return out.Finish();
    }
    // Setting a value to the text it already has succeeds without replacing the file. Output to
    // "--stdout" was handled above and is printed in either case.
    if (text == in.text) return 0;
    if (auto err = replaceFile(file, text)) {
        writeErr("tessel: " + *err + "\n");
        return exitInvalid;
    }
    return 0;
}

struct Command {
    std::string_view name;
    std::string_view help;
    // What Options accepts for this command; anything else is an unknown option. "-h" and "--help"
    // are missing here because run deals with them before parsing.
    std::vector<Options::Known> options;
    // Returns the exit status, and may throw UsageError for arguments that do not fit.
    int (*run)(const Options&);
};

// Built on the first call and kept until the process ends, so pointers to its entries, such as the
// one run holds, stay valid.
const std::vector<Command>& commands() {
    static const std::vector<Command> all{
        {"check",     checkHelp,    {},                                         check   },
        {"get",       getHelp,      {{"output", 'o', true}, {"raw", 0, false}}, get     },
        {"to-json",   toJSONHelp,   {{"tagged", 0, false}},                     toJSON  },
        {"from-json", fromJSONHelp, {},                                         fromJSON},
        {"fmt",       fmtHelp,      {{"check", 0, false}},                      fmt     },
        {"set",       setHelp,      {{"stdout", 0, false}},                     set     },
    };
    return all;
}

int usageError(std::string_view command, const std::string& message) {
    // An empty command stands for the program itself, for errors found before a command is known.
    // For get, both the message and the hint say "tessel get".
    const std::string name = command.empty() ? "tessel" : "tessel " + std::string(command);
    writeErr(name + ": " + message + "\nTry '" + name + " --help'.\n");
    return exitUsage;
}

int run(const std::vector<std::string_view>& args) {
    if (args.empty()) return usageError("", "a command is needed");
    const std::string_view first = args[0];
    if (first == "-h" || first == "--help" || first == "help") {
        // Only the word "help" takes a command name; "-h" and "--help" in first place show the
        // main help whatever follows.
        if (first == "help" && args.size() > 1) {
            for (const Command& c : commands()) {
                if (c.name == args[1]) {
                    std::fwrite(c.help.data(), 1, c.help.size(), stdout);
                    return Stdout().Finish();
                }
            }
            return usageError("", "no command '" + std::string(args[1]) + "'");
        }
        std::fwrite(mainHelp.data(), 1, mainHelp.size(), stdout);
        return Stdout().Finish();
    }
    if (first == "--version") {
        const std::string v = std::string("tessel ") + tessel::Version + "\n";
        std::fwrite(v.data(), 1, v.size(), stdout);
        return Stdout().Finish();
    }
    const Command* command = nullptr;
    for (const Command& c : commands()) command = c.name == first ? &c : command;
    if (command == nullptr) {
        // A lone "-" is reported as an unknown command, since elsewhere it stands for standard
        // input and is not an option.
        if (first.size() > 1 && first[0] == '-') {
            return usageError("", "unknown option '" + std::string(first) + "'");
        }
        return usageError("", "no command '" + std::string(first) + "'");
    }
    const std::vector<std::string_view> rest(args.begin() + 1, args.end());
    // Done before the options are parsed, so that help is shown even when the rest of the line is
    // wrong, as in "tessel get --bogus --help". After "--" the same words are ordinary arguments.
    for (const std::string_view a : rest) {
        if (a == "--") break;
        if (a == "-h" || a == "--help") {
            std::fwrite(command->help.data(), 1, command->help.size(), stdout);
            return Stdout().Finish();
        }
    }
    // One handler serves both the parser and the command, so a wrong option and a wrong number of
    // arguments are reported in the same form, under the command's name.
    try {
        Options opts(command->options);
        opts.Parse(rest);
        return command->run(opts);
    } catch (const UsageError& e) {
        return usageError(command->name, e.message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe shows as a failed write, handled where the output ends.
    std::signal(SIGPIPE, SIG_IGN);
    // Views of argv, which lasts as long as the process; Options makes copies of what it keeps.
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // What throws past run() (running out of memory) still ends as one line and status 1.
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel: %s\n", e.what());
        return exitInvalid;
    }
}
