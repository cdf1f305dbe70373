// Reading a whole file for ParseFile with the C runtime's descriptors: open, fstat and read
// on POSIX systems, their wide-path counterparts on Windows.
#include "toml/parse/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <exception>

namespace toml::read::detail {

namespace {

#ifdef _WIN32
using FileStatus = struct _stat64;
// Windows has no descriptor flag for a FIFO that would block; a named pipe shows in the
// status as one and is refused before any read.
int openForReading(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int statusOf(int fd, FileStatus& st) { return _fstat64(fd, &st); }
long long readSome(int fd, char* buf, std::size_t n) {
    return _read(fd, buf, static_cast<unsigned>(n));
}
void closeFile(int fd) { _close(fd); }
// Windows refuses to open a directory at all ("Permission denied"); say what POSIX systems
// say when they read one.
bool isDirectory(const std::filesystem::path& path) {
    FileStatus st{};
    return _wstat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
}
#else
using FileStatus = struct stat;
// O_NONBLOCK keeps the open of a FIFO without a writer from blocking until it is refused;
// it changes nothing for a regular file.
int openForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}
int statusOf(int fd, FileStatus& st) { return ::fstat(fd, &st); }
long long readSome(int fd, char* buf, std::size_t n) { return ::read(fd, buf, n); }
void closeFile(int fd) { ::close(fd); }
bool isDirectory(const std::filesystem::path&) { return false; }
#endif

// The path as messages show it: UTF-8 on every system, a NUL written as \0.
std::string shown(const std::filesystem::path& path) {
    std::string s;
    try {
        const std::u8string u8 = path.u8string();
        s.assign(reinterpret_cast<const char*>(u8.data()), u8.size());
    } catch (const std::exception&) {
        return "(a path not representable as UTF-8)";
    }
    std::string out;
    for (char ch : s) {
        if (ch == '\0') {
            out += "\\0";
        } else {
            out += ch;
        }
    }
    return out;
}

FileText failure(const char* verb, const std::filesystem::path& path, const std::string& why) {
    return FileText{{}, std::string("cannot ") + verb + " " + shown(path) + ": " + why};
}

std::string tooLarge(std::size_t maxBytes) {
    return "the file is larger than the limit of " + std::to_string(maxBytes) + " bytes";
}

// Why a file of this kind is refused; null for a regular file.
const char* refusal(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return nullptr;
        case S_IFDIR:
            return std::strerror(EISDIR);
        case S_IFCHR:
            return "not a regular file but a device";
        case S_IFIFO:
            return "not a regular file but a pipe";
        default:
            return "not a regular file";
    }
}

}  // namespace

FileText ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    using Char = std::filesystem::path::value_type;
    if (path.native().find(Char{0}) != std::filesystem::path::string_type::npos) {
        return failure("open", path, "the path holds a NUL byte");
    }
    const int fd = openForReading(path);
    if (fd < 0) {
        const int cause = errno;
        if (isDirectory(path)) return failure("read", path, std::strerror(EISDIR));
        return failure("open", path, std::strerror(cause));
    }
    FileText r;
    FileStatus st{};
    if (statusOf(fd, st) != 0) {
        r = failure("read", path, std::strerror(errno));
    } else if (const char* why = refusal(static_cast<unsigned>(st.st_mode))) {
        r = failure("read", path, why);
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        r = failure("read", path, tooLarge(maxBytes));
    } else {
        // The size is only a hint: a file may grow while it is read, and the bound holds for
        // what is read.
        r.text.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const long long n = readSome(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r = failure("read", path, std::strerror(errno));
                break;
            }
            if (n == 0) break;
            if (static_cast<unsigned long long>(n) > maxBytes - r.text.size()) {
                r = failure("read", path, tooLarge(maxBytes));
                break;
            }
            r.text.append(buf, static_cast<std::size_t>(n));
        }
    }
    closeFile(fd);
    return r;
}

}  // namespace toml::read::detail
