// The TOML grammar's named tokenizer handlers for the document, keys, headers and value
// dispatch, and its copies of the toolkit's tables. Internal to toml/parse.
//
// Start-up order: everything here is an inline variable defined after the toolkit's tables
// (included first), in one order in every translation unit, so each is built after the ones
// above it. Handlers that only one source file needs are globals of that file, defined after
// this #include, and therefore built after everything here.
#pragma once

#include <cstdint>

#include "toolkit/tokenize/handlers_builtin.hpp"

namespace toml::read::grammar {

using lexloom::tokenize::Handler;

// The grammar's copies of the toolkit's tables.
inline const lexloom::tokenize::Atoms a = lexloom::tokenize::A;
inline const lexloom::tokenize::Combinators c = lexloom::tokenize::C;
inline const lexloom::tokenize::Modifiers m = lexloom::tokenize::M;
inline const lexloom::tokenize::TokenMakers tok = lexloom::tokenize::T;

// --- Look-ahead pieces ---
// No match holds a run of unbounded length (blanks, newlines, a comment, a bare key's runes)
// as look-ahead: a run is taken in pieces of at most pieceRunes runes, each flushed by its
// Accept, so memory does not grow with the run. Where a one-match scan or handler stops at
// this bound, the parser takes the rest of the run in pieces and goes on where the match would
// have: the piece size decides how input is read, never whether it is accepted.
inline constexpr int64_t pieceRunes = 4096;

// --- Blanks, newlines, whitespace and comments ---
inline const Handler blank = a.Runes('\t', ' ');
inline const Handler optionalBlanks = c.ZeroOrMore(blank);
// Blanks as the line's handlers take them: at most a piece, so that a longer run stops them.
inline const Handler shortBlanks = c.MinMax(0, pieceRunes, blank);
// One piece of a run of blanks, and a whole piece: the sign that a run stopped a handler.
inline const Handler blankPiece = c.MinMax(1, pieceRunes, blank);
inline const Handler longBlanks = c.MinMax(pieceRunes, pieceRunes, blank);
inline const Handler newline = a.Newline;
inline const Handler optionalWhitespace = c.ZeroOrMore(blank.Or(newline));
inline const Handler whitespacePiece = c.MinMax(1, pieceRunes, blank.Or(newline));
inline const Handler comment = c.Seq(a.Hash, c.ZeroOrMore(c.Not(a.EndOfLine)));
// Blanks, an optional comment, then a newline or the end of the input, read in one scan: what
// c.Seq(optionalBlanks, comment.Optional(), a.EndOfLine) takes, when the blanks and the
// comment are each at most about a piece long; the scan fails on longer ones.
bool scanEndOfLineOrComment(lexloom::tokenize::API& t);
inline const Handler endOfLineOrComment = Handler(scanEndOfLineOrComment);
// A comment taken in pieces: its first piece (after any blanks), then pieces of the rest.
inline const Handler commentRune = c.Not(a.EndOfLine);
inline const Handler commentStart = c.Seq(a.Hash, c.MinMax(0, pieceRunes - 1, commentRune));
inline const Handler blanksAndCommentStart = c.Seq(shortBlanks, commentStart);
inline const Handler commentMore = c.MinMax(1, pieceRunes, commentRune);

// --- Keys ---
inline const Handler bareKeyRune =
    c.Any(a.ASCIILower, a.ASCIIUpper, a.Digit, a.Underscore, a.Minus);
// A bare key part is read in pieces: a part longer than a piece goes on in the next one.
inline const Handler bareKeyPiece = c.MinMax(1, pieceRunes, bareKeyRune);
inline const Handler keySeparatorDot = c.Seq(shortBlanks, a.Dot, shortBlanks);

// The bare-key runes of ASCII as bits, so that a test is a shift, not five comparisons.
constexpr uint64_t bareKeyBits(int half) {
    uint64_t bits = 0;
    for (int r = 64 * half; r < 64 * (half + 1); ++r) {
        if ((r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') ||
            r == '_' || r == '-') {
            bits |= uint64_t{1} << (r & 63);
        }
    }
    return bits;
}
inline constexpr uint64_t bareKeyRunes[2] = {bareKeyBits(0), bareKeyBits(1)};

/// Whether r may stand in a bare key: an ASCII letter, digit, underscore or hyphen.
constexpr bool isBareKeyRune(lexloom::rune r) {
    const auto u = static_cast<uint32_t>(r);
    return u < 128 && ((bareKeyRunes[u >> 6] >> (u & 63)) & 1) != 0;
}

/// Whether r may start a key: a bare-key rune or a quote.
constexpr bool startsKey(lexloom::rune r) { return isBareKeyRune(r) || r == '\'' || r == '"'; }

/// What follows a key: the = of a pair, or the ] or ]] that closes a header.
enum class KeyEnd : uint8_t { Assignment, TableClose, TableArrayClose };

// Keys in their common form, read in one match instead of a match per part and per dot: bare
// parts and quoted parts of plain text joined by dots with blanks around them, then the key's
// end and the blanks behind it. On any other form (an escape or a control character in quotes,
// a missing part or end, a very long key) the match fails, and the key is read part by part
// from where it started.
bool scanKeyAndAssignment(lexloom::tokenize::API& t);
// The same after a part already read: the dots and parts that follow, and the end.
bool scanRestOfKeyAndAssignment(lexloom::tokenize::API& t);
bool scanRestOfKeyAndTableClose(lexloom::tokenize::API& t);
bool scanRestOfKeyAndTableArrayClose(lexloom::tokenize::API& t);

// The start of a document item, for the document loop: a key in its common form and its =; a
// header's brackets, its key in its common form and its closing brackets; a short comment; or
// a run of whitespace. Fails on anything else.
bool scanItemStart(lexloom::tokenize::API& t);

inline const Handler keyAndAssignment = Handler(scanKeyAndAssignment);
inline const Handler restOfKeyAndAssignment = Handler(scanRestOfKeyAndAssignment);
inline const Handler restOfKeyAndTableClose = Handler(scanRestOfKeyAndTableClose);
inline const Handler restOfKeyAndTableArrayClose = Handler(scanRestOfKeyAndTableArrayClose);
inline const Handler itemStart = Handler(scanItemStart);

// --- Table headers ---
inline const Handler tableOpen = c.Seq(a.SquareOpen, shortBlanks);
inline const Handler tableArrayOpen = c.Seq(a.SquareOpen, a.SquareOpen, shortBlanks);

// --- Arrays and inline tables ---
// Arrays are read by custom handlers in value_array.cpp: the blanks, comments and newlines
// before a separator or a close are taken once, then the separator or the close is tested.
// Inline tables take blanks only, each piece in one scan: the opener is the same as
// c.Seq(optionalBlanks, a.CurlyOpen, optionalBlanks, c.Seq(a.CurlyClose, optionalBlanks)
// .Optional()), what follows a member the same as c.Seq(optionalBlanks, c.Seq(a.CurlyClose,
// optionalBlanks).Or(c.Seq(a.Comma, optionalBlanks))).
bool scanInlineTableStart(lexloom::tokenize::API& t);
bool scanInlineTableNext(lexloom::tokenize::API& t);
inline const Handler inlineTableStart = Handler(scanInlineTableStart);
inline const Handler inlineTableNext = Handler(scanInlineTableNext);
// The close of an empty inline table whose opening brace had a long run of blanks behind it.
inline const Handler inlineTableClose = c.Seq(a.CurlyClose, shortBlanks);

}  // namespace toml::read::grammar
