// Bumps a manifest's version, adds and drops a dependency and turns on a feature, leaving
// every other byte of the file as it was, then prints the file.
#include <fstream>
#include <iostream>
#include <sstream>

#include "toml/edit/edit.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    toml::edit::Document doc = toml::edit::Document::Parse(text.str());
    if (!doc.Ok()) {
        std::cerr << argv[1] << ": " << doc.ReadError()->Text << '\n';
        return 1;
    }
    for (auto err :
         {doc.Assign("package.version", "1.5.0"), doc.Erase("dependencies.logger"),
          doc.Insert("dependencies", "metrics", "0.4"), doc.Append("features.default", "gzip")}) {
        if (err) {
            std::cerr << argv[1] << ": " << err->Message() << '\n';
            return 1;
        }
    }
    // An edit that would break the document is refused, and the text stays as it was.
    if (auto err = doc.Insert("dependencies", "http", "3.0")) {
        std::cerr << "refused: " << err->Message() << '\n';
    }
    std::cout << doc.Write();
}
