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
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/base/any.hpp"
#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/handler.hpp"
#include "toolkit/tokenize/result.hpp"

namespace lexloom::tokenize {

// --- Combinators ---

// Every constructor that takes handlers takes its caller's position last: an absent handler is
// a definition error that names the call.

Handler MatchAny(std::vector<Handler> handlers, Caller caller = {});
Handler MatchNot(Handler handler, Caller caller = {});
Handler MatchSeq(std::vector<Handler> handlers, Caller caller = {});
Handler MatchMin(int64_t min, Handler handler, Caller caller = {});
Handler MatchMax(int64_t max, Handler handler, Caller caller = {});
Handler MatchRep(int64_t times, Handler handler, Caller caller = {});
Handler MatchOptional(Handler handler, Caller caller = {});
Handler MatchZeroOrMore(Handler handler, Caller caller = {});
Handler MatchOneOrMore(Handler handler, Caller caller = {});
Handler MatchMinMax(int64_t min, int64_t max, Handler handler, Caller caller = {});
Handler MatchSeparated(Handler separator, Handler separated, Caller caller = {});
Handler MatchExcept(Handler handler, Handler except, Caller caller = {});
Handler MatchFollowedBy(Handler lookAhead, Handler handler, Caller caller = {});
Handler MatchWhileFollowedBy(Handler lookAhead, Handler handler, Caller caller = {});

namespace detail {
/// The first handler of a list, with the position of the call it is given to.
struct FirstHandler {
    template <typename F, typename = std::enable_if_t<std::is_constructible_v<Handler, F>>>
    FirstHandler(F&& f, Caller at = {})  // NOLINT(google-explicit-constructor)
        : handler(std::forward<F>(f)), caller(at) {}
    Handler handler;
    Caller caller;
};
}  // namespace detail

/// Same as MatchAny of the listed handlers.
template <typename... H>
Handler MatchAny(detail::FirstHandler first, const H&... rest) {
    return MatchAny(std::vector<Handler>{std::move(first.handler), Handler(rest)...}, first.caller);
}
/// Same as MatchSeq of the listed handlers.
template <typename... H>
Handler MatchSeq(detail::FirstHandler first, const H&... rest) {
    return MatchSeq(std::vector<Handler>{std::move(first.handler), Handler(rest)...}, first.caller);
}

// --- Atoms ---

/// Reads one rune and accepts it when callback says true; the base of every single-rune atom.
template <typename Predicate>
Handler MatchRuneByCallback(Predicate callback) {
    return Handler::OfRune(std::move(callback));
}

Handler MatchRune(rune expected);
Handler MatchRunes(std::vector<rune> expected);
Handler MatchRuneRange(rune start, rune end, Caller caller = {});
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
Handler MatchSigned(Handler handler, Caller caller = {});
Handler MatchIntegerBetween(int64_t min, int64_t max, Caller caller = {});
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
Handler MatchIPv4CIDRMask(bool normalize);
Handler MatchIPv4Netmask(bool normalize);
Handler MatchIPv4Net(bool normalize);
Handler MatchIPv6(bool normalize);
Handler MatchIPv6CIDRMask(bool normalize);
Handler MatchIPv6Net(bool normalize);

// --- Modifiers ---

/// A text function used by the modifiers.
using TextFunc = std::function<std::string(std::string_view)>;

Handler ModifyDrop(Handler handler, Caller caller = {});
Handler ModifyTrim(Handler handler, std::string_view cutset, Caller caller = {});
Handler ModifyTrimLeft(Handler handler, std::string_view cutset, Caller caller = {});
Handler ModifyTrimRight(Handler handler, std::string_view cutset, Caller caller = {});
Handler ModifyTrimSpace(Handler handler, Caller caller = {});
Handler ModifyToLower(Handler handler, Caller caller = {});
Handler ModifyToUpper(Handler handler, Caller caller = {});
Handler ModifyReplace(Handler handler, std::string_view replaceWith, Caller caller = {});
Handler ModifyByCallback(Handler handler, TextFunc modfunc, Caller caller = {});

// --- Token makers ---

/// Builds the token to add from the node on which the wrapped handler matched; none adds no
/// token.
using TokenFunc = std::function<std::optional<Token>(API&)>;

Handler MakeStrLiteralToken(Any toktype, Handler handler, Caller caller = {});
Handler MakeStrInterpretedToken(Any toktype, Handler handler, Caller caller = {});
Handler MakeByteToken(Any toktype, Handler handler, Caller caller = {});
Handler MakeRuneToken(Any toktype, Handler handler, Caller caller = {});
Handler MakeIntToken(Any toktype, Handler handler, Caller caller = {});
Handler MakeInt8Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeInt16Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeInt32Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeInt64Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeUintToken(Any toktype, Handler handler, Caller caller = {});
Handler MakeUint8Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeUint16Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeUint32Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeUint64Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeFloat32Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeFloat64Token(Any toktype, Handler handler, Caller caller = {});
Handler MakeBooleanToken(Any toktype, Handler handler, Caller caller = {});
Handler MakeTokenByCallback(Handler handler, TokenFunc callback, Caller caller = {});

// --- The tables ---

namespace detail {
/// A table field behind a free function that takes its caller's position last.
template <typename... Args>
struct Ctor {
    Handler (*fn)(Args..., Caller);
    Handler operator()(Args... args, Caller caller = {}) const {
        return fn(std::move(args)..., caller);
    }
};
struct AnyCtor {
    Handler operator()(Caller caller = {}) const { return MatchAny({}, caller); }
    template <typename... H>
    Handler operator()(FirstHandler first, const H&... rest) const {
        return MatchAny(std::move(first), rest...);
    }
};
struct SeqCtor {
    Handler operator()(Caller caller = {}) const { return MatchSeq({}, caller); }
    template <typename... H>
    Handler operator()(FirstHandler first, const H&... rest) const {
        return MatchSeq(std::move(first), rest...);
    }
};
struct RunesCtor {
    template <typename... R>
    Handler operator()(R... expected) const {
        return MatchRunes(std::vector<rune>{static_cast<rune>(expected)...});
    }
    Handler operator()(std::vector<rune> expected) const { return MatchRunes(std::move(expected)); }
};
using HandlerCtor = Ctor<Handler>;
using CountCtor = Ctor<int64_t, Handler>;
using PairCtor = Ctor<Handler, Handler>;
using TextCtor = Ctor<Handler, std::string_view>;
using MakerCtor = Ctor<Any, Handler>;
}  // namespace detail

/// The combinators, in their designed order.
struct Combinators {
    detail::AnyCtor Any;
    detail::HandlerCtor Not;
    detail::SeqCtor Seq;
    detail::CountCtor Min;
    detail::CountCtor Max;
    detail::CountCtor Repeated;
    detail::HandlerCtor Optional;
    detail::HandlerCtor ZeroOrMore;
    detail::HandlerCtor OneOrMore;
    detail::Ctor<int64_t, int64_t, Handler> MinMax;
    detail::PairCtor Separated;
    detail::PairCtor Except;
    detail::PairCtor FollowedBy;
    detail::PairCtor WhileFollowedBy;
};

/// The atoms, in their designed order: seven constructors, then prebuilt handlers.
struct Atoms {
    Handler (*Rune)(rune);
    detail::RunesCtor Runes;
    detail::Ctor<rune, rune> RuneRange;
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
    detail::HandlerCtor Signed;
    detail::Ctor<int64_t, int64_t> IntegerBetween;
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
    detail::HandlerCtor Drop;
    detail::TextCtor Trim;
    detail::TextCtor TrimLeft;
    detail::TextCtor TrimRight;
    detail::HandlerCtor TrimSpace;
    detail::HandlerCtor ToLower;
    detail::HandlerCtor ToUpper;
    detail::TextCtor Replace;
    detail::Ctor<Handler, TextFunc> ByCallback;
};

/// The token makers, in their designed order.
struct TokenMakers {
    detail::MakerCtor Str;
    detail::MakerCtor StrInterpreted;
    detail::MakerCtor Byte;
    detail::MakerCtor Rune;
    detail::MakerCtor Int;
    detail::MakerCtor Int8;
    detail::MakerCtor Int16;
    detail::MakerCtor Int32;
    detail::MakerCtor Int64;
    detail::MakerCtor Uint;
    detail::MakerCtor Uint8;
    detail::MakerCtor Uint16;
    detail::MakerCtor Uint32;
    detail::MakerCtor Uint64;
    detail::MakerCtor Float32;
    detail::MakerCtor Float64;
    detail::MakerCtor Boolean;
    detail::Ctor<Handler, TokenFunc> ByCallback;
};

namespace detail {
/// Builds the atom table: every prebuilt handler from a direct constructor call.
Atoms makeAtoms();
}  // namespace detail

inline const Combinators C = {
    {},
    {&MatchNot},
    {},
    {&MatchMin},
    {&MatchMax},
    {&MatchRep},
    {&MatchOptional},
    {&MatchZeroOrMore},
    {&MatchOneOrMore},
    {&MatchMinMax},
    {&MatchSeparated},
    {&MatchExcept},
    {&MatchFollowedBy},
    {&MatchWhileFollowedBy},
};

inline const Atoms A = detail::makeAtoms();

inline const Modifiers M = {
    {&ModifyDrop},    {&ModifyTrim},    {&ModifyTrimLeft}, {&ModifyTrimRight},  {&ModifyTrimSpace},
    {&ModifyToLower}, {&ModifyToUpper}, {&ModifyReplace},  {&ModifyByCallback},
};

inline const TokenMakers T = {
    {&MakeStrLiteralToken}, {&MakeStrInterpretedToken}, {&MakeByteToken},    {&MakeRuneToken},
    {&MakeIntToken},        {&MakeInt8Token},           {&MakeInt16Token},   {&MakeInt32Token},
    {&MakeInt64Token},      {&MakeUintToken},           {&MakeUint8Token},   {&MakeUint16Token},
    {&MakeUint32Token},     {&MakeUint64Token},         {&MakeFloat32Token}, {&MakeFloat64Token},
    {&MakeBooleanToken},    {&MakeTokenByCallback},
};

}  // namespace lexloom::tokenize
