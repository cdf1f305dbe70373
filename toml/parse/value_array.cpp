// Arrays: items of one type, over any number of lines, with comments and a trailing comma.
#include <utility>

#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toml/parse/scan.hpp"
#include "toml/parse/value_number.hpp"

namespace toml::read {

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

// Takes the rest of a comment, its # first when it has not been taken, up to the bound that
// left counts down; the runes are dropped from the match. False when it stopped at the bound.
bool takeComment(reader& s, int64_t& left, bool hash) {
    const auto inComment = [&left](rune r) { return r != '\n' && r != '\r' && --left >= 0; };
    Node c = s.node.Fork();
    reader comment(c);
    if (hash) {
        --left;
        comment.take();
    }
    // A comment ends before a line end or where the input does; a lone carriage return is
    // part of it.
    for (;;) {
        if (comment.ok && inComment(comment.r)) comment.takeWhile(inComment);
        if (left < 0 || !comment.at('\r') || atCarriageReturnLineFeed(comment)) break;
        --left;
        comment.take();
    }
    c.Reset();
    c.Merge();
    s.read();
    return left >= 0;
}

// Blanks, line ends and comments, as many as there are up to about a piece of runes, which
// left counts down; comments are dropped from the match. False when it stopped at that bound
// with more of them ahead, maybe the rest of a comment (then inComment is set), for the
// parser to take in pieces. A blank on its own is not counted: something counted stands
// between two of them.
bool arrayWhitespace(reader& s, int64_t& left, bool& inComment) {
    const auto blankOrLineFeed = [&left](rune r) {
        return (r == ' ' || r == '\t' || r == '\n') && --left >= 0;
    };
    if (inComment) {
        if (!takeComment(s, left, false)) return false;
        inComment = false;
    }
    for (;;) {
        if (!s.ok) return true;
        if (s.r == ' ' || s.r == '\t' || s.r == '\n') {
            // Mostly a single blank: a run is worth the loop only from the second rune on.
            s.take();
            if (s.ok && (s.r == ' ' || s.r == '\t' || s.r == '\n')) {
                s.takeWhile(blankOrLineFeed);
                if (left < 0) return false;
            }
        } else if (s.r == '\r') {
            if (!atCarriageReturnLineFeed(s)) return true;
            if ((left -= 2) < 0) return false;
            s.take();
            s.take();
        } else if (s.r == '#') {
            if (!takeComment(s, left, true)) {
                inComment = true;
                return false;
            }
        } else {
            return true;
        }
    }
}

bool startsNumber(rune r) {
    return (r >= '0' && r <= '9') || r == '+' || r == '-' || r == 'i' || r == 'n';
}

bool isSeparatorSpace(rune r) { return r == ' ' || r == '\t' || r == '\n' || r == '\r'; }

// Where a match of an array's punctuation starts: at the opening bracket or at the separator
// after an item, or where a match before stopped at the bound of its whitespace (after the
// bracket, after the comma of an empty array's [,], before or after a separator). cutAt says
// where a match stopped (written only then, and cleared by the parser) and cutInComment
// whether inside a comment; resumeAt is where the next match goes on. Written and read around
// one Accept on one thread.
enum class arrayAt : uint8_t {
    done,
    open,
    afterOpen,
    afterOpenComma,
    separator,
    beforeSeparator,
    afterSeparator,
};
thread_local arrayAt cutAt = arrayAt::done;
thread_local arrayAt resumeAt = arrayAt::done;
thread_local bool cutInComment = false;

// From the opening bracket: blanks, line ends and comments, then a close, or a comma with a
// close behind it, which makes [,] empty; a number or date-time as the first item is taken
// along. From a separator: the same, then a close, or a separator, more of them and an
// optional close. A close ends the match, so the match ends in ] just when it closed. A number
// or date-time after the separator is taken along, saving the next item a round trip; when it
// does not scan, the match ends at the separator and the item is read as any. A match that
// meets more whitespace than a piece stops there and says where in cutAt.
// Inlined into each caller, so that a fixed start leaves no switch behind.
[[gnu::always_inline]] inline bool scanArray(Node& t, arrayAt from) {
    reader s(t);
    int64_t left = pieceRunes;
    bool inComment = false;
    // Stops the match at the bound of its whitespace, to go on from there.
    const auto cut = [&inComment](arrayAt at) {
        cutAt = at;
        cutInComment = inComment;
    };
    switch (from) {
        case arrayAt::open:
            if (!s.at('[')) return false;
            s.take();
            [[fallthrough]];
        case arrayAt::afterOpen:
            if (from == arrayAt::afterOpen) inComment = cutInComment;
            if (!arrayWhitespace(s, left, inComment)) {
                cut(arrayAt::afterOpen);
            } else if (s.at(']')) {
                t.Accept();
            } else if (s.at(',')) {
                Node f = t.Fork();
                reader c(f);
                c.take();
                if (!arrayWhitespace(c, left, inComment)) {
                    f.Merge();
                    cut(arrayAt::afterOpenComma);
                } else if (c.at(']')) {
                    f.Accept();
                    f.Merge();
                }
            } else if (s.ok && startsNumber(s.r)) {
                scanNumberOrDateTime(t);
            }
            return true;
        case arrayAt::afterOpenComma:
            inComment = cutInComment;
            if (!arrayWhitespace(s, left, inComment)) {
                cut(arrayAt::afterOpenComma);
            } else if (s.at(']')) {
                t.Accept();
            }
            return true;
        case arrayAt::separator:
        case arrayAt::beforeSeparator:
            if (from == arrayAt::beforeSeparator) inComment = cutInComment;
            if (!arrayWhitespace(s, left, inComment)) {
                cut(arrayAt::beforeSeparator);
                return true;
            }
            if (s.at(']')) {
                t.Accept();
                return true;
            }
            if (!s.at(',')) return false;
            s.take();
            [[fallthrough]];
        case arrayAt::afterSeparator:
            if (from == arrayAt::afterSeparator) inComment = cutInComment;
            if (!arrayWhitespace(s, left, inComment)) {
                cut(arrayAt::afterSeparator);
            } else if (s.at(']')) {
                t.Accept();
            } else if (s.ok && startsNumber(s.r)) {
                scanNumberOrDateTime(t);
            }
            return true;
        case arrayAt::done:
            break;
    }
    return false;
}

bool scanArrayOpen(Node& t) { return scanArray(t, arrayAt::open); }
bool scanArraySeparator(Node& t) { return scanArray(t, arrayAt::separator); }
bool scanArrayGoOn(Node& t) { return scanArray(t, resumeAt); }

const Handler arrayNextItem = Handler(scanArraySeparator);
const Handler arrayFirstItem = Handler(scanArrayOpen);
const Handler arrayGoOn = Handler(scanArrayGoOn);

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
        closed = !runes.empty() && runes.back() == ']';
        if (closed || runes.empty()) return true;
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
    // A match that stopped in a long run of whitespace goes on in pieces; the last one is the
    // match to look at. False after an error.
    auto goOn = [&]() {
        while (cutAt != arrayAt::done) {
            const arrayAt from = cutAt;
            resumeAt = std::exchange(cutAt, arrayAt::done);
            if (!p.Accept(arrayGoOn)) {
                p.Expected("an array separator");
                return false;
            }
            const lexloom::tokenize::RuneView runes = p.Result().runeList();
            if (from == arrayAt::afterOpenComma && cutAt == arrayAt::done &&
                (runes.empty() || runes.back() != ']')) {
                p.Expected("a value");
                return false;
            }
        }
        return true;
    };
    if (!goOn() || !afterMatch(p.Result().runeList())) return {nullptr, false};
    while (!closed) {
        ast::Value* item = std::exchange(scanned, nullptr);
        if (item == nullptr) {
            auto [read, ok] = parseValue(p);
            if (!ok) return {nullptr, false};
            item = read;
        }
        if (auto err = array->Append(item)) {
            refuse(p, std::move(*err));
            return {nullptr, false};
        }
        if (!p.Accept(arrayNextItem)) {
            p.Expected("an array separator");
            return {nullptr, false};
        }
        if (!goOn() || !afterMatch(p.Result().runeList())) return {nullptr, false};
    }
    return {ast::NewValue(doc.arena(), ast::types::Array, array), true};
}

}  // namespace toml::read
