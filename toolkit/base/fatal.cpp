/*
 * Ends the process with a message, flushing standard output first so that earlier output precedes
 * it.
 */
#include "toolkit/base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace lexloom {

void Fatal(std::string_view msg) {
    std::fflush(stdout);
    std::fwrite(msg.data(), 1, msg.size(), stderr);
    if (msg.empty() || msg.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
    std::exit(2);
}

}  // namespace lexloom
