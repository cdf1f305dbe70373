// The document loop: whitespace and comments between items, headers, pairs, the end.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toml/parse/scan.hpp"

namespace toml::parse {

using namespace grammar;

bool grammar::scanEndOfLineOrComment(lexloom::tokenize::API& t) {
    detail::runeScanner s(t);
    s.skipBlanks();
    if (s.at('#')) {
        s.take();
        // A comment holds every rune up to the line end, a CR without an LF behind it too.
        for (;;) {
            s.takeWhile([](lexloom::rune c) { return c != '\n' && c != '\r'; });
            if (!s.at('\r')) break;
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
            bool full = p.Accept(commentStart) && p.Result().RuneCount() == commentPieceRunes;
            while (full)
                full = p.Accept(commentMore) && p.Result().RuneCount() == commentPieceRunes;
        } else if (r == ' ' || r == '\t' || r == '\n' || r == '\r') {
            // A CR that does not begin a CR LF is no whitespace.
            if (!p.Accept(whitespace)) p.Expected("key/value pair, table or array of tables");
        } else if (r == '[') {
            p.Handle([this](API& api) { startTable(api); });
        } else if (startsKey(r)) {
            p.Handle([this](API& api) { startKeyValuePair(api); });
        } else {
            p.Expected("key/value pair, table or array of tables");
        }
    }
}

}  // namespace toml::parse
