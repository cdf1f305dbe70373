// What the commands need from the system, alike on POSIX systems and on Windows: standard
// streams that carry bytes unchanged, writes that fail rather than end the process, and the
// command's own name for its usage line.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

#include <cstdio>
#include <string_view>

namespace tessel::cmd {

/// Sets up the standard streams before their first use: binary on Windows, so that CR LF
/// and every other byte pass as they are; SIGPIPE ignored on POSIX systems, so that a closed
/// pipe shows as a failed write instead of killing the process.
inline void PrepareStandardStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

/// The characters that separate the elements of a program's path.
#ifdef _WIN32
inline constexpr std::string_view PathSeparators = "/\\";
#else
inline constexpr std::string_view PathSeparators = "/";
#endif

/// name without the ".exe" that Windows programs carry (in any case); elsewhere name itself.
inline std::string_view WithoutExecutableSuffix(std::string_view name) {
#ifdef _WIN32
    constexpr std::string_view exe = ".exe";
    if (name.size() <= exe.size()) return name;
    const std::string_view tail = name.substr(name.size() - exe.size());
    for (size_t i = 0; i < exe.size(); ++i) {
        const char lower =
            tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
        if (lower != exe[i]) return name;
    }
    name.remove_suffix(exe.size());
#endif
    return name;
}

}  // namespace tessel::cmd
