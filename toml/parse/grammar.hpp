// The TOML grammar's named tokenizer handlers for the document, keys, headers and value
// dispatch, and its copies of the toolkit's tables. Internal to toml/parse.
//
// Start-up order: everything here is an inline variable defined after the toolkit's tables
// (included first), in one order in every translation unit, so each is built after the ones
// above it. Handlers that only one source file needs are globals of that file, defined after
// this #include, and therefore built after everything here.
#pragma once

#include "toolkit/tokenize/handlers_builtin.hpp"

namespace toml::parse::grammar {

using lexloom::tokenize::Handler;

// The grammar's copies of the toolkit's tables.
inline const lexloom::tokenize::Atoms a = lexloom::tokenize::A;
inline const lexloom::tokenize::Combinators c = lexloom::tokenize::C;
inline const lexloom::tokenize::Modifiers m = lexloom::tokenize::M;
inline const lexloom::tokenize::TokenMakers tok = lexloom::tokenize::T;

// --- Blanks, newlines, whitespace and comments ---
inline const Handler blank = a.Runes('\t', ' ');
inline const Handler optionalBlanks = c.ZeroOrMore(blank);
inline const Handler newline = a.Newline;
inline const Handler whitespace = c.OneOrMore(blank.Or(newline));
inline const Handler optionalWhitespace = c.ZeroOrMore(blank.Or(newline));
inline const Handler comment = c.Seq(a.Hash, c.ZeroOrMore(c.Not(a.EndOfLine)));
inline const Handler optionalComment = comment.Optional();
inline const Handler endOfLineOrComment = c.Seq(optionalBlanks, optionalComment, a.EndOfLine);
inline const Handler whitespaceOrComment = whitespace.Or(comment);
inline const Handler optionalWhitespaceOrComment = c.ZeroOrMore(whitespaceOrComment);

// --- Keys ---
inline const Handler bareKeyRune =
    c.Any(a.ASCIILower, a.ASCIIUpper, a.Digit, a.Underscore, a.Minus);
inline const Handler bareKey = c.OneOrMore(bareKeyRune);
inline const Handler keySeparatorDot = c.Seq(optionalBlanks, a.Dot, optionalBlanks);
inline const Handler keyAssignment = c.Seq(optionalBlanks, a.Equal, optionalBlanks);

// --- Document items ---
inline const Handler detectTableOrArrayOfTables = a.SquareOpen;
inline const Handler detectKey = c.Any(bareKeyRune, a.SingleQuote, a.DoubleQuote);

// --- Table headers ---
inline const Handler tableOpen = c.Seq(optionalBlanks, a.SquareOpen, optionalBlanks);
inline const Handler tableClose = c.Seq(optionalBlanks, a.SquareClose, optionalBlanks);
inline const Handler tableArrayOpen =
    c.Seq(optionalBlanks, a.SquareOpen, a.SquareOpen, optionalBlanks);
inline const Handler tableArrayClose =
    c.Seq(optionalBlanks, a.SquareClose, a.SquareClose, optionalBlanks);

// --- Value dispatch ---
inline const Handler arrayOpen = c.Seq(a.SquareOpen, optionalWhitespaceOrComment);
inline const Handler arraySeparator =
    c.Seq(optionalWhitespaceOrComment, a.Comma, optionalWhitespaceOrComment);
inline const Handler arrayClose = c.Seq(optionalWhitespaceOrComment, a.Comma.Optional(),
                                        optionalWhitespaceOrComment, a.SquareClose);
inline const Handler inlineTableOpen = c.Seq(optionalBlanks, a.CurlyOpen, optionalBlanks);
inline const Handler inlineTableSeparator = c.Seq(optionalBlanks, a.Comma, optionalBlanks);
inline const Handler inlineTableClose = c.Seq(optionalBlanks, a.CurlyClose, optionalBlanks);

}  // namespace toml::parse::grammar
