// End-to-end tests: the built decoder run on files of cases and on the conformance cases.
//
// A case file holds cases one after another:
//   ### name
//   --- args -v --          (optional; arguments split at spaces)
//   --- stdin               (lines, each ending in a line feed)
//   --- stdin nonl          (the same without the last line feed)
//   --- stdin esc           (one text with C escapes \n \r \t \\ \xHH, no implicit line feeds)
//   --- stdout / --- stderr (lines, each ending in a line feed; absent means empty)
//   --- status N            (default 0)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

using runprogram::Outcome;
using runprogram::readFile;

// Runs the decoder with input on standard input and both outputs captured, or standard output
// sent to stdoutPath when one is given.
Outcome runDecoder(const std::string& input, const std::vector<std::string>& args,
                   const fs::path& stdoutPath = {}) {
    // The decoder's path goes first because run takes args[0] as the program to start. An empty
    // stdoutPath leaves standard output captured in the outcome.
    std::vector<std::string> argv{TESSEL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runprogram::runOnText(argv, input, stdoutPath);
}

// One case of a file. The defaults are what a case gets when it leaves a section out; file and
// name only label a failure.
struct Case {
    std::string name;
    std::string file;
    std::vector<std::string> args;
    std::string stdinText;
    std::string stdoutText;
    std::string stderrText;
    int status = 0;
};

// Walks s once and turns each escape into its byte. An unknown escape keeps its backslash, so \q
// stays two characters, and a lone backslash at the end is copied as it is. After \x two hex
// digits are expected; std::stoi throws if none follows.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x':
                // i stands on the x, so the digits are at i + 1 and i + 2: \x41 gives the letter
                // A. Adding 2 leaves i on the last digit, and the loop's own ++i moves past it.
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default:
                out += '\\';
                out += e;
        }
    }
    return out;
}

// Reads each file line by line as a small state machine: section is the open section's name, mode
// its second word, and target the text that plain lines are added to, or null where they are
// dropped. A text is trimmed only when a new header, a new case or the end of the file closes its
// section.
std::vector<Case> loadCases() {
    std::vector<Case> cases;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(TESSEL_CASES_DIR)) {
        if (entry.path().extension() == ".cases") files.push_back(entry.path());
    }
    // The order of a directory iterator is unspecified; sorting runs the cases in the same order
    // each time.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::istringstream in(readFile(file));
        std::string line, section, mode;
        std::string* target = nullptr;
        // Blank lines between cases belong to no section.
        auto finishSection = [&]() {
            std::string* t = nullptr;
            if (section == "stdin") t = &cases.back().stdinText;
            if (section == "stdout") t = &cases.back().stdoutText;
            if (section == "stderr") t = &cases.back().stderrText;
            // Before the first section, and after args or status, there is no text to trim.
            if (t == nullptr) return;
            while (t->size() >= 2 && t->compare(t->size() - 2, 2, "\n\n") == 0) t->pop_back();
            // The loop above stops at one line feed, so a section of blank lines only is left as
            // "\n" and has to become empty here.
            if (*t == "\n") t->clear();
            if (section == "stdin" && mode == "nonl" && !t->empty()) t->pop_back();
            // The line feed that ended the last line goes before the escapes are read, so that the
            // text ends just where it was written to: a\r\n gives a, CR, LF and nothing more.
            if (section == "stdin" && mode == "esc") {
                if (!t->empty()) t->pop_back();
                *t = unescape(*t);
            }
        };
        while (std::getline(in, line)) {
            if (line.rfind("### ", 0) == 0) {
                // cases.back() is still the case before, so its last section must be closed before
                // the new case is pushed. At the first case of a later file section is empty and
                // the call changes nothing.
                if (!cases.empty()) finishSection();
                Case c;
                c.name = line.substr(4);
                c.file = file.filename().string();
                cases.push_back(std::move(c));
                section.clear();
                target = nullptr;
                continue;
            }
            // Until a first case exists, cases.back() must not be used.
            if (cases.empty()) continue;
            // A line that starts like this is taken as a header even inside a text. Standard input
            // can still hold one by way of esc, with \x2D for the first dash.
            if (line.rfind("--- ", 0) == 0) {
                finishSection();
                std::istringstream words(line.substr(4));
                words >> section;
                mode.clear();
                target = nullptr;
                if (section == "args") {
                    std::string a;
                    while (words >> a) cases.back().args.push_back(a);
                } else if (section == "status") {
                    words >> cases.back().status;
                } else {
                    words >> mode;
                    if (section == "stdin") target = &cases.back().stdinText;
                    if (section == "stdout") target = &cases.back().stdoutText;
                    if (section == "stderr") target = &cases.back().stderrText;
                }
                continue;
            }
            // getline drops the line feed, so it is put back, also for a last line that had none.
            if (target != nullptr) *target += line + "\n";
        }
        // No header follows the last section of a file, so it is closed here.
        if (!cases.empty()) finishSection();
    }
    return cases;
}

