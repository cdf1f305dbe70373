// This library and toml++ in one translation unit: their headers must not clash.
#include <toml++/toml.h>

#include <cstdint>
#include <string>

#include "toml/parse/parse.hpp"

int main() {
    const std::string text = "title = \"tessel\"\n[server]\nport = 8080\n";
    const toml::ParseResult ours = toml::Parse(text);
    const toml::table theirs = toml::parse(text);
    return ours && ours["server"]["port"].Get<int64_t>() == 8080 &&
                   theirs["server"]["port"].value_or(int64_t{0}) == 8080
               ? 0
               : 1;
}
