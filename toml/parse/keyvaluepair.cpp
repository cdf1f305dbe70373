// Keys (bare, quoted, dotted) and key/value pair lines.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

// Each part consumes input (a bare key takes at least one rune, a quoted one its quote) and so
// does each dot, so the call sites below never repeat at one position.
bool parser::parseKey(API& p, KeyScratch& key) {
    for (;;) {
        if (p.Accept(bareKey)) {
            // Bare keys are ASCII: one byte per rune.
            std::string& part = key.next();
            for (lexloom::rune r : p.Result().runeList()) part += static_cast<char>(r);
        } else if (p.Accept(a.SingleQuote)) {
            auto [part, ok] = readLiteralString("key", p);
            if (!ok) return false;
            key.next() = std::move(part);
        } else if (p.Accept(a.DoubleQuote)) {
            auto [part, ok] = readBasicString("key", p);
            if (!ok) return false;
            key.next() = std::move(part);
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
    KeyScratch& key = scratch();
    const ast::Position at = positionOf(p.Cursor());
    if (!parseKey(p, key)) return;
    if (!p.Handle([this](API& api) { startAssignment(api); })) return;
    auto [value, ok] = parseValue(p);
    if (!ok) return;
    // Placed before the line end is tested: a redefinition wins over stray text behind it.
    if (auto err = doc.SetKeyValuePair(key.view(), value, at)) {
        p.Error("%s", err->Message());
        return;
    }
    if (!p.Accept(endOfLineOrComment)) p.Expected("end of line");
}

}  // namespace toml::parse
