// Run: one parse of one input into a document tree; the entry points for programs that read
// TOML: from a text, a stream or a file.
#include "toml/parse/parse.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <streambuf>

#include "toml/parse/file.hpp"
#include "toml/parse/parser.hpp"
#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/parse/api.hpp"

namespace toml::read {

Outcome Run(lexloom::read::Buffer input) { return Run(std::move(input), nullptr); }

Outcome Run(lexloom::read::Buffer input, Observer* observer) {
    parser t = newParser();
    t.observer = observer;
    lexloom::parse::Func run = lexloom::parse::New([&t](API& p) { t.startDocument(p); });
    std::optional<lexloom::Error> err = run(std::move(input));
    std::optional<ast::PlacementError> placement;
    if (err) placement = std::move(t.placement);
    return Outcome{t.doc.sharedArena(), t.doc.Root, std::move(err), std::move(placement)};
}

namespace {

// Turns a stream's exception mask off while it is read and back on after, swallowing the
// exception that turning it on throws for a stream that has ended or failed.
class MaskOff {
public:
    explicit MaskOff(std::istream& in) : in_(in), mask_(in.exceptions()) {
        in_.exceptions(std::ios::goodbit);
    }
    MaskOff(const MaskOff&) = delete;
    MaskOff& operator=(const MaskOff&) = delete;
    ~MaskOff() {
        try {
            in_.exceptions(mask_);
        } catch (const std::ios_base::failure&) {  // NOLINT(bugprone-empty-catch)
            // The state stays set for the caller to see; the mask is back as it was.
        }
    }

private:
    std::istream& in_;
    std::ios::iostate mask_;
};

// Hands a stream's bytes on as they are asked for and counts them, so that a failure of the
// stream can be placed where the good bytes end. The bytes go straight from the stream's
// buffer to the reader's; the place is a byte count, not a line and column, which would
// cost the decoder a pass over every byte for the sake of a failing device.
class CountingBuf : public std::streambuf {
public:
    explicit CountingBuf(std::istream& in) : in_(in) {}

    bool Failed() const { return failed_; }
    std::string Reason() const { return reason_; }
    uint64_t Bytes() const { return bytes_; }

protected:
    // Takes what the stream's own buffer holds, refilling it only when it is empty, so that
    // a failure while refilling loses none of the bytes before it (a failed istream::read
    // does not say how many it took). Stops short only at the end or at a failure.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize got = 0;
        if (gptr() < egptr() && n > 0) {  // the byte an underflow took ahead, counted then
            *s = *gptr();
            gbump(1);
            got = 1;
        }
        const std::streamsize ahead = got;
        if (failed_ || ended_) return got;
        std::streambuf& from = *in_.rdbuf();
        errno = 0;
        try {
            while (got < n) {
                if (traits_type::eq_int_type(from.sgetc(), traits_type::eof())) {
                    ended_ = true;
                    in_.setstate(std::ios::eofbit);
                    break;
                }
                const std::streamsize ready = std::min(from.in_avail(), n - got);
                got += from.sgetn(s + got, std::max<std::streamsize>(ready, 1));
            }
        } catch (...) {
            failed_ = true;
            reason_ = errno != 0 ? std::strerror(errno) : "read error";
            in_.setstate(std::ios::badbit);
        }
        bytes_ += static_cast<uint64_t>(got - ahead);
        return got;
    }
    int_type underflow() override {
        if (xsgetn(&one_, 1) != 1) return traits_type::eof();
        setg(&one_, &one_, &one_ + 1);
        return traits_type::to_int_type(one_);
    }

private:
    std::istream& in_;
    char one_ = 0;
    bool failed_ = false;
    bool ended_ = false;
    std::string reason_;
    uint64_t bytes_ = 0;
};

}  // namespace

Outcome Run(std::istream& input) {
    const MaskOff mask(input);
    if (input.fail()) {
        Outcome failed{std::make_shared<ast::Arena>(), nullptr, std::nullopt, std::nullopt};
        failed.Root = failed.arena->NewTable();
        failed.Err.emplace(input.bad() ? "cannot read the input stream: it has lost its "
                                         "integrity (badbit set) at start of file"
                                       : "cannot read the input stream: it is in a failed "
                                         "state at start of file");
        return failed;
    }
    CountingBuf placing(input);
    std::istream counted(&placing);
    Outcome outcome = Run(lexloom::read::New(counted));
    if (placing.Failed()) {
        // Whatever the grammar made of the cut, the cause is the stream.
        outcome.Placement.reset();
        outcome.Err.emplace(lexloom::Sprintf("cannot read the input stream: %s after %d %s",
                                             placing.Reason(), placing.Bytes(),
                                             placing.Bytes() == 1 ? "byte" : "bytes"));
    }
    return outcome;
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
        if (outcome.Placement) {
            if (!outcome.Placement->KeyPath().empty())
                r.error_->KeyPath = outcome.Placement->KeyPath();
            r.error_->FirstDefined = outcome.Placement->FirstDefined();
        }
        return r;
    }
    r.error_.reset();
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
    const MaskOff mask(in);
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

}  // namespace toml::read
