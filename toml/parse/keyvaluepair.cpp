// Keys (bare, quoted, dotted) and key/value pair lines.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

// --- Keys in one match ---

namespace {

using lexloom::rune;
using Node = lexloom::tokenize::API;

bool isBlank(rune r) { return r == ' ' || r == '\t'; }

// A node with its next rune read but not accepted: r is valid when ok.
struct keyScanner {
    Node& node;
    rune r = 0;
    bool ok = false;

    explicit keyScanner(Node& n) : node(n) { read(); }
    void read() {
        auto [next, err] = node.NextRune();
        r = next;
        ok = err == nullptr;
    }
    void take() {
        node.Accept();
        read();
    }
    bool at(rune want) const { return ok && r == want; }
    bool atBare() const { return ok && isBareKeyRune(r); }
    template <typename Pred>
    void takeWhile(Pred pred) {
        auto [next, err] = node.AcceptWhile(pred);
        r = next;
        ok = err == nullptr;
    }
    void takeBare() {
        takeWhile([](rune c) { return isBareKeyRune(c); });
    }
    void skipBlanks() {
        if (ok && isBlank(r)) takeWhile([](rune c) { return isBlank(c); });
    }
};

// After a bare part: more bare parts behind dots, then the end and the blanks behind it. The
// blanks around a dot or the end belong to them, so blanks followed by anything else fail.
bool restOfKey(keyScanner& s, KeyEnd end) {
    for (;;) {
        s.skipBlanks();
        if (!s.at('.')) break;
        s.take();
        s.skipBlanks();
        if (!s.atBare()) return false;
        s.takeBare();
    }
    if (end == KeyEnd::Assignment) {
        if (!s.at('=')) return false;
        s.take();
    } else {
        if (!s.at(']')) return false;
        s.take();
        if (end == KeyEnd::TableArrayClose) {
            if (!s.at(']')) return false;
            s.take();
        }
    }
    s.skipBlanks();
    return true;
}

}  // namespace

bool grammar::scanBareKeyAndAssignment(Node& t) {
    keyScanner s(t);
    if (!s.atBare()) return false;
    s.takeBare();
    return restOfKey(s, KeyEnd::Assignment);
}

bool grammar::scanRestOfKeyAndAssignment(Node& t) {
    keyScanner s(t);
    return restOfKey(s, KeyEnd::Assignment);
}

bool grammar::scanRestOfKeyAndTableClose(Node& t) {
    keyScanner s(t);
    return restOfKey(s, KeyEnd::TableClose);
}

bool grammar::scanRestOfKeyAndTableArrayClose(Node& t) {
    keyScanner s(t);
    return restOfKey(s, KeyEnd::TableArrayClose);
}

bool grammar::scanItemStart(Node& t) {
    keyScanner s(t);
    if (!s.ok) return false;
    if (isBareKeyRune(s.r)) {
        s.takeBare();
        return restOfKey(s, KeyEnd::Assignment);
    }
    if (s.r == '[') {
        // [[ always opens an array-of-tables header.
        s.take();
        KeyEnd end = KeyEnd::TableClose;
        if (s.at('[')) {
            s.take();
            end = KeyEnd::TableArrayClose;
        }
        s.skipBlanks();
        if (!s.atBare()) return false;
        s.takeBare();
        return restOfKey(s, end);
    }
    // Blanks and newlines; a CR that does not begin a CR LF is left to the general path.
    bool any = false;
    for (;;) {
        if (s.ok && (isBlank(s.r) || s.r == '\n')) {
            s.takeWhile([](rune c) { return isBlank(c) || c == '\n'; });
        } else if (s.at('\r')) {
            s.take();
            if (!s.at('\n')) return false;
            s.take();
        } else {
            return any;
        }
        any = true;
    }
}

void KeyScratch::addBareParts(lexloom::tokenize::RuneView runes) {
    // Bare keys are ASCII: one byte per rune.
    size_t used = text.size();
    text.resize(used + runes.size());
    bool inPart = false;
    for (const rune r : runes) {
        if (isBareKeyRune(r)) {
            text[used++] = static_cast<char>(r);
            inPart = true;
            continue;
        }
        if (inPart) ends.push_back(used);
        inPart = false;
        if (r == '=' || r == ']') break;
    }
    if (inPart) ends.push_back(used);
    text.resize(used);
}

// --- Keys part by part ---

namespace {

const Handler& restOfKeyAnd(KeyEnd end) {
    switch (end) {
        case KeyEnd::Assignment:
            return restOfKeyAndAssignment;
        case KeyEnd::TableClose:
            return restOfKeyAndTableClose;
        case KeyEnd::TableArrayClose:
            break;
    }
    return restOfKeyAndTableArrayClose;
}

std::string_view missingEnd(KeyEnd end) {
    switch (end) {
        case KeyEnd::Assignment:
            return "a value assignment";
        case KeyEnd::TableClose:
            return "closing ']' for table name";
        case KeyEnd::TableArrayClose:
            break;
    }
    return "closing ']]' for array of tables name";
}

}  // namespace

// Each part consumes input (a bare key takes at least one rune, a quoted one its quote) and so
// does each dot, so the call sites below never repeat at one position.
bool parser::parseKey(API& p, KeyScratch& key, KeyEnd end) {
    const Handler& rest = restOfKeyAnd(end);
    for (;;) {
        if (p.Accept(bareKey)) {
            key.addBareParts(p.Result().runeList());
        } else if (p.Accept(a.SingleQuote)) {
            auto [part, ok] = readLiteralString("key", p);
            if (!ok) return false;
            key.add(part);
        } else if (p.Accept(a.DoubleQuote)) {
            auto [part, ok] = readBasicString("key", p);
            if (!ok) return false;
            key.add(part);
        } else {
            p.Expected("a key name");
            return false;
        }
        // The bare parts up to the end, if that is all that follows.
        if (p.Accept(rest)) {
            key.addBareParts(p.Result().runeList());
            return true;
        }
        if (!p.Accept(keySeparatorDot)) break;
    }
    // Neither a dot nor the end follows the part: the one-match rest, which failed, would have
    // taken the end right there.
    p.Expected(missingEnd(end));
    return false;
}

bool parser::parseKeyAndAssignment(API& p, KeyScratch& key) {
    if (p.Accept(bareKeyAndAssignment)) {
        key.addBareParts(p.Result().runeList());
        return true;
    }
    return parseKey(p, key, KeyEnd::Assignment);
}

void parser::startKeyValuePair(API& p) {
    KeyScratch& key = scratch();
    const ast::Position at = positionOf(p.Cursor());
    if (!parseKeyAndAssignment(p, key)) return;
    finishKeyValuePair(p, key, at);
}

void parser::finishKeyValuePair(API& p, KeyScratch& key, ast::Position at) {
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
