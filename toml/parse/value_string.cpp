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

// Closing quotes leave nothing in the result; openers of multi-line strings also take one
// line ending right after the quotes, which is not part of the text.
const Handler closingDoubleQuote = m.Drop(a.DoubleQuote);
const Handler closingSingleQuote = m.Drop(a.SingleQuote);
const Handler closingDoubleQuote3 = m.Drop(doubleQuote3);
const Handler closingSingleQuote3 = m.Drop(singleQuote3);
const Handler multiLineBasicOpen = doubleQuote3.Then(newline.Optional());
const Handler multiLineLiteralOpen = singleQuote3.Then(newline.Optional());

// Runs of characters that every rule of a string form would take one by one as themselves:
// accepting them at once gives the same text and leaves the same characters to the rules.
// controlCharacter is a single-rune handler, so it answers for a rune without a node.
bool isControl(lexloom::rune r) { return controlCharacter.TestRune(r); }
const Handler basicPlain = c.OneOrMore(lexloom::tokenize::MatchRuneByCallback([](lexloom::rune r) {
    return !isControl(r) && r != '\\' && r != '"' && r != lexloom::RuneError;
}));
const Handler literalPlain =
    c.OneOrMore(lexloom::tokenize::MatchRuneByCallback([](lexloom::rune r) {
        return r == '\t' || (!isControl(r) && r != '\'' && r != lexloom::RuneError);
    }));

}  // namespace
}  // namespace grammar

using namespace grammar;

namespace {

// The one rune of the last Peek or Accept (a single-rune match).
lexloom::rune lastRune(API& p) { return p.Result().runeList().front(); }

// Takes a run of plain characters into sb; false when none stands next.
bool acceptPlain(API& p, const lexloom::tokenize::Handler& plain, std::string& sb) {
    if (!p.Accept(plain)) return false;
    for (lexloom::rune r : p.Result().runeList()) lexloom::AppendRune(sb, r);
    return true;
}

}  // namespace

std::pair<ast::Value*, bool> parser::parseString(API& p) {
    std::pair<std::string, bool> read;
    if (p.Peek(doubleQuote3)) {
        read = parseMultiLineBasicString(p);
    } else if (p.Peek(a.DoubleQuote)) {
        read = parseBasicString("string value", p);
    } else if (p.Peek(singleQuote3)) {
        read = parseMultiLineLiteralString(p);
    } else if (p.Peek(a.SingleQuote)) {
        read = parseLiteralString("string value", p);
    } else {
        p.Expected("a string value");
        return {nullptr, false};
    }
    if (!read.second) return {nullptr, false};
    return {ast::NewValue(doc.arena(), ast::types::String, std::move(read.first)), true};
}

std::pair<std::string, bool> parser::parseBasicString(std::string_view name, API& p) {
    std::string sb;
    if (!p.Accept(a.DoubleQuote)) {
        p.Expected("opening quotation marks");
        return {std::move(sb), false};
    }
    for (;;) {
        if (acceptPlain(p, basicPlain, sb)) continue;
        if (p.Peek(controlCharacter)) {
            p.Error("invalid character in %s: %q (must be escaped)", name, lastRune(p));
            return {std::move(sb), false};
        }
        if (p.Accept(validEscape)) {
            if (!appendEscapedRune(p, sb)) return {std::move(sb), false};
            continue;
        }
        if (p.Peek(a.Backslash)) {
            p.Error("invalid escape sequence");
            return {std::move(sb), false};
        }
        if (p.Accept(closingDoubleQuote)) return {std::move(sb), true};
        if (p.Peek(a.InvalidRune)) {
            p.Error("invalid UTF8 rune");
            return {std::move(sb), false};
        }
        if (!p.Accept(a.ValidRune)) {
            p.Expected("closing quotation marks");
            return {std::move(sb), false};
        }
        lexloom::AppendRune(sb, lastRune(p));
    }
}

