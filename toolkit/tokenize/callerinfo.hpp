// Caller-positioned fatal errors for misuse of the toolkit's operations.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "toolkit/base/any.hpp"
#include "toolkit/base/fatal.hpp"

namespace lexloom::tokenize::detail {

/// "file:line" of the caller, or "unknown caller" when no position was captured.
std::string callerBefore(Caller caller);

/// Formats the message, replaces every {caller} with the caller's position and every {name}
/// with name, and raises a fatal error with it.
[[noreturn]] void callerPanic(std::string_view name, std::string_view format, Caller caller,
                              std::initializer_list<Any> data = {});

}  // namespace lexloom::tokenize::detail
