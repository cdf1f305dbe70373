// Feeds arbitrary bytes to the parser and the writer: every input must end in output or an
// input error; a fatal error (exit) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toml/ast/string.hpp"
#include "toml/ast/tessel.hpp"
#include "toml/parse/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    toml::parse::Outcome outcome = toml::parse::Run(input);
    if (!outcome.Err) {
        std::string json = toml::ast::MakeTessel(*outcome.Root);
        std::string text = toml::ast::String(*outcome.Root);
        if (json.empty() || text.empty()) __builtin_trap();
    } else if (outcome.Err->Message().empty()) {
        __builtin_trap();
    }
    return 0;
}
