// Booleans: every true and every false of every parse is one of two shared values.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

namespace {

// Constant-initialised, so they exist before any parse whatever the start-up order.
constinit ast::Value trueValue{
    ast::types::Bool, ast::Item{std::in_place_type<bool>, true}
};
constinit ast::Value falseValue{
    ast::types::Bool, ast::Item{std::in_place_type<bool>, false}
};

const Handler trueText = a.Str("true");
const Handler falseText = a.Str("false");

}  // namespace

// Reached on a first rune t or f: a text that only begins like true or false (tru) is no value.
std::pair<ast::Value*, bool> parser::parseBoolean(API& p, lexloom::rune first) {
    if (first == 't' && p.Accept(trueText)) return {&trueValue, true};
    if (first == 'f' && p.Accept(falseText)) return {&falseValue, true};
    p.Expected("a value");
    return {nullptr, false};
}

}  // namespace toml::parse
