// The error value that input faults travel as.
#pragma once

#include <string>
#include <utility>

namespace lexloom {

/// An input fault: a message, compared by identity where the toolkit says so.
class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

}  // namespace lexloom
