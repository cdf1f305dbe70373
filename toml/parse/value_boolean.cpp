// Booleans: true and false, each a value of its own that knows where it stands.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::read {

using namespace grammar;

namespace {

const Handler trueText = a.Str("true");
const Handler falseText = a.Str("false");

}  // namespace

// Reached on a first rune t or f: a text that only begins like true or false (tru) is no value.
std::pair<ast::Value*, bool> parser::parseBoolean(API& p, lexloom::rune first) {
    if (first == 't' && p.Accept(trueText)) {
        return {ast::NewValue(doc.arena(), ast::types::Bool, true), true};
    }
    if (first == 'f' && p.Accept(falseText)) {
        return {ast::NewValue(doc.arena(), ast::types::Bool, false), true};
    }
    p.Expected("a value");
    return {nullptr, false};
}

}  // namespace toml::read
