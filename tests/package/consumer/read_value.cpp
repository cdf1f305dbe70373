// Parses a small document and prints one value from it and the library version.
#include <cstdio>
#include <string>

#include "tessel/version.hpp"
#include "toml/parse/parse.hpp"

int main() {
    const std::string document = "[server]\nhost = \"localhost\"\nport = 8080\n";
    toml::parse::Outcome outcome = toml::parse::Run(document);
    // Root is dereferenced below, so the error has to be ruled out first.
    if (outcome.Err) {
        std::fprintf(stderr, "%s\n", outcome.Err->Message().c_str());
        return 1;
    }
    const toml::ast::Value* server = outcome.Root->Get("server");
    // Null and type are checked before the data is read, here and for the port, so a missing or
    // mistyped value ends with status 1.
    if (server == nullptr || !server->IsTable()) return 1;
    const toml::ast::Value* port = server->TableData()->Get("port");
    if (port == nullptr || port->Type() != toml::ast::ValueType::Integer) return 1;
    std::printf("port %lld, tessel %s\n", static_cast<long long>(port->IntegerData()),
                tessel::Version);
    return 0;
}
