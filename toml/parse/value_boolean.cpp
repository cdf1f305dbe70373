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

std::pair<ast::Value*, bool> parser::parseBoolean(API& p) {
    if (p.Accept(trueText)) return {&trueValue, true};
    if (p.Accept(falseText)) return {&falseValue, true};
    p.Expected("true or false");
    return {nullptr, false};
}

}  // namespace toml::parse
