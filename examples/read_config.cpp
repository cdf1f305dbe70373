// Reads a service's configuration file and prints what it uses; a broken file or a setting of
// the wrong type ends it with a message naming the place.
#include <cstdint>
#include <iostream>

#include "toml/parse/parse.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    toml::ParseResult config = toml::ParseFile(argv[1]);
    if (!config) {
        std::cerr << argv[1] << ": " << config.Error()->Text << '\n';
        return 1;
    }
    try {
        std::cout << "title: " << config["title"].Get<std::string>() << '\n'
                  << "port: " << config["server"]["port"].Get<uint16_t>() << '\n'
                  << "tls port: " << config["server"]["ports"][1].Get<uint16_t>() << '\n'
                  << "started: " << config["server"]["started"].Get<toml::OffsetDateTime>() << '\n'
                  << "second replica: " << config.At("replicas[1].name").Get<std::string>() << '\n'
                  << "timeout: " << config["server"]["timeout"].ValueOr(30) << '\n';
    } catch (const toml::AccessError& e) {
        std::cerr << argv[1] << ": " << e.what() << '\n';
        return 1;
    }
}
