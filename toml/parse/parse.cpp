// Run: one parse of one input into a document tree.
#include "toml/parse/parse.hpp"

#include "toml/parse/parser.hpp"
#include "toolkit/parse/api.hpp"

namespace toml::parse {

Outcome Run(lexloom::read::Buffer input) {
    parser t = newParser();
    lexloom::parse::Func run = lexloom::parse::New([&t](API& p) { t.startDocument(p); });
    std::optional<lexloom::Error> err = run(std::move(input));
    return Outcome{t.doc.sharedArena(), t.doc.Root, std::move(err)};
}

}  // namespace toml::parse
