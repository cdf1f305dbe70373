// Table headers, arrays-of-tables headers and inline tables.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toml/parse/scan.hpp"

namespace toml::read {

using namespace grammar;

// --- Headers ---

// The double bracket is tried first, so [[ at the start of a header is an array of tables.
void parser::startTable(API& p) {
    const ast::Position at = positionOf(p.Cursor());
    if (p.Accept(tableArrayOpen)) {
        p.Handle([this, at](API& api) { startArrayOfTables(api, at); });
    } else if (p.Accept(tableOpen)) {
        p.Handle([this, at](API& api) { startPlainTable(api, at); });
    } else {
        p.Expected("a table");
    }
}

// The table is opened only after its whole line is consumed, so a placement error points at
// the start of the next line. The document loop then continues in the caller.
void parser::startPlainTable(API& p, ast::Position at) {
    KeyScratch& key = scratch();
    if (!parseKey(p, key, KeyEnd::TableClose)) return;
    finishTable(p, key, at, false);
}

void parser::startArrayOfTables(API& p, ast::Position at) {
    KeyScratch& key = scratch();
    if (!parseKey(p, key, KeyEnd::TableArrayClose)) return;
    finishTable(p, key, at, true);
}

void parser::finishTable(API& p, KeyScratch& key, ast::Position at, bool arrayOfTables) {
    const int64_t close = observer != nullptr ? p.Cursor().Byte : 0;
    if (!acceptLineEnd(p)) {
        p.Expected("end of line or comment");
        return;
    }
    auto err =
        arrayOfTables ? doc.OpenArrayOfTables(key.view(), at) : doc.OpenTable(key.view(), at);
    if (err) {
        refuse(p, std::move(*err));
        return;
    }
    if (observer != nullptr)
        observer->Header(itemByte, close, p.Cursor().Byte, key.view(), arrayOfTables);
}

// --- Inline tables ---

bool grammar::scanInlineTableStart(lexloom::tokenize::API& t) {
    detail::runeScanner s(t);
    s.skipBlanks();
    if (!s.at('{')) return false;
    s.take();
    s.skipBlanks();
    if (s.at('}')) {
        s.take();
        s.skipBlanks();
    }
    return true;
}

bool grammar::scanInlineTableNext(lexloom::tokenize::API& t) {
    detail::runeScanner s(t);
    s.skipBlanks();
    if (!s.at('}') && !s.at(',')) return false;
    s.take();
    s.skipBlanks();
    return true;
}

namespace {

// True when the last match, blanks around braces or a comma, holds the closing brace.
bool closesInlineTable(API& p) {
    for (lexloom::rune r : p.Result().runeList()) {
        if (r == '}') return true;
    }
    return false;
}

}  // namespace

std::pair<ast::Value*, bool> parser::parseInlineTable(API& p) {
    if (!enterNesting(p)) return {nullptr, false};
    auto result = readInlineTable(p);
    --depth;
    return result;
}

// The pairs go into a document of their own, in the same arena, so the enclosing document's
// current table is left alone and key paths in messages start at the inline table.
std::pair<ast::Value*, bool> parser::readInlineTable(API& p) {
    if (!p.Accept(inlineTableStart)) {
        p.Expected("an inline table");
        return {nullptr, false};
    }
    parser inner = newParser(doc.sharedArena());
    inner.depth = depth;
    inner.keyScratch = keyScratch;
    inner.observer = observer;
    inner.outermost = outermost != nullptr ? outermost : this;
    bool closed = closesInlineTable(p);
    // Only a match as long as a piece may have stopped in a run of blanks after the brace.
    if (!closed && p.Result().RuneCount() >= pieceRunes && skipBlankRun(p)) {
        closed = p.Accept(inlineTableClose);
    }
    while (!closed) {
        KeyScratch& key = inner.scratch();
        const ast::Position at = positionOf(p.Cursor());
        const int64_t keyByte = p.Cursor().Byte;
        if (!inner.parseKeyAndAssignment(p, key)) return {nullptr, false};
        auto [value, ok] = inner.parseValue(p);
        if (!ok) return {nullptr, false};
        if (auto err = inner.doc.SetKeyValuePair(key.view(), value, at)) {
            inner.refuse(p, std::move(*err));
            return {nullptr, false};
        }
        if (observer != nullptr) observer->Pair(keyByte, -1, key.view());
        bool next = p.Accept(inlineTableNext);
        // A run of blanks too long for the match is taken in pieces first.
        if (!next && takeLongBlankRun(p)) {
            next = p.Accept(inlineTableNext);
        }
        if (!next) {
            p.Expected("a comma or closing brace");
            return {nullptr, false};
        }
        closed = closesInlineTable(p);
    }
    return {ast::NewValue(doc.arena(), ast::types::Table, inner.doc.Root), true};
}

}  // namespace toml::read
