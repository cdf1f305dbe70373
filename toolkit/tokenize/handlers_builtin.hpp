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

/// The first of handlers that matches, tried in order; none matches when the list is empty.
Handler MatchAny(std::vector<Handler> handlers, Caller caller = {});
/// One rune where handler does not match; never at the end of the input.
Handler MatchNot(Handler handler, Caller caller = {});
/// Each of handlers in turn, all or nothing; an empty list matches empty.
Handler MatchSeq(std::vector<Handler> handlers, Caller caller = {});
/// handler at least min times and then as often as it matches.
Handler MatchMin(int64_t min, Handler handler, Caller caller = {});
/// handler as often as it matches, at most max times; matches empty too.
Handler MatchMax(int64_t max, Handler handler, Caller caller = {});
/// handler exactly times times.
Handler MatchRep(int64_t times, Handler handler, Caller caller = {});
/// handler once if it matches, otherwise empty.
Handler MatchOptional(Handler handler, Caller caller = {});
/// handler as often as it matches, a match that takes nothing ending the run.
Handler MatchZeroOrMore(Handler handler, Caller caller = {});
/// handler at least once and then as often as it matches.
Handler MatchOneOrMore(Handler handler, Caller caller = {});
/// handler from min to max times, as often as it matches.
Handler MatchMinMax(int64_t min, int64_t max, Handler handler, Caller caller = {});
/// separated, then any number of separator and separated pairs.
Handler MatchSeparated(Handler separator, Handler separated, Caller caller = {});
/// handler, where except does not match at the same position.
Handler MatchExcept(Handler handler, Handler except, Caller caller = {});
/// handler, where lookAhead matches after it; what lookAhead reads is not taken.
Handler MatchFollowedBy(Handler lookAhead, Handler handler, Caller caller = {});
/// FollowedBy(lookAhead, handler) once or more, a match that takes nothing ending the run.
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

/// The one rune expected.
Handler MatchRune(rune expected);
/// One rune of the list; a value that is no scalar value stands for U+FFFD.
Handler MatchRunes(std::vector<rune> expected);
/// One rune from start to end; end below start is a definition error.
Handler MatchRuneRange(rune start, rune end, Caller caller = {});
/// The runes of expected, decoded from UTF-8, all or nothing.
Handler MatchStr(std::string_view expected);
/// The runes of expected, each in its upper- or lower-case form.
Handler MatchStrNoCase(std::string_view expected);
/// The end of the input, taking nothing.
Handler MatchEndOfFile();
/// Any one rune, U+FFFD for undecodable input among them.
Handler MatchAnyRune();
/// Any one rune but U+FFFD.
Handler MatchValidRune();
/// One U+FFFD.
Handler MatchInvalidRune();
/// CR LF or LF; a CR alone does not match.
Handler MatchNewline();
/// One space or tab.
Handler MatchBlank();
/// One or more spaces and tabs.
Handler MatchBlanks();
/// One or more runes of the White_Space property.
Handler MatchWhitespace();
/// A newline, or the end of the input taking nothing.
Handler MatchEndOfLine();
/// One decimal digit.
Handler MatchDigit();
/// One decimal digit from 1 to 9.
Handler MatchDigitNotZero();
/// One or more decimal digits.
Handler MatchDigits();
/// Digits, optionally a dot and digits.
Handler MatchFloat();
/// One of the twelve written forms of true and false.
Handler MatchBoolean();
/// A decimal integer without leading zeros: 0, or a digit from 1 to 9 and digits.
Handler MatchInteger();
/// An optional + or - sign, then handler.
Handler MatchSigned(Handler handler, Caller caller = {});
/// A signed decimal integer whose value lies from min to max.
Handler MatchIntegerBetween(int64_t min, int64_t max, Caller caller = {});
/// One rune from U+0000 to U+007F.
Handler MatchASCII();
/// One rune from a to z.
Handler MatchASCIILower();
/// One rune from A to Z.
Handler MatchASCIIUpper();
/// One Unicode letter (general category L).
Handler MatchUnicodeLetter();
/// One Unicode lower-case letter (general category Ll).
Handler MatchUnicodeLower();
/// One Unicode upper-case letter (general category Lu).
Handler MatchUnicodeUpper();
/// One hexadecimal digit, in either case.
Handler MatchHexDigit();

