/*
 * Builds the fatal message in passes: the data is formatted first, then the caller and the name
 * are filled in.
 */
#include "toolkit/tokenize/callerinfo.hpp"

#include "toolkit/base/text.hpp"

namespace lexloom::tokenize::detail {

std::string callerBefore(Caller caller) {
    if (caller.file == nullptr) return "unknown caller";
    return Sprintf("%s:%d", caller.file, caller.line);
}

void callerPanic(std::string_view name, std::string_view format, Caller caller,
                 std::initializer_list<Any> data) {
    std::string msg = Format(format, data);
    // Runs after Format, so a {caller} that arrives inside a formatted argument is replaced too.
    msg = ReplaceAll(std::move(msg), "{caller}", callerBefore(caller));
    msg = ReplaceAll(std::move(msg), "{name}", name);
    Fatal(msg);
}

}  // namespace lexloom::tokenize::detail
