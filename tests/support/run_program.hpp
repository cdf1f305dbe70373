// Helpers for tests of built programs: running one on a given standard input and catching
// what it writes and how it ends, with fork and exec on POSIX systems and CreateProcess on
// Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace runprogram {

namespace fs = std::filesystem;

/// What a program wrote and its exit status (128 + the signal when a signal ended it).
struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
};

/// The bytes of the file at p.
inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The number of this process, which no other running process has.
inline unsigned long processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

/// A directory of its own for one test's files, removed at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("tessel-test-" + std::to_string(processId()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

#ifdef _WIN32
/// s, in UTF-8, as UTF-16.
inline std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

/// One argument quoted so that the C runtime's parse of the command line gives it back.
inline std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes double only before a quote, which gets one of its own.
        out.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += ch;
    }
    out.append(2 * backslashes, L'\\');
    out += L'"';
    return out;
}

/// A handle that the child inherits: the file at p, read or written (created or emptied
/// unless it must exist).
inline HANDLE inheritedFile(const fs::path& p, bool write, bool existing) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(
        p.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
        write && !existing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

/// Runs args (args[0] looked up on PATH when it has no slash) with the file in on standard
/// input and both outputs captured, or standard output sent to the existing file stdoutPath
/// when one is given. A program that cannot be started ends with status 127.
inline Outcome run(const std::vector<std::string>& args, const fs::path& in,
                   const fs::path& stdoutPath = {}) {
    const TempDir dir;
    const fs::path out = dir.path / "out", err = dir.path / "err";
    Outcome r;
#ifdef _WIN32
    std::wstring line;
    for (const auto& a : args) line += (line.empty() ? L"" : L" ") + quoted(wide(a));
    HANDLE handles[] = {
        inheritedFile(in, false, true),
        inheritedFile(stdoutPath.empty() ? out : stdoutPath, true, !stdoutPath.empty()),
        inheritedFile(err, true, false)};
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = handles[0];
    si.hStdOutput = handles[1];
    si.hStdError = handles[2];
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.status = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        r.status = 127;
    }
    for (HANDLE h : handles) CloseHandle(h);
#else
    std::vector<std::string> store = args;
    std::vector<char*> argv;
    argv.reserve(store.size() + 1);
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fin = open(in.c_str(), O_RDONLY);
        const int fout = stdoutPath.empty() ? open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                            : open(stdoutPath.c_str(), O_WRONLY);
        const int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fin, 0);
        dup2(fout, 1);
        dup2(ferr, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
#endif
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

/// The same with the text input on standard input.
inline Outcome runOnText(const std::vector<std::string>& args, const std::string& input,
                         const fs::path& stdoutPath = {}) {
    const TempDir dir;
    const fs::path in = dir.path / "in";
    std::ofstream(in, std::ios::binary) << input;
    return run(args, in, stdoutPath);
}

}  // namespace runprogram
