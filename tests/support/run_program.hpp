// Helpers for tests of built programs: running one on a given standard input and catching
// what it writes and how it ends.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

/// A directory of its own for one test's files, removed at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("tessel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

/// Runs args (args[0] looked up on PATH when it has no slash) with the file in on standard
/// input and both outputs captured, or standard output sent to the existing file stdoutPath
/// when one is given.
inline Outcome run(const std::vector<std::string>& args, const fs::path& in,
                   const fs::path& stdoutPath = {}) {
    const TempDir dir;
    const fs::path out = dir.path / "out", err = dir.path / "err";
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
    Outcome r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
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
