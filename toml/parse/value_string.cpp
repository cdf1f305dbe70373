// The four TOML string forms: basic, literal, multi-line basic and multi-line literal.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toolkit/base/text.hpp"

namespace toml::parse {

namespace grammar {
namespace {

const Handler doubleQuote3 = a.Str("\"\"\"");
const Handler singleQuote3 = a.Str("'''");
const Handler controlCharacter = a.RuneRange(0x00, 0x1F).Or(a.Rune(0x7F));
const Handler validEscapeChar = a.Runes('b', 't', 'n', 'f', 'r', '"', '\\');
const Handler shortEscape = c.Seq(a.Backslash, validEscapeChar);
const Handler shortUTF8Escape = c.Seq(a.Backslash, a.Rune('u'), a.HexDigit.Times(4));
const Handler longUTF8Escape = c.Seq(a.Backslash, a.Rune('U'), a.HexDigit.Times(8));
const Handler validEscape = c.Any(shortEscape, shortUTF8Escape, longUTF8Escape);
const Handler lineEndingBackslash = c.Seq(a.Backslash, optionalBlanks, newline, optionalWhitespace);

// The four openers in the order that settles "" against """: the multi-line openers also
// take one line ending right after the quotes, which is not part of the text.
const Handler multiLineBasicOpen = doubleQuote3.Then(newline.Optional());
const Handler multiLineLiteralOpen = singleQuote3.Then(newline.Optional());
const Handler stringOpen =
    c.Any(multiLineBasicOpen, a.DoubleQuote, multiLineLiteralOpen, a.SingleQuote);
const Handler closingDoubleQuote3 = m.Drop(doubleQuote3);
const Handler closingSingleQuote3 = m.Drop(singleQuote3);

// Runs of characters that every rule of a string form would take one by one as themselves:
// accepting them at once gives the same text and leaves the same characters to the rules.
// A run is taken in pieces of at most pieceRunes, so a long string is never held whole as
// look-ahead. controlCharacter is a single-rune handler, so it answers for a rune without a
// node.
constexpr int64_t pieceRunes = 4096;
bool isControl(lexloom::rune r) { return controlCharacter.TestRune(r); }
const Handler basicPlainRune = lexloom::tokenize::MatchRuneByCallback([](lexloom::rune r) {
    return !isControl(r) && r != '\\' && r != '"' && r != lexloom::RuneError;
});
const Handler literalPlainRune = lexloom::tokenize::MatchRuneByCallback([](lexloom::rune r) {
    return r == '\t' || (!isControl(r) && r != '\'' && r != lexloom::RuneError);
});
// Single-line strings: a piece of plain characters and the closing quote when it follows, or
// the closing quote alone. The quote is kept, so the piece's last rune tells that it closed.
const Handler basicPiece =
    c.Any(c.Seq(c.MinMax(1, pieceRunes, basicPlainRune), a.DoubleQuote.Optional()), a.DoubleQuote);
const Handler literalPiece = c.Any(
    c.Seq(c.MinMax(1, pieceRunes, literalPlainRune), a.SingleQuote.Optional()), a.SingleQuote);
// Multi-line strings: plain characters and line endings, each of which stands for a line
// feed; a CR in a piece is always the first half of a CR LF.
const Handler multiLineBasicPiece = c.MinMax(1, pieceRunes, basicPlainRune.Or(newline));
const Handler multiLineLiteralPiece = c.MinMax(1, pieceRunes, literalPlainRune.Or(newline));

}  // namespace
}  // namespace grammar

using namespace grammar;

namespace {

// The one rune of the last Peek or Accept (a single-rune match).
lexloom::rune lastRune(API& p) { return p.Result().runeList().front(); }

char* putRune(char* out, uint32_t u) {
    if (u < 0x80) {
        *out++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<char>(0xC0 | (u >> 6));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (u >> 18));
        *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// Appends one character to out.
template <typename Sink>
void appendChar(Sink& out, char ch) {
    char* o = out.Room(1);
    *o++ = ch;
    out.Wrote(o);
}

// Appends the runes of the last match to out, leaving out the last `drop` runes and the CR of
// each CR LF. The runes of a string are scalar values: the reader stops at U+FFFD.
template <typename Sink>
void appendPiece(API& p, Sink& out, size_t drop = 0) {
    lexloom::tokenize::RuneView runes = p.Result().runeList();
    const size_t n = runes.size() - drop;
    char* o = out.Room(4 * n);
    for (size_t i = 0; i < n; ++i) {
        if (runes[i] != '\r') o = putRune(o, static_cast<uint32_t>(runes[i]));
    }
    out.Wrote(o);
}

// Where the text of a quoted key goes.
class stringSink {
public:
    explicit stringSink(std::string& s) : text(s) {}
    char* Room(size_t n) {
        const size_t at = text.size();
        text.resize(at + n);
        return text.data() + at;
    }
    void Wrote(char* end) { text.resize(static_cast<size_t>(end - text.data())); }

private:
    std::string& text;
};

// Appends the character of the escape that p's last result holds; false after an error.
template <typename Sink>
bool appendEscapedRune(API& p, Sink& out) {
    // Read the escape from the matched runes: validEscape guarantees its shape.
    lexloom::tokenize::RuneView s = p.Result().runeList();
    switch (s[1]) {
        case 'b':
            appendChar(out, '\b');
            return true;
        case 't':
            appendChar(out, '\t');
            return true;
        case 'n':
            appendChar(out, '\n');
            return true;
        case 'f':
            appendChar(out, '\f');
            return true;
        case 'r':
            appendChar(out, '\r');
            return true;
        case '"':
            appendChar(out, '"');
            return true;
        case '\\':
            appendChar(out, '\\');
            return true;
        default:
            break;
    }
    uint32_t val = 0;
    for (size_t i = 2; i < s.size(); ++i) {
        const lexloom::rune d = s[i];
        uint32_t digit = 0;
        if (d >= '0' && d <= '9') {
            digit = static_cast<uint32_t>(d - '0');
        } else if (d >= 'a' && d <= 'f') {
            digit = static_cast<uint32_t>(d - 'a' + 10);
        } else {
            digit = static_cast<uint32_t>(d - 'A' + 10);
        }
        val = val << 4 | digit;  // eight digits fill at most 32 bits
    }
    if (val > 0x10FFFF || (val >= 0xD800 && val <= 0xDFFF)) {
        p.Error("invalid UTF8 escape '%s'", p.Result().String());
        return false;
    }
    out.Wrote(putRune(out.Room(4), val));
    return true;
}

// After the opening quotation mark. A piece takes plain characters and the closing quote; what
// stops it is a backslash, a control character, an invalid rune or the end of the input.
template <typename Sink>
bool readBasic(std::string_view name, API& p, Sink& sb) {
    for (;;) {
        if (p.Accept(basicPiece)) {
            const bool closed = p.Result().runeList().back() == '"';
            appendPiece(p, sb, closed ? 1 : 0);
            if (closed) return true;
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            p.Expected("closing quotation marks");
            return false;
        }
        const lexloom::rune r = lastRune(p);
        if (r == '\\') {
            if (p.Accept(validEscape)) {
                if (!appendEscapedRune(p, sb)) return false;
                continue;
            }
            p.Error("invalid escape sequence");
        } else if (isControl(r)) {
            p.Error("invalid character in %s: %q (must be escaped)", name, r);
        } else {
            p.Error("invalid UTF8 rune");
        }
        return false;
    }
}

// After the opening single quote. What stops a piece is a control character other than tab,
// an invalid rune or the end of the input.
template <typename Sink>
bool readLiteral(std::string_view name, API& p, Sink& sb) {
    for (;;) {
        if (p.Accept(literalPiece)) {
            const bool closed = p.Result().runeList().back() == '\'';
            appendPiece(p, sb, closed ? 1 : 0);
            if (closed) return true;
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            p.Expected("closing single quote");
            return false;
        }
        const lexloom::rune r = lastRune(p);
        if (isControl(r)) {
            p.Error("invalid character in %s: %q (no control chars allowed, except for tab)", name,
                    r);
        } else {
            p.Error("invalid UTF8 rune");
        }
        return false;
    }
}

// After the opening quotes. What stops a piece is a quotation mark, a backslash, a control
// character other than a line ending, an invalid rune or the end of the input.
template <typename Sink>
bool readMultiLineBasic(API& p, Sink& sb) {
    for (;;) {
        if (p.Accept(multiLineBasicPiece)) {
            appendPiece(p, sb);
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            p.Expected("closing three quotation marks");
            return false;
        }
        const lexloom::rune r = lastRune(p);
        if (r == '"') {
            if (p.Accept(closingDoubleQuote3)) return true;
            // One or two quotation marks that do not close the string are text.
            if (p.Accept(a.DoubleQuote)) {
                appendChar(sb, '"');
                continue;
            }
        } else if (r == '\\') {
            if (p.Accept(validEscape)) {
                if (!appendEscapedRune(p, sb)) return false;
                continue;
            }
            // The backslash, blanks, line ending and whitespace after it vanish.
            if (p.Accept(lineEndingBackslash)) continue;
            p.Error("invalid escape sequence");
            return false;
        } else if (isControl(r)) {
            p.Error("invalid character in multi-line basic string: %q (must be escaped)", r);
            return false;
        }
        p.Error("invalid UTF8 rune");
        return false;
    }
}

// After the opening quotes. What stops a piece is a single quote, a control character other
// than tab or a line ending, an invalid rune or the end of the input.
template <typename Sink>
bool readMultiLineLiteral(API& p, Sink& sb) {
    for (;;) {
        if (p.Accept(multiLineLiteralPiece)) {
            appendPiece(p, sb);
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            p.Expected("closing three single quotes");
            return false;
        }
        const lexloom::rune r = lastRune(p);
        if (r == '\'') {
            if (p.Accept(closingSingleQuote3)) return true;
            // One or two single quotes that do not close the string are text.
            if (p.Accept(a.SingleQuote)) {
                appendChar(sb, '\'');
                continue;
            }
        } else if (isControl(r)) {
            p.Error(
                "invalid character in literal string: %q (no control chars allowed, except for "
                "tab and newline)",
                r);
            return false;
        }
        p.Error("invalid UTF8 rune");
        return false;
    }
}

}  // namespace

std::pair<ast::Value*, bool> parser::parseString(API& p) {
    if (!p.Accept(stringOpen)) {
        p.Expected("a string value");
        return {nullptr, false};
    }
    lexloom::tokenize::RuneView open = p.Result().runeList();
    const bool multiLine = open.size() >= 3 && open[2] == open[0];
    // The text is written straight into the document's arena, where the value keeps it.
    ast::TextBuilder text(doc.arena());
    bool ok = false;
    if (open[0] == '"') {
        ok = multiLine ? readMultiLineBasic(p, text) : readBasic("string value", p, text);
    } else {
        ok = multiLine ? readMultiLineLiteral(p, text) : readLiteral("string value", p, text);
    }
    if (!ok) return {nullptr, false};
    return {text.Finish(), true};
}

std::pair<std::string, bool> parser::readBasicString(std::string_view name, API& p) {
    std::string text;
    stringSink out(text);
    const bool ok = readBasic(name, p, out);
    return {std::move(text), ok};
}

std::pair<std::string, bool> parser::readLiteralString(std::string_view name, API& p) {
    std::string text;
    stringSink out(text);
    const bool ok = readLiteral(name, p, out);
    return {std::move(text), ok};
}

}  // namespace toml::parse