/// Same as MatchRunes of the listed runes.
template <typename... R>
Handler MatchRunes(rune first, R... rest) {
    return MatchRunes(std::vector<rune>{first, static_cast<rune>(rest)...});
}

// Network addresses.
/// A decimal number from 0 to 255; with normalize, kept without leading zeros.
Handler MatchOctet(bool normalize);
/// Four octets joined by dots; with normalize, each octet without leading zeros.
Handler MatchIPv4(bool normalize);
/// A prefix length from 0 to 32; with normalize, without leading zeros.
Handler MatchIPv4CIDRMask(bool normalize);
/// A dotted netmask, four octets whose 32 bits are ones followed only by zeros.
Handler MatchIPv4Netmask(bool normalize);
/// An IPv4 address, a slash and a netmask or a prefix length, leaving tokens ip and mask or
/// cidr; with normalize, the runes become address/prefix-length and no tokens are left.
Handler MatchIPv4Net(bool normalize);
/// An IPv6 address; with normalize, kept in its canonical form.
Handler MatchIPv6(bool normalize);
/// A prefix length from 0 to 128; with normalize, without leading zeros.
Handler MatchIPv6CIDRMask(bool normalize);
/// An IPv6 address, a slash and a prefix length; with normalize, each part normalised.
Handler MatchIPv6Net(bool normalize);

// --- Modifiers ---

/// A text function used by the modifiers.
using TextFunc = std::function<std::string(std::string_view)>;

/// handler, its runes and tokens dropped: the input it matched is passed over.
Handler ModifyDrop(Handler handler, Caller caller = {});
/// handler, the runes of cutset trimmed from both ends of what it matched.
Handler ModifyTrim(Handler handler, std::string_view cutset, Caller caller = {});
/// handler, the runes of cutset trimmed from the start of what it matched.
Handler ModifyTrimLeft(Handler handler, std::string_view cutset, Caller caller = {});
/// handler, the runes of cutset trimmed from the end of what it matched.
Handler ModifyTrimRight(Handler handler, std::string_view cutset, Caller caller = {});
/// handler, white space trimmed from both ends of what it matched.
Handler ModifyTrimSpace(Handler handler, Caller caller = {});
/// handler, what it matched mapped to lower case.
Handler ModifyToLower(Handler handler, Caller caller = {});
/// handler, what it matched mapped to upper case.
Handler ModifyToUpper(Handler handler, Caller caller = {});
/// handler, what it matched replaced by replaceWith.
Handler ModifyReplace(Handler handler, std::string_view replaceWith, Caller caller = {});
/// handler, what it matched replaced by modfunc of its text.
Handler ModifyByCallback(Handler handler, TextFunc modfunc, Caller caller = {});

// --- Token makers ---

/// Builds the token to add from the node on which the wrapped handler matched; none adds no
/// token.
using TokenFunc = std::function<std::optional<Token>(API&)>;

/// handler, and a token of toktype whose value is the text it matched.
Handler MakeStrLiteralToken(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is the text it matched with its escapes interpreted.
Handler MakeStrInterpretedToken(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its first rune cut to 8 bits.
Handler MakeByteToken(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its first rune.
Handler MakeRuneToken(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as a signed 64-bit integer.
Handler MakeIntToken(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as a signed 8-bit integer.
Handler MakeInt8Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as a signed 16-bit integer.
Handler MakeInt16Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as a signed 32-bit integer.
Handler MakeInt32Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as a signed 64-bit integer.
Handler MakeInt64Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as an unsigned 64-bit integer.
Handler MakeUintToken(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as an unsigned 8-bit integer.
Handler MakeUint8Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as an unsigned 16-bit integer.
Handler MakeUint16Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as an unsigned 32-bit integer.
Handler MakeUint32Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as an unsigned 64-bit integer.
Handler MakeUint64Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as the nearest 32-bit float.
Handler MakeFloat32Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text as the nearest 64-bit float.
Handler MakeFloat64Token(Any toktype, Handler handler, Caller caller = {});
/// handler, and a token whose value is its text read as a truth value.
Handler MakeBooleanToken(Any toktype, Handler handler, Caller caller = {});
/// handler, and the token callback makes from its node, if any.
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
