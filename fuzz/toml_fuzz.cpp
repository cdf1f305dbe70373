// Feeds arbitrary bytes to the parser and the writers: every input must end in output or an
// input error; a fatal error (exit) is a finding. A document that parses and that the TOML
// writer accepts must read back from the written text to the same tagged JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toml/ast/string.hpp"
#include "toml/ast/tessel.hpp"
#include "toml/parse/parse.hpp"
#include "toml/write/write.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    toml::read::Outcome outcome = toml::read::Run(input);
    if (outcome.Err) {
        if (outcome.Err->Message().empty()) __builtin_trap();
        return 0;
    }
    const std::string json = toml::ast::MakeTessel(*outcome.Root);
    const std::string text = toml::ast::String(*outcome.Root);
    if (json.empty() || text.empty()) __builtin_trap();

    std::string written;
    if (toml::write::Document(written, *outcome.Root)) return 0;  // a tree TOML cannot hold
    toml::read::Outcome again = toml::read::Run(written);
    if (again.Err || toml::ast::MakeTessel(*again.Root) != json) __builtin_trap();
    return 0;
}
