// The error value that input faults travel as.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexloom {

/// Where an input fault stands, counted from zero as a tokenizer cursor counts: lines end only
/// at a line feed, columns count runes, Byte is the offset in the input's UTF-8 text.
struct ErrorPosition {
    int64_t Line = 0;
    int64_t Column = 0;
    int64_t Byte = 0;

    /// Nothing consumed before it: line 0, column 0.
    bool AtStartOfFile() const { return Line == 0 && Column == 0; }
    friend bool operator==(const ErrorPosition&, const ErrorPosition&) = default;
};

/// An input fault: what went wrong and, for a parse error, where; compared by identity where
/// the toolkit says so. Copies share one immutable body, so that an error costs a pointer
/// where it travels as a result that is mostly none.
class Error {
public:
    /// A fault without a position: its text is the message.
    explicit Error(std::string message)
        : body_(std::make_shared<const Body>(Body{std::move(message), std::nullopt, 0})) {}
    /// A fault at a position: its text is "MESSAGE at start of file" or "MESSAGE at line L,
    /// column C" with L and C counted from one.
    Error(std::string_view message, ErrorPosition at) {
        std::string text;
        text.reserve(message.size() + 40);
        text.append(message);
        if (at.AtStartOfFile()) {
            text += " at start of file";
        } else {
            text += " at line ";
            text += std::to_string(at.Line + 1);
            text += ", column ";
            text += std::to_string(at.Column + 1);
        }
        body_ = std::make_shared<const Body>(Body{std::move(text), at, message.size()});
    }

    /// The whole text, as printed: the message and, when positioned, " at " and the position.
    const std::string& Message() const { return body_->text; }
    /// The message without its position.
    std::string_view Reason() const {
        const std::string_view text = body_->text;
        return body_->position ? text.substr(0, body_->reasonSize) : text;
    }
    /// Where the fault stands; none for a fault that has no position (a read error).
    const std::optional<ErrorPosition>& Position() const { return body_->position; }

private:
    struct Body {
        std::string text;
        std::optional<ErrorPosition> position;
        size_t reasonSize;  // of the message within text, when positioned
    };
    std::shared_ptr<const Body> body_;
};

}  // namespace lexloom
