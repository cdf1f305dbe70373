// Run: one parse of one input into a document tree; the entry points for programs that read
// TOML: from a text, a stream or a file.
#include "toml/parse/parse.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "toml/parse/parser.hpp"
#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/parse/api.hpp"

namespace toml::parse {

Outcome Run(lexloom::read::Buffer input) { return Run(std::move(input), nullptr); }

Outcome Run(lexloom::read::Buffer input, Observer* observer) {
    parser t = newParser();
    t.observer = observer;
    lexloom::parse::Func run = lexloom::parse::New([&t](API& p) { t.startDocument(p); });
    std::optional<lexloom::Error> err = run(std::move(input));
    return Outcome{t.doc.sharedArena(), t.doc.Root, std::move(err)};
}

// --- Results ---

namespace {

// Splits "MESSAGE at POSITION", the one form the parser's errors take, into its parts.
ParseError invalidDocument(const std::string& text) {
    ParseError e;
    e.Kind = ParseError::Kinds::InvalidDocument;
    e.Text = text;
    e.Message = text;
    constexpr std::string_view startOfFile = " at start of file";
    if (std::string_view(text).ends_with(startOfFile)) {
        e.Message.resize(text.size() - startOfFile.size());
        return e;
    }
    const size_t at = text.rfind(" at line ");
    if (at == std::string::npos) return e;
    const char* p = text.data() + at + std::strlen(" at line ");
    const char* end = text.data() + text.size();
    uint32_t line = 0;
    uint32_t column = 0;
    auto r = std::from_chars(p, end, line);
    if (r.ec != std::errc() || !std::string_view(r.ptr, end).starts_with(", column ")) return e;
    r = std::from_chars(r.ptr + std::strlen(", column "), end, column);
    if (r.ec != std::errc() || r.ptr != end) return e;
    e.Message.resize(at);
    e.Line = line;
    e.Column = column;
    return e;
}

}  // namespace

ParseResult ParseResult::FromOutcome(Outcome outcome) {
    ParseResult r;
    if (outcome.Err) {
        r.error_ = invalidDocument(outcome.Err->Message());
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
