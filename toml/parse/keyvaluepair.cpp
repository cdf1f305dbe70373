// Keys (bare, quoted, dotted) and key/value pair lines.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toml/parse/scan.hpp"

namespace toml::parse {

using namespace grammar;

// --- Keys in one match ---

namespace {

using lexloom::rune;
using Node = lexloom::tokenize::API;
using detail::runeScanner;

// How the runes of a key in its common form read, one after the other: a state for where the
// key stands, and a class for each rune it may hold.
enum keyState : uint8_t { inPart, afterPart, afterDot, malformed };
enum keyClass : uint8_t { bareRune, blankRune, dotRune, otherRune };

constexpr keyClass classOf(rune r) {
    if (isBareKeyRune(r)) return bareRune;
    if (r == ' ' || r == '\t') return blankRune;
    return r == '.' ? dotRune : otherRune;
}

// Blanks may stand around a dot and behind the last part, but not between two parts.
// Rows by state (inPart, afterPart, afterDot), columns by class (bare, blank, dot).
constexpr keyState nextState[3][3] = {
    {inPart,    afterPart, afterDot },
    {malformed, afterPart, afterDot },
    {inPart,    afterDot,  malformed},
};

// Takes the bare parts, dots and blanks ahead in one go; true when, read from state from, they
// end after a part and any blanks. A part must follow where from is afterDot; behind a quoted
// part (afterPart) a dot or the end must come first.
bool takeKeyRunes(runeScanner& s, keyState from) {
    const size_t before = s.node.Result().RuneCount();
    s.takeWhile([](rune c) { return classOf(c) != otherRune; });
    keyState state = from;
    for (const rune r : s.node.Result().runeList().subspan(before)) {
        state = nextState[state][classOf(r)];
        if (state == malformed) return false;
    }
    return state != afterDot;
}

// The rest of a key from state from, then its end and the blanks behind it.
bool restOfKey(runeScanner& s, keyState from, KeyEnd end) {
    if (!takeKeyRunes(s, from)) return false;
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
    runeScanner s(t);
    if (!s.ok || !isBareKeyRune(s.r)) return false;
    return restOfKey(s, afterDot, KeyEnd::Assignment);
}

bool grammar::scanRestOfKeyAndAssignment(Node& t) {
    runeScanner s(t);
    return restOfKey(s, afterPart, KeyEnd::Assignment);
}

bool grammar::scanRestOfKeyAndTableClose(Node& t) {
    runeScanner s(t);
    return restOfKey(s, afterPart, KeyEnd::TableClose);
}

bool grammar::scanRestOfKeyAndTableArrayClose(Node& t) {
    runeScanner s(t);
    return restOfKey(s, afterPart, KeyEnd::TableArrayClose);
}

bool grammar::scanItemStart(Node& t) {
    runeScanner s(t);
    if (!s.ok) return false;
    if (isBareKeyRune(s.r)) return restOfKey(s, afterDot, KeyEnd::Assignment);
    if (s.r == '[') {
        // [[ always opens an array-of-tables header.
        s.take();
        KeyEnd end = KeyEnd::TableClose;
        if (s.at('[')) {
            s.take();
            end = KeyEnd::TableArrayClose;
        }
        return restOfKey(s, afterDot, end);
    }
    // Blanks and newlines; a CR that does not begin a CR LF is left to the general path.
    bool any = false;
    for (;;) {
        if (s.ok && (s.r == ' ' || s.r == '\t' || s.r == '\n')) {
            s.takeWhile([](rune c) { return c == ' ' || c == '\t' || c == '\n'; });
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
