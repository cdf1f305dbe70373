// This library and toml11 in one translation unit: their headers must not clash.
#include <cstdint>
#include <sstream>
#include <string>
#include <toml.hpp>

#include "toml/parse/parse.hpp"

int main() {
    const std::string text = "title = \"tessel\"\n[server]\nport = 8080\n";
    const toml::ParseResult ours = toml::Parse(text);
    std::istringstream in(text);
    const toml::value theirs = toml::parse(in, "doc.toml");
    return ours && ours["server"]["port"].Get<int64_t>() == 8080 &&
                   toml::find<int64_t>(theirs, "server", "port") == 8080
               ? 0
               : 1;
}
