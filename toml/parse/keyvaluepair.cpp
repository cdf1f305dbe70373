// Keys (bare, quoted, dotted) and key/value pair lines.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toml/parse/scan.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read {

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

struct keyClasses {
    keyClass of[128];
    constexpr keyClasses() : of() {
        for (rune r = 0; r < 128; ++r) {
            of[r] = isBareKeyRune(r)          ? bareRune
                    : (r == ' ' || r == '\t') ? blankRune
                    : r == '.'                ? dotRune
                                              : otherRune;
        }
    }
};
constexpr keyClasses keyClassTable;

keyClass classOf(rune r) {
    const auto u = static_cast<uint32_t>(r);
    return u < 128 ? keyClassTable.of[u] : otherRune;
}

// Blanks may stand around a dot and behind the last part, but not between two parts.
// Rows by state (inPart, afterPart, afterDot), columns by class (bare, blank, dot).
constexpr keyState nextState[3][3] = {
    {inPart,    afterPart, afterDot },
    {malformed, afterPart, afterDot },
    {inPart,    afterDot,  malformed},
};

// Quoted parts of plain text: the runes that the string readers take as themselves. Anything
// else in quotes (an escape, a control character, an invalid rune, no closing quote) is left
// to the string readers, whose messages it needs.
bool isControl(rune r) { return r <= 0x1f || r == 0x7f; }
bool plainLiteralRune(rune r) {
    return r == '\t' || (!isControl(r) && r != '\'' && r != lexloom::RuneError);
}
bool plainBasicRune(rune r) {
    return !isControl(r) && r != '"' && r != '\\' && r != lexloom::RuneError;
}

// A key longer than this many runes is left to the reading part by part, which holds one part
// at a time as look-ahead. The budget is counted in the tests of the runs, which may test a
// rune more than once: it bounds the length, and a key it cuts short fails the scan.
constexpr int64_t keyScanRunes = 4096;

// Takes a quoted part of plain text from its opening quote to its closing one.
bool takeQuotedPart(runeScanner& s, int64_t& budget) {
    const rune quote = s.r;
    s.take();
    if (quote == '\'') {
        s.takeWhile([&budget](rune c) { return --budget >= 0 && plainLiteralRune(c); });
    } else {
        s.takeWhile([&budget](rune c) { return --budget >= 0 && plainBasicRune(c); });
    }
    if (!s.at(quote)) return false;
    s.take();
    return true;
}

