// Programming faults end the process: message on standard error, exit status 2.
#pragma once

#include <string_view>

namespace lexloom {

/// Writes msg and a line feed to standard error and exits with status 2.
[[noreturn]] void Fatal(std::string_view msg);

/// A source position captured by default arguments at a public operation's call site.
struct Caller {
    const char* file = nullptr;
    int line = 0;
};

}  // namespace lexloom
