// Peer for the benchmark: parses TOML from standard input with toml11 and prints only the
// number of top-level keys, so that the parse cannot be left out.
#include <cstdio>
#include <iostream>
#include <toml.hpp>

int main() {
    std::ios::sync_with_stdio(false);
    try {
        const auto root = toml::parse(std::cin, "stdin");
        std::printf("%zu\n", root.as_table().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error decoding TOML: %s\n", e.what());
        return 1;
    }
    return 0;
}
