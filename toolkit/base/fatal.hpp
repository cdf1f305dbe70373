// Programming faults end the process: message on standard error, exit status 2.
#pragma once

#include <string_view>

namespace lexloom {

/// Writes msg and a line feed to standard error and exits with status 2.
[[noreturn]] void Fatal(std::string_view msg);

/// The source position of a call, taken as the one default argument of a public operation:
/// the members default to the position of the call that leaves the argument out. No file
/// (Caller{nullptr, 0}) stands for an unknown caller.
///
/// A call written across several lines, or inside a macro argument, gets a line that depends
/// on the compiler (GCC reports the first line of a macro's use, clang the last). Where the
/// position is a key, as for the parser's loop check, give each call a line of its own.
struct Caller {
    const char* file = __builtin_FILE();
    int line = __builtin_LINE();
};

}  // namespace lexloom
