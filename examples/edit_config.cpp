// Documents as values: build a document, change a parsed one, read and write a struct of
// one's own, and write the result.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "toml/parse/parse.hpp"
#include "toml/write/write.hpp"

struct Replica {
    std::string name;
    uint16_t port = 0;
    std::vector<std::string> tags;
};

// How a Replica reads from a table and writes back to one.
template <>
struct toml::Convert<Replica> {
    static Replica From(const toml::View& v) {
        return {v["name"].Get<std::string>(), v["port"].Get<uint16_t>(),
                v["tags"].ValueOr(std::vector<std::string>{})};
    }
    static toml::Value To(const Replica& r) {
        return toml::Table{
            {"name", r.name                 },
            {"port", r.port                 },
            {"tags", toml::ValueFrom(r.tags)}
        };
    }
};

int main() {
    // Build a document and write it.
    toml::Table built{
        {"title",  "Inventory service"                             },
        {"server", toml::Table{{"host", "0.0.0.0"}, {"port", 8080}}},
        {"tags",   toml::Array{"blue", "green"}                    },
    };
    built["server"]["timeout"] = 30;
    std::cout << built << "---\n";

    // Change a parsed document: its replicas become structs and go back with one more.
    const toml::ParseResult parsed = toml::Parse(R"(title = "Inventory service"
[server]
port = 8080
[[replicas]]
name = "eu-west"
port = 8443
)");
    if (!parsed) {
        std::cerr << parsed.Error()->Text << '\n';
        return 1;
    }
    try {
        toml::Table config = parsed.ToTable();
        config.Assign("title", "Inventory (staging)");
        config["server"]["port"] = 9090;
        auto replicas = parsed["replicas"].Get<std::vector<Replica>>();
        replicas.push_back({"us-east", 9443, {"backup"}});
        config.Assign("replicas", toml::ValueFrom(replicas));

        toml::write::Options layout;
        layout.Indent = "  ";
        std::cout << toml::write::ToString(config, layout);
    } catch (const toml::AccessError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