// Takes the parts, dots and blanks ahead; true when, read from state from, they end after a
// part and any blanks. A part must follow where from is afterDot; behind a quoted part
// (afterPart) a dot or the end must come first. Bare parts, dots and blanks are taken in
// runs and their order checked after each run; a quoted part may start only after a dot.
bool takeKeyRunes(runeScanner& s, keyState from) {
    keyState state = from;
    int64_t budget = keyScanRunes;
    for (;;) {
        const size_t before = s.node.Result().RuneCount();
        s.takeWhile([&budget](rune c) { return --budget >= 0 && classOf(c) != otherRune; });
        for (const rune r : s.node.Result().runeList().subspan(before)) {
            state = nextState[state][classOf(r)];
            if (state == malformed) return false;
        }
        if (state != afterDot || !(s.at('\'') || s.at('"'))) break;
        if (!takeQuotedPart(s, budget)) return false;
        state = afterPart;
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

bool grammar::scanKeyAndAssignment(Node& t) {
    runeScanner s(t);
    if (!s.ok || !startsKey(s.r)) return false;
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
    if (startsKey(s.r)) return restOfKey(s, afterDot, KeyEnd::Assignment);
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
    if (s.r == '#') {
        // A whole comment, when it is shorter than the pieces the document loop takes a long one
        // in; a longer one, or one that ends at a CR LF (which takes a look past the CR), is left
        // to the general path.
        s.take();
        int64_t budget = pieceRunes - 1;
        for (;;) {
            s.takeWhile([&budget](rune c) { return --budget >= 0 && c != '\n' && c != '\r'; });
            if (!s.at('\r') || --budget < 0) break;
            s.take();
            if (s.at('\n')) return false;
        }
        return !s.ok || s.r == '\n';
    }
    // Blanks and newlines, a piece at most, which the document loop takes as whitespace and then
    // goes on; a CR that does not begin a CR LF is left to the general path.
    bool any = false;
    int64_t left = pieceRunes;
    for (;;) {
        if (left <= 1) return any;
        if (s.ok && (s.r == ' ' || s.r == '\t' || s.r == '\n')) {
            s.takeWhile(
                [&left](rune c) { return (c == ' ' || c == '\t' || c == '\n') && --left >= 0; });
        } else if (s.at('\r')) {
            left -= 2;
            s.take();
            if (!s.at('\n')) return false;
            s.take();
        } else {
            return any;
        }
        any = true;
    }
}

void KeyScratch::addParts(lexloom::tokenize::RuneView runes) {
    const rune* at = runes.data();
    const rune* const end = at + runes.size();
    // Room for bare parts, one byte a rune; a quoted part makes room for itself.
    size_t used = text.size();
    text.resize(used + runes.size());
    char* out = text.data() + used;
    while (at != end) {
        const rune r = *at;
        if (isBareKeyRune(r)) {
            do {
                *out++ = static_cast<char>(*at++);
            } while (at != end && isBareKeyRune(*at));
            ends.push_back(static_cast<size_t>(out - text.data()));
        } else if (r == '\'' || r == '"') {
            const rune* close = at + 1;
            while (close != end && *close != r) ++close;
            text.resize(static_cast<size_t>(out - text.data()));
            lexloom::AppendRunes(text, at + 1, static_cast<size_t>(close - (at + 1)));
            used = text.size();
            ends.push_back(used);
            at = close == end ? end : close + 1;
            text.resize(used + static_cast<size_t>(end - at));
            out = text.data() + used;
        } else if (r == '=' || r == ']') {
            break;
        } else {
            ++at;
        }
    }
    text.resize(static_cast<size_t>(out - text.data()));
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

// One part: bare, in pieces, or quoted. Blanks stand before a part only where a run too
// long for the handler before it stopped that handler.
bool parser::readKeyPart(API& p, KeyScratch& key) {
    if (p.Accept(bareKeyPiece)) {
        key.addParts(p.Result().runeList());
        if (p.Result().RuneCount() < pieceRunes) return true;
        // A part longer than a piece is built where the document keeps it.
        ast::TextBuilder builder(doc.arena());
        key.moveLastOut(builder);
        while (p.Accept(bareKeyPiece)) {
            const lexloom::tokenize::RuneView runes = p.Result().runeList();
            char* out = builder.Room(runes.size());
            for (const lexloom::rune r : runes) *out++ = static_cast<char>(r);
            builder.Wrote(out);
            if (p.Result().RuneCount() < pieceRunes) break;
        }
        key.finishLastOut(builder);
    } else if (p.Accept(a.SingleQuote)) {
        if (!readLiteralKeyPart(p, key)) return false;
    } else if (p.Accept(a.DoubleQuote)) {
        if (!readBasicKeyPart(p, key)) return false;
    } else if (skipBlankRun(p)) {
        return readKeyPart(p, key);
    } else {
        p.Expected("a key name");
        return false;
    }
    return true;
}

// Each part consumes input (a bare key takes at least one rune, a quoted one its quote) and so
// does each dot, so the call sites below never repeat at one position.
bool parser::parseKey(API& p, KeyScratch& key, KeyEnd end) {
    const Handler& rest = restOfKeyAnd(end);
    // A failed one-match rest may have looked up to a scan's budget ahead; it is tried again
    // only half a budget further on, so a key of many parts costs linear time. Where no dot
    // follows a part, the rest is always tried: the end may stand right there.
    int64_t retryAt = 0;
    for (;;) {
        if (!readKeyPart(p, key)) return false;
        // The bare parts up to the end, if that is all that follows.
        const bool tried = p.Cursor().Rune >= retryAt;
        if (tried) {
            if (p.Accept(rest)) {
                key.addParts(p.Result().runeList());
                return true;
            }
            retryAt = p.Cursor().Rune + keyScanRunes / 2;
        }
        if (p.Accept(keySeparatorDot)) continue;
        if (!tried && p.Accept(rest)) {
            key.addParts(p.Result().runeList());
            return true;
        }
        // Blanks too many for the handlers above: taken in pieces, then the dot or the end.
        if (!takeLongBlankRun(p)) break;
        if (p.Accept(keySeparatorDot)) continue;
        if (!p.Accept(rest)) break;
        key.addParts(p.Result().runeList());
        return true;
    }
    // Neither a dot nor the end follows the part: the one-match rest, which failed, would have
    // taken the end right there.
    p.Expected(missingEnd(end));
    return false;
}

bool parser::parseKeyAndAssignment(API& p, KeyScratch& key) {
    if (p.Accept(keyAndAssignment)) {
        key.addParts(p.Result().runeList());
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
        refuse(p, std::move(*err));
        return;
    }
    if (!acceptLineEnd(p)) {
        p.Expected("end of line");
        return;
    }
    if (observer != nullptr) observer->Pair(itemByte, p.Cursor().Byte, key.view());
}

}  // namespace toml::read