std::pair<std::string, bool> parser::parseLiteralString(std::string_view name, API& p) {
    std::string sb;
    if (!p.Accept(a.SingleQuote)) {
        p.Expected("opening single quote");
        return {std::move(sb), false};
    }
    for (;;) {
        if (acceptPlain(p, literalPlain, sb)) continue;
        if (p.Accept(closingSingleQuote)) return {std::move(sb), true};
        if (p.Accept(a.Tab)) {
            sb += '\t';
            continue;
        }
        if (p.Peek(controlCharacter)) {
            p.Error("invalid character in %s: %q (no control chars allowed, except for tab)", name,
                    lastRune(p));
            return {std::move(sb), false};
        }
        if (p.Peek(a.InvalidRune)) {
            p.Error("invalid UTF8 rune");
            return {std::move(sb), false};
        }
        if (!p.Accept(a.ValidRune)) {
            p.Expected("closing single quote");
            return {std::move(sb), false};
        }
        lexloom::AppendRune(sb, lastRune(p));
    }
}

std::pair<std::string, bool> parser::parseMultiLineBasicString(API& p) {
    std::string sb;
    if (!p.Accept(multiLineBasicOpen)) {
        p.Expected("opening three quotation marks");
        return {std::move(sb), false};
    }
    for (;;) {
        if (acceptPlain(p, basicPlain, sb)) continue;
        if (p.Accept(newline)) {
            sb += '\n';
            continue;
        }
        if (p.Peek(controlCharacter)) {
            p.Error("invalid character in multi-line basic string: %q (must be escaped)",
                    lastRune(p));
            return {std::move(sb), false};
        }
        if (p.Accept(validEscape)) {
            if (!appendEscapedRune(p, sb)) return {std::move(sb), false};
            continue;
        }
        if (p.Accept(lineEndingBackslash)) continue;
        if (p.Peek(a.Backslash)) {
            p.Error("invalid escape sequence");
            return {std::move(sb), false};
        }
        if (p.Accept(closingDoubleQuote3)) return {std::move(sb), true};
        if (!p.Accept(a.ValidRune)) {
            if (p.Peek(a.InvalidRune)) {
                p.Error("invalid UTF8 rune");
            } else {
                p.Expected("closing three quotation marks");
            }
            return {std::move(sb), false};
        }
        lexloom::AppendRune(sb, lastRune(p));
    }
}

std::pair<std::string, bool> parser::parseMultiLineLiteralString(API& p) {
    std::string sb;
    if (!p.Accept(multiLineLiteralOpen)) {
        p.Expected("opening three single quotes");
        return {std::move(sb), false};
    }
    for (;;) {
        if (acceptPlain(p, literalPlain, sb)) continue;
        if (p.Accept(closingSingleQuote3)) return {std::move(sb), true};
        if (p.Accept(a.Tab)) {
            sb += '\t';
            continue;
        }
        if (p.Accept(newline)) {
            sb += '\n';
            continue;
        }
        if (p.Peek(controlCharacter)) {
            p.Error(
                "invalid character in literal string: %q (no control chars allowed, except for "
                "tab and newline)",
                lastRune(p));
            return {std::move(sb), false};
        }
        if (p.Accept(a.ValidRune)) {
            lexloom::AppendRune(sb, lastRune(p));
            continue;
        }
        if (p.Peek(a.InvalidRune)) {
            p.Error("invalid UTF8 rune");
        } else {
            p.Expected("closing three single quotes");
        }
        return {std::move(sb), false};
    }
}

bool appendEscapedRune(API& p, std::string& sb) {
    // Read the escape from the matched runes: validEscape guarantees its shape.
    const std::vector<lexloom::rune>& s = p.Result().runeList();
    switch (s[1]) {
        case 'b':
            sb += '\b';
            return true;
        case 't':
            sb += '\t';
            return true;
        case 'n':
            sb += '\n';
            return true;
        case 'f':
            sb += '\f';
            return true;
        case 'r':
            sb += '\r';
            return true;
        case '"':
            sb += '"';
            return true;
        case '\\':
            sb += '\\';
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
    lexloom::AppendRune(sb, static_cast<lexloom::rune>(val));
    return true;
}

}  // namespace toml::parse
