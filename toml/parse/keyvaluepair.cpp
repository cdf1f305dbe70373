// Keys (bare, quoted, dotted) and key/value pair lines.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

// Each part consumes input (a bare key takes at least one rune, a quoted one its quote) and so
// does each dot, so the call sites below never repeat at one position.
bool parser::parseKey(API& p, ast::Key& key) {
    for (;;) {
        if (p.Accept(bareKey)) {
            key.push_back(p.Result().String());
        } else if (p.Peek(a.SingleQuote)) {
            auto [part, ok] = parseLiteralString("key", p);
            if (!ok) return false;
            key.push_back(std::move(part));
        } else if (p.Peek(a.DoubleQuote)) {
            auto [part, ok] = parseBasicString("key", p);
            if (!ok) return false;
            key.push_back(std::move(part));
        } else {
            p.Expected("a key name");
            return false;
        }
        if (!p.Accept(keySeparatorDot)) return true;
    }
}

void parser::startAssignment(API& p) {
    if (!p.Accept(keyAssignment)) p.Expected("a value assignment");
}

void parser::startKeyValuePair(API& p) {
    ast::Key key;
    const ast::Position at = positionOf(p.Cursor());
    if (!parseKey(p, key)) return;
    if (!p.Handle([this](API& api) { startAssignment(api); })) return;
    auto [value, ok] = parseValue(p);
    if (!ok) return;
    // Placed before the line end is tested: a redefinition wins over stray text behind it.
    if (auto err = doc.SetKeyValuePair(key, value, at)) {
        p.Error("%s", err->Message());
        return;
    }
    if (!p.Accept(endOfLineOrComment)) p.Expected("end of line");
}

}  // namespace toml::parse
