// Value dispatch: the value's first rune decides which reader takes it.
#include <string_view>

#include "toml/parse/grammar.hpp"
#include "toml/parse/parse.hpp"
#include "toml/parse/parser.hpp"
#include "toml/parse/value_number.hpp"

namespace toml::read {

using namespace grammar;

namespace {

using lexloom::rune;

bool startsNumber(rune r) {
    return (r >= '0' && r <= '9') || r == '+' || r == '-' || r == 'i' || r == 'n';
}

constexpr rune unseen = -2;
constexpr rune endOfInput = -1;

// The first rune of the value, noted by scalarOrFirstRune for the readers of the other kinds
// when it fails; unseen when it did not run. Written and read around one Accept on one thread.
thread_local rune valueStart = unseen;

// Takes the rest of word after its first rune, which t has read.
bool takeWord(lexloom::tokenize::API& t, std::string_view word) {
    t.Accept();
    for (char ch : word.substr(1)) {
        auto [r, err] = t.NextRune();
        if (err != nullptr || r != ch) return false;
        t.Accept();
    }
    return true;
}

// A boolean, number or date-time in the same Accept that finds the value's first rune.
bool scalarOrFirstRune(lexloom::tokenize::API& t) {
    auto [first, err] = t.NextRune();
    valueStart = err != nullptr ? endOfInput : first;
    if (err != nullptr) return false;
    if (first == 't') return takeWord(t, "true");
    if (first == 'f') return takeWord(t, "false");
    return startsNumber(first) && scanNumberOrDateTime(t);
}

const Handler scalar = Handler(scalarOrFirstRune);

}  // namespace

std::pair<ast::Value*, bool> parser::parseValue(API& p) {
    if (observer != nullptr) return parseObservedValue(p);
    ast::Position at = positionOf(p.Cursor());
    auto read = readValue(p, at);
    if (read.second) read.first->SetWhere(at);
    return read;
}

std::pair<ast::Value*, bool> parser::parseObservedValue(API& p) {
    // The rest of a long blank run goes first, so that the value's span starts at the value.
    skipBlankRun(p);
    ast::Position at = positionOf(p.Cursor());
    const int64_t begin = p.Cursor().Byte;
    auto read = readValue(p, at);
    if (read.second) {
        read.first->SetWhere(at);
        observer->Value(begin, p.Cursor().Byte);
    }
    return read;
}

// The first runes of the kinds of value do not overlap: quotes start strings, t and f
// booleans, signs, digits, i and n numbers or dates and times, [ arrays and { inline tables.
// A start that does not go on as its kind (tru, inx) is no value at all; its reader, which
// fails as the scalar scan did, sets the error.
std::pair<ast::Value*, bool> parser::readValue(API& p, ast::Position& at) {
    valueStart = unseen;
    if (p.Accept(scalar)) {
        const lexloom::tokenize::RuneView runes = p.Result().runeList();
        if (runes[0] == 't' || runes[0] == 'f') {
            return {ast::NewValue(doc.arena(), ast::types::Bool, runes[0] == 't'), true};
        }
        return numberOrDateTimeValue(*this, p, runes);
    }
    rune first = valueStart;
    if (first == unseen) first = p.Peek(a.AnyRune) ? p.Result().runeList().front() : endOfInput;
    if (first != endOfInput) {
        switch (first) {
            case '"':
            case '\'':
                return parseString(p);
            case 't':
            case 'f':
                return parseBoolean(p, first);
            case '[':
                return parseArray(p);
            case '{':
                return parseInlineTable(p);
            case ' ':
            case '\t':
                // The rest of a run of blanks too long for the match before the value.
                skipBlankRun(p);
                at = positionOf(p.Cursor());
                return readValue(p, at);
            case '+':
            case '-':
            case 'i':
            case 'n':
                return parseNumberOrDateTime(p, first);
            default:
                if (first >= '0' && first <= '9') return parseNumberOrDateTime(p, first);
                break;
        }
    }
    p.Expected("a value");
    return {nullptr, false};
}

bool parser::enterNesting(API& p) {
    if (depth >= MaxNestingDepth) {
        p.Error("maximum nesting depth of %d exceeded", MaxNestingDepth);
        return false;
    }
    ++depth;
    return true;
}

}  // namespace toml::read
