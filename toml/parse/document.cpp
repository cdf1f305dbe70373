// The document loop: whitespace and comments between items, headers, pairs, the end.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toml/parse/scan.hpp"

namespace toml::read {

using namespace grammar;

bool grammar::scanEndOfLineOrComment(lexloom::tokenize::API& t) {
    detail::runeScanner s(t);
    s.skipBlanks();
    if (s.at('#')) {
        s.take();
        // A comment holds every rune up to the line end, a CR without an LF behind it too. One
        // longer than a piece is left to the parser, which takes it in pieces.
        int64_t left = pieceRunes;
        for (;;) {
            s.takeWhile([&left](lexloom::rune c) { return c != '\n' && c != '\r' && --left >= 0; });
            if (left < 0) return false;
            if (!s.at('\r')) break;
            if (--left < 0) return false;
            s.take();
            if (s.at('\n')) {
                s.take();
                return true;
            }
        }
    }
    if (s.at('\n')) {
        s.take();
        return true;
    }
    if (s.at('\r')) {
        s.take();
        if (!s.at('\n')) return false;
        s.take();
        return true;
    }
    return s.atEnd();
}

bool parser::skipBlankRun(API& p) {
    bool any = false;
    while (p.Accept(blankPiece)) {
        any = true;
        if (p.Result().RuneCount() < pieceRunes) break;
    }
    return any;
}

bool parser::takeLongBlankRun(API& p) {
    if (!p.Accept(longBlanks)) return false;
    skipBlankRun(p);
    return true;
}

void parser::takeRestOfComment(API& p) {
    while (p.Accept(commentMore) && p.Result().RuneCount() == pieceRunes) {
    }
}

bool parser::acceptLineEnd(API& p) {
    if (p.Accept(endOfLineOrComment)) return true;
    // What stops the one-match scan short of a line end it would take: a run of blanks or a
    // comment longer than a piece.
    const bool longRun = takeLongBlankRun(p);
    if (longRun && p.Accept(endOfLineOrComment)) return true;
    if (!p.Accept(blanksAndCommentStart)) return false;
    if (p.Result().RuneCount() >= pieceRunes) takeRestOfComment(p);
    return p.Accept(endOfLineOrComment);
}

// One loop for the whole input: header handlers return here instead of running the loop again
// nested, so the stack stays flat however many headers the input holds. The next rune decides
// what follows. Every iteration consumes input or ends the parse, so no call site below
// repeats at one position; each further piece of a comment consumes at least one rune.
void parser::startDocument(API& p) {
    while (!p.IsStoppedOrInError()) {
        // Most items start in a form read in one match; the rest are told by their first rune.
        const ast::Position at = positionOf(p.Cursor());
        if (observer != nullptr) itemByte = p.Cursor().Byte;
        if (p.Accept(itemStart)) {
            const lexloom::tokenize::RuneView runes = p.Result().runeList();
            const lexloom::rune first = runes.front();
            if (startsKey(first)) {
                KeyScratch& key = scratch();
                key.addParts(runes);
                finishKeyValuePair(p, key, at);
            } else if (first == '[') {
                KeyScratch& key = scratch();
                key.addParts(runes);
                finishTable(p, key, at, runes[1] == '[');
            }
            // Otherwise a run of whitespace or a whole comment, all that this iteration takes.
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            if (p.Accept(a.EndOfFile)) {
                p.Stop();
            } else {
                p.Expected("key/value pair, table or array of tables");
            }
            continue;
        }
        const lexloom::rune r = p.Result().runeList().front();
        if (r == '#') {
            // Only a full piece may have stopped short of the end of the comment.
            if (p.Accept(commentStart) && p.Result().RuneCount() == pieceRunes) {
                takeRestOfComment(p);
            }
        } else if (r == ' ' || r == '\t' || r == '\n' || r == '\r') {
            // A CR that does not begin a CR LF is no whitespace.
            if (!p.Accept(whitespacePiece)) p.Expected("key/value pair, table or array of tables");
        } else if (r == '[') {
            p.Handle([this](API& api) { startTable(api); });
        } else if (startsKey(r)) {
            p.Handle([this](API& api) { startKeyValuePair(api); });
        } else {
            p.Expected("key/value pair, table or array of tables");
        }
    }
}

}  // namespace toml::read
