// Value dispatch: the value's first rune decides which reader takes it.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parse.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

std::pair<ast::Value*, bool> parser::parseValue(API& p) {
    const ast::Position at = positionOf(p.Cursor());
    auto read = readValue(p);
    if (read.second) read.first->SetWhere(at);
    return read;
}

// The first runes of the kinds of value do not overlap: quotes start strings, t and f
// booleans, signs, digits, i and n numbers or dates and times, [ arrays and { inline tables.
// A start that does not go on as its kind (tru, inx) is no value at all.
std::pair<ast::Value*, bool> parser::readValue(API& p) {
    if (p.Peek(a.AnyRune)) {
        const lexloom::rune first = p.Result().runeList().front();
        switch (first) {
            case '"':
            case '\'':
                return parseString(p);
            case 't':
            case 'f':
                return parseBoolean(p, first);
            case '[':
                return parseArray(p);
            case '{':
                return parseInlineTable(p);
            case '+':
            case '-':
            case 'i':
            case 'n':
                return parseNumberOrDateTime(p, first);
            default:
                if (first >= '0' && first <= '9') return parseNumberOrDateTime(p, first);
                break;
        }
    }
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
