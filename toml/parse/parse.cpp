// Run: one parse of one input into a document tree; the entry points for programs that read
// TOML: from a text, a stream or a file.
#include "toml/parse/parse.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toml/parse/parser.hpp"
#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/parse/api.hpp"

namespace toml::parse {

Outcome Run(lexloom::read::Buffer input) {
    parser t = newParser();
    lexloom::parse::Func run = lexloom::parse::New([&t](API& p) { t.startDocument(p); });
    std::optional<lexloom::Error> err = run(std::move(input));
    return Outcome{t.doc.sharedArena(), t.doc.Root, std::move(err)};
}

// --- Results ---

namespace {

// The parser's errors carry their position; a read error that ends the input has none.
ParseError invalidDocument(const lexloom::Error& err) {
    ParseError e;
    e.Kind = ParseError::Kinds::InvalidDocument;
    e.Text = err.Message();
    e.Message = std::string(err.Reason());
    if (const auto at = err.Position(); at && !at->AtStartOfFile()) {
        e.Line = static_cast<uint32_t>(at->Line + 1);
        e.Column = static_cast<uint32_t>(at->Column + 1);
    }
    return e;
}

}  // namespace

ParseResult ParseResult::FromOutcome(Outcome outcome) {
    ParseResult r;
    if (outcome.Err) {
        r.error_ = invalidDocument(*outcome.Err);
        return r;
    }
    r.arena_ = std::move(outcome.arena);
    r.root_ = ast::NewValue(*r.arena_, ast::types::Table, outcome.Root);
    return r;
}

ParseResult ParseResult::FromReadFailure(const std::string& message) {
    ParseResult r;
    r.error_ = ParseError{ParseError::Kinds::ReadFailure, message, 0, 0, message};
    return r;
}

// --- Entry points ---

ParseResult Parse(std::string_view text) { return ParseResult::FromOutcome(Run(text)); }

ParseResult Parse(std::istream& in) {
    if (in.fail()) {
        return ParseResult::FromReadFailure(
            in.bad() ? "cannot read the input stream: it has lost its integrity (badbit set)"
                     : "cannot read the input stream: it is in a failed state");
    }
    // Read whole first, so that a failing stream shows as a read failure, not as a document
    // that ends early.
    std::string text;
    char buf[65536];
    while (!in.eof()) {
        errno = 0;
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<size_t>(in.gcount()));
        if (in.bad()) {
            return ParseResult::FromReadFailure(
                lexloom::Sprintf("cannot read the input stream: %s",
                                 errno != 0 ? std::strerror(errno) : "read error"));
        }
    }
    return Parse(text);
}

ParseResult ParseFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return ParseResult::FromReadFailure(
            lexloom::Sprintf("cannot open %s: %s", path.string(), std::strerror(errno)));
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int cause = errno;
            ::close(fd);
            return ParseResult::FromReadFailure(
                lexloom::Sprintf("cannot read %s: %s", path.string(), std::strerror(cause)));
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return Parse(text);
}

}  // namespace toml::parse
