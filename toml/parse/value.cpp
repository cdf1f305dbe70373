// Value dispatch: the next runes decide which reader takes the value.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parse.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

// The order settles close cases: a sign always means a number, digits followed by - or : a
// date or time, other digits a number.
std::pair<ast::Value*, bool> parser::parseValue(API& p) {
    const ast::Position at = positionOf(p.Cursor());
    auto read = readValue(p);
    if (read.second) read.first->SetWhere(at);
    return read;
}

std::pair<ast::Value*, bool> parser::readValue(API& p) {
    if (p.Peek(detectString)) return parseString(p);
    if (p.Peek(detectBoolean)) return parseBoolean(p);
    if (p.Peek(detectNumberSpecials)) return parseNumber(p);
    if (p.Peek(detectDateTime)) return parseDateTime(p);
    if (p.Peek(detectNumber)) return parseNumber(p);
    if (p.Peek(detectArray)) return parseArray(p);
    if (p.Peek(detectInlineTable)) return parseInlineTable(p);
    p.Expected("a value");
    return {nullptr, false};
}

bool parser::enterNesting(API& p) {
    if (depth >= MaxNestingDepth) {
        p.Error("maximum nesting depth of %d exceeded", MaxNestingDepth);
        return false;
    }
    ++depth;
    return true;
}

}  // namespace toml::parse
