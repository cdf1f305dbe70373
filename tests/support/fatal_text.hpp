// Helpers for tests of fatal messages: exact texts matched as regular expressions.
#pragma once

#include <string>
#include <string_view>

namespace fataltext {

/// s with every regular-expression operator escaped, so that it matches itself.
inline std::string regexEscape(std::string_view s) {
    std::string out;
    for (char ch : s) {
        if (std::string_view(".[]{}()\\*+?^$|").find(ch) != std::string_view::npos) out += '\\';
        out += ch;
    }
    return out;
}

/// The escaped caller position "file:line", as fatal messages print it.
inline std::string at(std::string_view file, int line) {
    return regexEscape(std::string(file) + ":" + std::to_string(line));
}

}  // namespace fataltext
