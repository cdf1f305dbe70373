// The error value that input faults travel as.
#pragma once

#include <cstdint>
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
/// the toolkit says so.
class Error {
public:
    /// A fault without a position: its text is the message.
    explicit Error(std::string message) : text_(std::move(message)), reasonSize_(text_.size()) {}
    /// A fault at a position: its text is "MESSAGE at start of file" or "MESSAGE at line L,
    /// column C" with L and C counted from one.
    Error(std::string_view message, ErrorPosition at) : position_(at), reasonSize_(message.size()) {
        text_.reserve(message.size() + 40);
        text_.append(message);
        if (at.AtStartOfFile()) {
            text_ += " at start of file";
        } else {
            text_ += " at line ";
            text_ += std::to_string(at.Line + 1);
            text_ += ", column ";
            text_ += std::to_string(at.Column + 1);
        }
    }

    /// The whole text, as printed: the message and, when positioned, " at " and the position.
    const std::string& Message() const { return text_; }
    /// The message without its position.
    std::string_view Reason() const { return std::string_view(text_).substr(0, reasonSize_); }
    /// Where the fault stands; none for a fault that has no position (a read error).
    const std::optional<ErrorPosition>& Position() const { return position_; }

private:
    std::string text_;
    std::optional<ErrorPosition> position_;
    size_t reasonSize_ = 0;
};

}  // namespace lexloom