// The assertion keeps an empty case directory from passing with nothing run. The checks in the
// loop are EXPECT, so one failing case does not stop those after it.
TEST(Decoder, CaseFiles) {
    const std::vector<Case> cases = loadCases();
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.name);
        const Outcome r = runDecoder(c.stdinText, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.stdoutText);
        EXPECT_EQ(r.err, c.stderrText);
    }
}

// Output that cannot be written, whether the document is small or fills many pieces, is an
// error of its own with the system's reason, and not a success.
TEST(Decoder, WriteFailure) {
    const fs::path full = "/dev/full";
    if (!fs::exists(full)) GTEST_SKIP() << "no " << full;
    std::string big;
    // Each key is different because TOML forbids defining one twice. The lines add up to about
    // 409,000 bytes.
    for (int i = 0; i < 20000; ++i) big += "k" + std::to_string(i) + " = \"some text\"\n";
    for (const std::string& input : {std::string("a = 1\n"), big}) {
        const Outcome r = runDecoder(input, {}, full);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error writing output: No space left on device\n");
    }
}

// Searches dir and its subdirectories. A missing directory gives an empty list, on which the tests
// skip themselves, where the iterator would throw.
std::vector<fs::path> conformanceInputs(const fs::path& dir) {
    std::vector<fs::path> inputs;
    if (!fs::exists(dir)) return inputs;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() == ".toml") inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The expected output lies beside each input under the same name with the extension .out, and must
// match byte for byte with nothing on standard error.
TEST(Conformance, Valid) {
    const fs::path dir = fs::path(TESSEL_CONFORMANCE_DIR) / "valid";
    const auto inputs = conformanceInputs(dir);
    if (inputs.empty()) GTEST_SKIP() << "no conformance cases beside the checkout (" << dir << ")";
    int failed = 0;
    for (const auto& input : inputs) {
        SCOPED_TRACE(fs::relative(input, dir).string());
        fs::path expected = input;
        expected.replace_extension(".out");
        const Outcome r = runDecoder(readFile(input), {});
        const bool ok = r.status == 0 && r.out == readFile(expected) && r.err.empty();
        EXPECT_TRUE(ok) << "status " << r.status << "\nstdout: " << r.out << "\nstderr: " << r.err;
        failed += ok ? 0 : 1;
    }
    std::cout << "conformance valid: " << inputs.size() - static_cast<size_t>(failed) << " of "
              << inputs.size() << " passed\n";
}

// The wording of each message is left open; only its form is checked: status 1, no output, and a
// single line with the fixed prefix.
TEST(Conformance, Invalid) {
    const fs::path dir = fs::path(TESSEL_CONFORMANCE_DIR) / "invalid";
    const auto inputs = conformanceInputs(dir);
    if (inputs.empty()) GTEST_SKIP() << "no conformance cases beside the checkout (" << dir << ")";
    int failed = 0;
    for (const auto& input : inputs) {
        SCOPED_TRACE(fs::relative(input, dir).string());
        const Outcome r = runDecoder(readFile(input), {});
        // The count comes first: once it is 1, err is not empty and back() may be called.
        const bool oneLine =
            std::count(r.err.begin(), r.err.end(), '\n') == 1 && r.err.back() == '\n';
        const bool ok = r.status == 1 && r.out.empty() && oneLine &&
                        r.err.rfind("Error decoding TOML: ", 0) == 0;
        EXPECT_TRUE(ok) << "status " << r.status << "\nstdout: " << r.out << "\nstderr: " << r.err;
        failed += ok ? 0 : 1;
    }
    std::cout << "conformance invalid: " << inputs.size() - static_cast<size_t>(failed) << " of "
              << inputs.size() << " passed\n";
}

}  // namespace
