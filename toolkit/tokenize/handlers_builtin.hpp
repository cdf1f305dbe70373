// The handler library: atoms (A), combinators (C), modifiers (M) and token makers (T), each
// field backed by a free function of its own. Builds on api, handler and result.
//
// Start-up order: the tables are inline variables defined in this header, so in every
// translation unit that includes it they are initialised before any namespace-scope variable
// defined after the #include (ordered after partially-ordered initialisation). A grammar that
// copies them into globals of its own therefore always sees them built. Their constructors
// use no other non-local statics.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/base/any.hpp"
#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/handler.hpp"
#include "toolkit/tokenize/result.hpp"

namespace lexloom::tokenize {

// --- Combinators ---

Handler MatchAny(std::vector<Handler> handlers);
Handler MatchNot(Handler handler);
Handler MatchSeq(std::vector<Handler> handlers);
Handler MatchMin(int64_t min, Handler handler, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());
Handler MatchMax(int64_t max, Handler handler, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());
Handler MatchRep(int64_t times, Handler handler);
Handler MatchOptional(Handler handler);
Handler MatchZeroOrMore(Handler handler);
Handler MatchOneOrMore(Handler handler);
Handler MatchMinMax(int64_t min, int64_t max, Handler handler, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE());
Handler MatchSeparated(Handler separator, Handler separated);
Handler MatchExcept(Handler handler, Handler except);
Handler MatchFollowedBy(Handler lookAhead, Handler handler);
Handler MatchWhileFollowedBy(Handler lookAhead, Handler handler);

/// Same as MatchAny of the listed handlers.
template <typename... H>
Handler MatchAny(const Handler& first, const H&... rest) {
    return MatchAny(std::vector<Handler>{first, Handler(rest)...});
}
/// Same as MatchSeq of the listed handlers.
template <typename... H>
Handler MatchSeq(const Handler& first, const H&... rest) {
    return MatchSeq(std::vector<Handler>{first, Handler(rest)...});
}

// --- Atoms ---

/// Reads one rune and accepts it when callback says true; the base of every single-rune atom.
template <typename Predicate>
Handler MatchRuneByCallback(Predicate callback) {
    return Handler::OfRune(std::move(callback));
}

Handler MatchRune(rune expected);
Handler MatchRunes(std::vector<rune> expected);
Handler MatchRuneRange(rune start, rune end, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE());
Handler MatchStr(std::string_view expected);
Handler MatchStrNoCase(std::string_view expected);
Handler MatchEndOfFile();
Handler MatchAnyRune();
Handler MatchValidRune();
Handler MatchInvalidRune();
Handler MatchNewline();
Handler MatchBlank();
Handler MatchBlanks();
Handler MatchWhitespace();
Handler MatchEndOfLine();
Handler MatchDigit();
Handler MatchDigitNotZero();
Handler MatchDigits();
Handler MatchFloat();
Handler MatchBoolean();
Handler MatchInteger();
Handler MatchSigned(Handler handler);
Handler MatchIntegerBetween(int64_t min, int64_t max, const char* file = __builtin_FILE(),
                            int line = __builtin_LINE());
Handler MatchASCII();
Handler MatchASCIILower();
Handler MatchASCIIUpper();
Handler MatchUnicodeLetter();
Handler MatchUnicodeLower();
Handler MatchUnicodeUpper();
Handler MatchHexDigit();

/// Same as MatchRunes of the listed runes.
template <typename... R>
Handler MatchRunes(rune first, R... rest) {
    return MatchRunes(std::vector<rune>{first, static_cast<rune>(rest)...});
}

// Network addresses.
Handler MatchOctet(bool normalize);
Handler MatchIPv4(bool normalize);
Handler matchCIDRMask(int64_t bits, bool normalize);
Handler MatchIPv4CIDRMask(bool normalize);
Handler MatchIPv4Netmask(bool normalize);
Handler MatchIPv4Net(bool normalize);
Handler MatchIPv6(bool normalize);
Handler MatchIPv6CIDRMask(bool normalize);
Handler MatchIPv6Net(bool normalize);

// --- Modifiers ---

/// A text function used by the modifiers.
using TextFunc = std::function<std::string(std::string_view)>;

Handler ModifyDrop(Handler handler);
Handler ModifyTrim(Handler handler, std::string_view cutset);
Handler ModifyTrimLeft(Handler handler, std::string_view cutset);
Handler ModifyTrimRight(Handler handler, std::string_view cutset);
Handler ModifyTrimSpace(Handler handler);
Handler ModifyToLower(Handler handler);
Handler ModifyToUpper(Handler handler);
Handler ModifyReplace(Handler handler, std::string_view replaceWith);
Handler ModifyByCallback(Handler handler, TextFunc modfunc);

// --- Token makers ---

/// Builds the token to add from the node on which the wrapped handler matched; none adds no
/// token.
using TokenFunc = std::function<std::optional<Token>(API&)>;

Handler MakeStrLiteralToken(Any toktype, Handler handler);
Handler MakeStrInterpretedToken(Any toktype, Handler handler);
Handler MakeByteToken(Any toktype, Handler handler);
Handler MakeRuneToken(Any toktype, Handler handler);
Handler MakeIntToken(Any toktype, Handler handler);
Handler MakeInt8Token(Any toktype, Handler handler);
Handler MakeInt16Token(Any toktype, Handler handler);
Handler MakeInt32Token(Any toktype, Handler handler);
Handler MakeInt64Token(Any toktype, Handler handler);
Handler MakeUintToken(Any toktype, Handler handler);
Handler MakeUint8Token(Any toktype, Handler handler);
Handler MakeUint16Token(Any toktype, Handler handler);
Handler MakeUint32Token(Any toktype, Handler handler);
Handler MakeUint64Token(Any toktype, Handler handler);
Handler MakeFloat32Token(Any toktype, Handler handler);
Handler MakeFloat64Token(Any toktype, Handler handler);
Handler MakeBooleanToken(Any toktype, Handler handler);
Handler MakeTokenByCallback(Handler handler, TokenFunc callback);

// --- The tables ---

namespace detail {
struct AnyCtor {
    template <typename... H>
    Handler operator()(const H&... handlers) const {
        return MatchAny(std::vector<Handler>{Handler(handlers)...});
    }
};
struct SeqCtor {
    template <typename... H>
    Handler operator()(const H&... handlers) const {
        return MatchSeq(std::vector<Handler>{Handler(handlers)...});
    }
};
struct MinCtor {
    Handler operator()(int64_t min, Handler handler, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) const {
        return MatchMin(min, std::move(handler), file, line);
    }
};
struct MaxCtor {
    Handler operator()(int64_t max, Handler handler, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) const {
        return MatchMax(max, std::move(handler), file, line);
    }
};
struct MinMaxCtor {
    Handler operator()(int64_t min, int64_t max, Handler handler,
                       const char* file = __builtin_FILE(), int line = __builtin_LINE()) const {
        return MatchMinMax(min, max, std::move(handler), file, line);
    }
};
struct RunesCtor {
    template <typename... R>
    Handler operator()(R... expected) const {
        return MatchRunes(std::vector<rune>{static_cast<rune>(expected)...});
    }
    Handler operator()(std::vector<rune> expected) const { return MatchRunes(std::move(expected)); }
};
struct RuneRangeCtor {
    Handler operator()(rune start, rune end, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) const {
        return MatchRuneRange(start, end, file, line);
    }
};
struct IntegerBetweenCtor {
    Handler operator()(int64_t min, int64_t max, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) const {
        return MatchIntegerBetween(min, max, file, line);
    }
};
}  // namespace detail

/// The combinators, in their designed order.
struct Combinators {
    detail::AnyCtor Any;
    Handler (*Not)(Handler);
    detail::SeqCtor Seq;
    detail::MinCtor Min;
    detail::MaxCtor Max;
    Handler (*Repeated)(int64_t, Handler);
    Handler (*Optional)(Handler);
    Handler (*ZeroOrMore)(Handler);
    Handler (*OneOrMore)(Handler);
    detail::MinMaxCtor MinMax;
    Handler (*Separated)(Handler, Handler);
    Handler (*Except)(Handler, Handler);
    Handler (*FollowedBy)(Handler, Handler);
    Handler (*WhileFollowedBy)(Handler, Handler);
};

/// The atoms, in their designed order: seven constructors, then prebuilt handlers.
struct Atoms {
    Handler (*Rune)(rune);
    detail::RunesCtor Runes;
    detail::RuneRangeCtor RuneRange;
    Handler (*Str)(std::string_view);
    Handler (*StrNoCase)(std::string_view);
    Handler EndOfFile;
    Handler AnyRune;
    Handler ValidRune;
    Handler InvalidRune;
    Handler Space;
    Handler Tab;
    Handler CR;
    Handler LF;
    Handler CRLF;
    Handler Excl;
    Handler DoubleQuote;
    Handler Hash;
    Handler Dollar;
    Handler Percent;
    Handler Amp;
    Handler SingleQuote;
    Handler RoundOpen;
    Handler LeftParen;
    Handler RoundClose;
    Handler RightParen;
    Handler Asterisk;
    Handler Multiply;
    Handler Plus;
    Handler Add;
    Handler Comma;
    Handler Minus;
    Handler Subtract;
    Handler Dot;
    Handler Slash;
    Handler Divide;
    Handler Colon;
    Handler Semicolon;
    Handler AngleOpen;
    Handler LessThan;
    Handler Equal;
    Handler AngleClose;
    Handler GreaterThan;
    Handler Question;
    Handler At;
    Handler SquareOpen;
    Handler Backslash;
    Handler SquareClose;
    Handler Caret;
    Handler Underscore;
    Handler Backquote;
    Handler CurlyOpen;
    Handler Pipe;
    Handler CurlyClose;
    Handler Tilde;
    Handler Newline;
    Handler Blank;
    Handler Blanks;
    Handler Whitespace;
    Handler EndOfLine;
    Handler Digit;
    Handler DigitNotZero;
    Handler Digits;
    Handler Zero;
    Handler Float;
    Handler Boolean;
    Handler Integer;
    Handler (*Signed)(Handler);
    detail::IntegerBetweenCtor IntegerBetween;
    Handler ASCII;
    Handler ASCIILower;
    Handler ASCIIUpper;
    Handler Letter;
    Handler Lower;
    Handler Upper;
    Handler HexDigit;
    Handler Octet;
    Handler IPv4;
    Handler IPv4CIDRMask;
    Handler IPv4Netmask;
    Handler IPv4Net;
    Handler IPv6;
    Handler IPv6CIDRMask;
    Handler IPv6Net;
};

/// The modifiers, in their designed order.
struct Modifiers {
    Handler (*Drop)(Handler);
    Handler (*Trim)(Handler, std::string_view);
    Handler (*TrimLeft)(Handler, std::string_view);
    Handler (*TrimRight)(Handler, std::string_view);
    Handler (*TrimSpace)(Handler);
    Handler (*ToLower)(Handler);
    Handler (*ToUpper)(Handler);
    Handler (*Replace)(Handler, std::string_view);
    Handler (*ByCallback)(Handler, TextFunc);
};

/// The token makers, in their designed order.
struct TokenMakers {
    Handler (*Str)(Any, Handler);
    Handler (*StrInterpreted)(Any, Handler);
    Handler (*Byte)(Any, Handler);
    Handler (*Rune)(Any, Handler);
    Handler (*Int)(Any, Handler);
    Handler (*Int8)(Any, Handler);
    Handler (*Int16)(Any, Handler);
    Handler (*Int32)(Any, Handler);
    Handler (*Int64)(Any, Handler);
    Handler (*Uint)(Any, Handler);
    Handler (*Uint8)(Any, Handler);
    Handler (*Uint16)(Any, Handler);
    Handler (*Uint32)(Any, Handler);
    Handler (*Uint64)(Any, Handler);
    Handler (*Float32)(Any, Handler);
    Handler (*Float64)(Any, Handler);
    Handler (*Boolean)(Any, Handler);
    Handler (*ByCallback)(Handler, TokenFunc);
};

namespace detail {
/// Builds the atom table: every prebuilt handler from a direct constructor call.
Atoms makeAtoms();
}  // namespace detail

inline const Combinators C = {
    {},
    &MatchNot,
    {},
    {},
    {},
    &MatchRep,
    &MatchOptional,
    &MatchZeroOrMore,
    &MatchOneOrMore,
    {},
    &MatchSeparated,
    &MatchExcept,
    &MatchFollowedBy,
    &MatchWhileFollowedBy,
};

inline const Atoms A = detail::makeAtoms();

inline const Modifiers M = {
    &ModifyDrop,    &ModifyTrim,    &ModifyTrimLeft, &ModifyTrimRight,  &ModifyTrimSpace,
    &ModifyToLower, &ModifyToUpper, &ModifyReplace,  &ModifyByCallback,
};

inline const TokenMakers T = {
    &MakeStrLiteralToken, &MakeStrInterpretedToken, &MakeByteToken,    &MakeRuneToken,
    &MakeIntToken,        &MakeInt8Token,           &MakeInt16Token,   &MakeInt32Token,
    &MakeInt64Token,      &MakeUintToken,           &MakeUint8Token,   &MakeUint16Token,
    &MakeUint32Token,     &MakeUint64Token,         &MakeFloat32Token, &MakeFloat64Token,
    &MakeBooleanToken,    &MakeTokenByCallback,
};

}  // namespace lexloom::tokenize
