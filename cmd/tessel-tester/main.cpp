// tessel-tester: decodes one TOML document from standard input and prints it as one line of
// tagged JSON, or one positioned error line on standard error with exit status 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/platform.hpp"
#include "toml/ast/tessel.hpp"
#include "toml/parse/parse.hpp"

namespace {

// The logger: standard error, no prefix, a line feed added when the message lacks one.
void logLine(std::string_view msg) {
    std::fwrite(msg.data(), 1, msg.size(), stderr);
    if (msg.empty() || msg.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The last element of a program's path, without Windows' ".exe".
std::string baseName(std::string_view path) {
    using tessel::cmd::PathSeparators;
    if (path.empty()) return ".";
    while (path.size() > 1 && PathSeparators.find(path.back()) != std::string_view::npos)
        path.remove_suffix(1);
    if (path.size() == 1 && PathSeparators.find(path[0]) != std::string_view::npos)
        return std::string(path);
    const size_t slash = path.find_last_of(PathSeparators);
    return std::string(tessel::cmd::WithoutExecutableSuffix(
        slash == std::string_view::npos ? path : path.substr(slash + 1)));
}

std::string programName;

// Ends the process once its output is out, without releasing the document and the grammar's
// handlers that the system takes back anyway: that was a fifth of the decoder's own work on a
// small document.
[[noreturn]] void finish(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

[[noreturn]] void usage() {
    logLine("Usage: " + baseName(programName) + " < <path to TOML-file>\n");
    std::exit(1);
}

// Option parsing with no options defined: returns the positional arguments, or ends the
// process through usage for a help request or an undefined or malformed option.
std::vector<std::string_view> parseOptions(const std::vector<std::string_view>& args) {
    size_t i = 0;
    while (i < args.size()) {
        std::string_view s = args[i];
        if (s.size() < 2 || s[0] != '-') break;
        size_t minuses = 1;
        if (s[1] == '-') {
            ++minuses;
            if (s.size() == 2) {
                ++i;
                break;
            }
        }
        std::string_view name = s.substr(minuses);
        if (name.empty() || name[0] == '-' || name[0] == '=') {
            std::string msg = "bad flag syntax: ";
            msg += s;
            msg += '\n';
            std::fputs(msg.c_str(), stderr);
            usage();
        }
        if (const size_t eq = name.find('=', 1); eq != std::string_view::npos)
            name = name.substr(0, eq);
        if (name == "h" || name == "help") usage();
        std::string msg = "flag provided but not defined: -";
        msg += name;
        msg += '\n';
        std::fputs(msg.c_str(), stderr);
        usage();
    }
    return {args.begin() + static_cast<std::ptrdiff_t>(i), args.end()};
}

}  // namespace

int main(int argc, char** argv) {
    tessel::cmd::PrepareStandardStreams();
    programName = argc > 0 && argv[0] != nullptr ? argv[0] : "tessel-tester";
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (!parseOptions(args).empty()) usage();

    std::ios::sync_with_stdio(false);
    toml::read::Outcome outcome = toml::read::Run(std::cin);
    if (outcome.Err) {
        logLine("Error decoding TOML: " + outcome.Err->Message());
        finish(1);
    }
    // The text goes out in pieces as it is made. A failed write stops it: what was written
    // stays, without the final line feed, and the error and exit status 1 say it is not the
    // document; only a whole line with status 0 is.
    errno = 0;
    const bool written =
        toml::ast::WriteTessel(*outcome.Root,
                               [](std::string_view piece) {
                                   return std::fwrite(piece.data(), 1, piece.size(), stdout) ==
                                          piece.size();
                               }) &&
        std::fputc('\n', stdout) != EOF;
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
        logLine(std::string("Error writing output: ") + std::strerror(errno != 0 ? errno : EIO));
        finish(1);
    }
    finish(0);
}
