// Arrays: items of one type, over any number of lines, with comments and a trailing comma.
#include <utility>

#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toml/parse/scan.hpp"
#include "toml/parse/value_number.hpp"

namespace toml::parse {

using namespace grammar;

namespace {

using lexloom::rune;
using Node = lexloom::tokenize::API;

// A node with its next rune always read: r is valid when ok. take() accepts r and reads on.
using reader = detail::runeScanner;

// Whether the runes after a carriage return make a line end; the reader stays where it was.
bool atCarriageReturnLineFeed(reader& s) {
    Node f = s.node.Fork();
    f.NextRune();
    f.Accept();
    auto [next, err] = f.NextRune();
    f.Dispose();
    s.read();
    return err == nullptr && next == '\n';
}

// Blanks, line ends and comments, as many as there are; comments are dropped from the match.
void arrayWhitespace(reader& s) {
    const auto blankOrLineFeed = [](rune r) { return r == ' ' || r == '\t' || r == '\n'; };
    const auto inComment = [](rune r) { return r != '\n' && r != '\r'; };
    for (;;) {
        if (!s.ok) return;
        if (blankOrLineFeed(s.r)) {
            // Mostly a single blank: a run is worth the loop only from the second rune on.
            s.take();
            if (s.ok && blankOrLineFeed(s.r)) s.takeWhile(blankOrLineFeed);
        } else if (s.r == '\r') {
            if (!atCarriageReturnLineFeed(s)) return;
            s.take();
            s.take();
        } else if (s.r == '#') {
            Node c = s.node.Fork();
            reader comment(c);
            comment.take();
            // A comment ends before a line end or where the input does; a lone carriage return
            // is part of it.
            for (;;) {
                if (comment.ok && inComment(comment.r)) comment.takeWhile(inComment);
                if (!comment.at('\r') || atCarriageReturnLineFeed(comment)) break;
                comment.take();
            }
            c.Reset();
            c.Merge();
            s.read();
        } else {
            return;
        }
    }
}

bool startsNumber(rune r) {
    return (r >= '0' && r <= '9') || r == '+' || r == '-' || r == 'i' || r == 'n';
}

bool isSeparatorSpace(rune r) { return r == ' ' || r == '\t' || r == '\n' || r == '\r'; }

// After an item: blanks, line ends and comments, then a close, or a separator, more of them
// and an optional close. A close ends the match, so the match ends in ] just when it closed.
// A number or date-time after the separator is taken along, saving the next item a round
// trip; when it does not scan, the match ends at the separator and the item is read as any.
bool arraySeparator(Node& t) {
    reader s(t);
    arrayWhitespace(s);
    if (s.at(']')) {
        t.Accept();
        return true;
    }
    if (!s.at(',')) return false;
    s.take();
    arrayWhitespace(s);
    if (s.at(']')) {
        t.Accept();
    } else if (s.ok && startsNumber(s.r)) {
        scanNumberOrDateTime(t);
    }
    return true;
}

// An opening bracket, blanks, line ends and comments, then a close, or a comma with a close
// behind it, which makes [,] empty; a number or date-time as the first item is taken along.
bool arrayOpen(Node& t) {
    reader s(t);
    if (!s.at('[')) return false;
    s.take();
    arrayWhitespace(s);
    if (s.at(']')) {
        t.Accept();
    } else if (s.at(',')) {
        Node f = t.Fork();
        reader c(f);
        c.take();
        arrayWhitespace(c);
        if (c.at(']')) {
            f.Accept();
            f.Merge();
        }
    } else if (s.ok && startsNumber(s.r)) {
        scanNumberOrDateTime(t);
    }
    return true;
}

const Handler arrayNextItem = Handler(arraySeparator);
const Handler arrayFirstItem = Handler(arrayOpen);

}  // namespace

std::pair<ast::Value*, bool> parser::parseArray(API& p) {
    if (!enterNesting(p)) return {nullptr, false};
    auto result = readArray(p);
    --depth;
    return result;
}

// After an item a close is taken as well as a separator with a close behind it, so a comma
// may follow the last item, and [,] is an empty array.
std::pair<ast::Value*, bool> parser::readArray(API& p) {
    if (!p.Accept(arrayFirstItem)) {
        p.Expected("an array");
        return {nullptr, false};
    }
    ast::Array* array = ast::NewArray(doc.arena());
    ast::Value* scanned = nullptr;  // the item that the opener or the last separator took along
    // The match ends in ] when it closed the array; otherwise a number the opener or separator
    // took follows their [ or comma and the blanks around it (comments are dropped from the
    // match), on the cursor's line.
    bool closed = false;
    auto afterMatch = [&](lexloom::tokenize::RuneView runes) {  // false after an error
        closed = runes.back() == ']';
        if (closed) return true;
        size_t start = runes[0] == '[' ? 1 : 0;
        while (start < runes.size() && isSeparatorSpace(runes[start])) ++start;
        if (start < runes.size() && runes[start] == ',') ++start;
        while (start < runes.size() && isSeparatorSpace(runes[start])) ++start;
        if (start == runes.size()) return true;
        lexloom::tokenize::Cursor at = p.Cursor();
        at.Column -= static_cast<int64_t>(runes.size() - start);
        auto [read, ok] = numberOrDateTimeValue(*this, p, runes.subspan(start));
        if (!ok) return false;
        read->SetWhere(positionOf(at));
        // A number is ASCII and ends the match: its bytes are its runes.
        if (observer != nullptr) {
            const int64_t end = p.Cursor().Byte;
            observer->Value(end - static_cast<int64_t>(runes.size() - start), end);
        }
        scanned = read;
        return true;
    };
    if (!afterMatch(p.Result().runeList())) return {nullptr, false};
    while (!closed) {
        ast::Value* item = std::exchange(scanned, nullptr);
        if (item == nullptr) {
            auto [read, ok] = parseValue(p);
            if (!ok) return {nullptr, false};
            item = read;
        }
        if (auto err = array->Append(item)) {
            p.Error("%s", err->Message());
            return {nullptr, false};
        }
        if (!p.Accept(arrayNextItem)) {
            p.Expected("an array separator");
            return {nullptr, false};
        }
        if (!afterMatch(p.Result().runeList())) return {nullptr, false};
    }
    return {ast::NewValue(doc.arena(), ast::types::Array, array), true};
}

}  // namespace toml::parse
