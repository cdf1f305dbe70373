// Run: one parse of one input into a document tree; the entry points for programs that read
// TOML: from a text, a stream or a file.
#include "toml/parse/parse.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "toml/parse/file.hpp"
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
    r.error_.emplace();
    r.error_->Kind = ParseError::Kinds::ReadFailure;
    r.error_->Message = message;
    r.error_->Text = message;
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

ParseResult ParseFile(const std::filesystem::path& path, std::size_t maxBytes) {
    detail::FileText file = detail::ReadRegularFile(path, maxBytes);
    ParseResult r =
        file.error.empty() ? Parse(file.text) : ParseResult::FromReadFailure(file.error);
    if (r.error_) r.error_->File = path;
    return r;
}

}  // namespace toml::parse
