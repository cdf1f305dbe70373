// The benchmark's floor: reads standard input and counts its line feeds, which is all that
// any decoder must do at least.
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main() {
    static char buf[1 << 16];
    unsigned long lines = 0;
    ssize_t got = 0;
    while ((got = read(0, buf, sizeof buf)) > 0) {
        for (const char* p = buf; (p = static_cast<const char*>(std::memchr(
                                       p, '\n', static_cast<size_t>(buf + got - p)))) != nullptr;
             ++p)
            ++lines;
    }
    std::printf("%lu\n", lines);
    return got < 0 ? 1 : 0;
}
