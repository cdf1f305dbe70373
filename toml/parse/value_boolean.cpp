// Booleans: true and false, each a value of its own that knows where it stands.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

namespace {

const Handler trueText = a.Str("true");
const Handler falseText = a.Str("false");

}  // namespace

std::pair<ast::Value*, bool> parser::parseBoolean(API& p) {
    if (p.Accept(trueText)) return {ast::NewValue(doc.arena(), ast::types::Bool, true), true};
    if (p.Accept(falseText)) return {ast::NewValue(doc.arena(), ast::types::Bool, false), true};
    p.Expected("true or false");
    return {nullptr, false};
}

}  // namespace toml::parse
