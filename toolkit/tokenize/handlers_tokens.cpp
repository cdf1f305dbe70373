// The token makers (table T): typed tokens from what a handler matched, with the escape
// interpreter and the number conversions behind them.
#include <charconv>
#include <limits>
#include <system_error>

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_detail.hpp"

namespace lexloom::tokenize {

namespace {

// Ends the process through Fatal and does not return, so a caller may use the converted value or
// the first rune right after its check, with no further branch. The tests expect exit status 2
// here.
[[noreturn]] void makerError(std::string_view name, std::string_view input, std::string_view err) {
    Fatal(
        Sprintf("Handler error: %s cannot handle input %q: %s (only use a type conversion token "
                "maker, when the input has been validated on beforehand)",
                name, input, err));
}

// ASCII digits only, and independent of the locale, unlike std::isdigit, which also must not be
// given a negative char.
bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Reads exactly n hex digits at s[i..]; false when there are fewer.
bool readHex(std::string_view s, size_t i, size_t n, uint32_t& value) {
    // The subtraction needs i <= s.size(), or it would wrap around. The callers keep to that,
    // since i stands just after an escape letter already read. On a false return value may hold a
    // partial number, so it must not be used.
    if (s.size() - i < n) return false;
    value = 0;
    for (size_t k = 0; k < n; ++k) {
        const int v = detail::hexDigitValue(static_cast<unsigned char>(s[i + k]));
        if (v < 0) return false;
        // Eight digits are the most requested, which fill 32 bits exactly, so this cannot
        // overflow.
        value = value * 16 + static_cast<uint32_t>(v);
    }
    return true;
}

// Interprets the escapes of a double-quoted string up to the first unescaped double quote
// or the first escape that does not read; what was read so far is the result.
std::string interpretEscapes(std::string_view s) {
    std::string out;
    // No escape grows when interpreted (\xff, four bytes, becomes two bytes of UTF-8), so the
    // input's size is always enough.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const char ch = s[i];
        // Only a bare quote gets here: the escape branch consumes an escaped one together with its
        // backslash. The input a"b therefore gives a.
        if (ch == '"') break;
        if (ch != '\\') {
            // Bytes are copied one by one, which keeps UTF-8 whole: the bytes of a multi-byte rune
            // are all 0x80 or above and cannot be taken for a quote or a backslash.
            out += ch;
            ++i;
            continue;
        }
        if (++i == s.size()) break;
        const char esc = s[i++];
        uint32_t value = 0;
        // The one-letter escapes write their byte and continue the while loop. The numeric ones
        // break out of the switch instead, to reach the AppendRune call below it.
        switch (esc) {
            case 'a':
                out += '\a';
                continue;
            case 'b':
                out += '\b';
                continue;
            case 'f':
                out += '\f';
                continue;
            case 'n':
                out += '\n';
                continue;
            case 'r':
                out += '\r';
                continue;
            case 't':
                out += '\t';
                continue;
            case 'v':
                out += '\v';
                continue;
            case '\\':
                out += '\\';
                continue;
            case '"':
                out += '"';
                continue;
            case 'x':
                // The two digits name a code point and not a raw byte: \xff becomes U+00FF,
                // encoded in two bytes. With fewer than two digits nothing of the escape is
                // written, so x\x4 gives x.
                if (!readHex(s, i, 2, value)) return out;
                i += 2;
                break;
            case 'u':
                if (!readHex(s, i, 4, value)) return out;
                i += 4;
                break;
            case 'U':
                // Values above the last Unicode code point end the text. Surrogates pass this test
                // and are left to AppendRune.
                if (!readHex(s, i, 8, value) || value > 0x10FFFF) return out;
                i += 8;
                break;
            default:
                // What is left must be an octal escape; any other letter, such as q or a single
                // quote, ends the text.
                if (esc < '0' || esc > '7') return out;
                value = static_cast<uint32_t>(esc - '0');
                // The first digit is already in value, so exactly two more are needed. For \101
                // the value goes 1, then 1*8+0 = 8, then 8*8+1 = 65, the letter A. \12 and \18 end
                // the text.
                for (int k = 0; k < 2; ++k, ++i) {
                    if (i == s.size() || s[i] < '0' || s[i] > '7') return out;
                    value = value * 8 + static_cast<uint32_t>(s[i] - '0');
                }
                // Three octal digits reach 511, but only one byte's range is accepted: \377 is 255
                // and passes, \400 is 256 and ends the text.
                if (value > 255) return out;
        }
        // AppendRune writes a surrogate as U+FFFD.
        AppendRune(out, static_cast<rune>(value));
    }
    return out;
}

// A conversion's value, or the reason it failed (err not empty).
struct Conversion {
    // Left empty when err is set, so err has to be looked at first.
    Any value;
    std::string err;
};
using Convert = Conversion (*)(std::string_view);

// These two texts end up in the fatal message as the reason.
constexpr std::string_view rangeError = "value out of range";
constexpr std::string_view syntaxError = "invalid syntax";

// Kind is given apart from Int because the C++ type alone does not settle it: Kind::Int and
// Kind::Int64 are both read as int64_t.
template <typename Int, Kind kind>
Conversion convertSigned(std::string_view text) {
    // from_chars takes a minus sign but no plus sign.
    const bool plus = !text.empty() && text[0] == '+';
    const std::string_view s = plus ? text.substr(1) : text;
    // A minus is looked for only when no plus was removed. For "+-5" firstDigit stays 0 and the
    // digit test meets the minus, so a double sign is a syntax error.
    const size_t firstDigit = !plus && !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() <= firstDigit || !isDigit(s[firstDigit])) return {{}, std::string(syntaxError)};
    Int v{};
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Tested before the check for leftover text, so a number too large for Int reports its range
    // even when other characters follow it.
    if (ec == std::errc::result_out_of_range) return {{}, std::string(rangeError)};
    // from_chars stops at the first character it cannot use and still succeeds. For "1_0" it reads
    // 1 and leaves ptr at the underscore, so the whole text counts only if ptr reached the end.
    if (ec != std::errc{} || ptr != s.data() + s.size()) return {{}, std::string(syntaxError)};
    return {Any::Signed(kind, static_cast<int64_t>(v)), {}};
}

template <typename Uint, Kind kind>
Conversion convertUnsigned(std::string_view s) {
    // Refuses the empty text and both signs, so "+5" and "-1" are syntax errors here, not range
    // errors.
    if (s.empty() || !isDigit(s[0])) return {{}, std::string(syntaxError)};
    Uint v{};
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) return {{}, std::string(rangeError)};
    if (ec != std::errc{} || ptr != s.data() + s.size()) return {{}, std::string(syntaxError)};
    return {Any::Unsigned(kind, static_cast<uint64_t>(v)), {}};
}

// Only a is folded, and only its ASCII letters, so the second argument must already be in lower
// case.
bool equalNoCase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char ch = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (ch != lower[i]) return false;
    }
    return true;
}

// True when the decimal text (no sign, syntax already checked) is at least 1 in magnitude, so
// that an out-of-range result is an overflow rather than an underflow to zero.
bool atLeastOne(std::string_view s) {
    size_t i = 0;
    int64_t scale = 0;  // the value is 0.d1d2... times ten to scale, d1 the first non-zero digit
    while (i < s.size() && s[i] == '0') ++i;
    // Each integer digit after the leading zeros raises the scale by one: 123 is 0.123 times ten
    // to 3.
    for (; i < s.size() && isDigit(s[i]); ++i) ++scale;
    if (i < s.size() && s[i] == '.') {
        ++i;
        // Zeros after the point lower the scale only while no non-zero digit has been seen: 0.05
        // gets -1, but 10.05 must keep its 2.
        if (scale == 0) {
            for (; i < s.size() && s[i] == '0'; ++i) --scale;
        }
        while (i < s.size() && isDigit(s[i])) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        int64_t exp = 0;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            // Growth stops at a billion, so exp stays below ten billion and cannot overflow
            // however long the exponent is. The remaining digits are still stepped over.
            if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
        }
        scale += negative ? -exp : exp;
    }
    // A scale of 1 covers 1 up to 10, and 0 covers 0.1 up to 1. "1e309" gives 1+309 = 310, an
    // overflow; "1e-400" gives 1-400 = -399, an underflow.
    return scale > 0;
}

template <typename Float, Kind kind>
Conversion convertFloat(std::string_view text) {
    std::string_view s = text;
    // Taken before the plus is removed, so that "+-1" does not count as negative. Its body then
    // starts with the minus and is refused below.
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::string_view body = negative ? s.substr(1) : s;
    if (body.empty()) return {{}, std::string(syntaxError)};
    // from_chars would also take a signed nan and nan(chars); only the bare word is wanted.
    if (body[0] == 'n' || body[0] == 'N') {
        // The sizes differ exactly when a sign was taken off, which refuses "+nan" and "-nan".
        if (body.size() != text.size() || !equalNoCase(body, "nan")) {
            return {{}, std::string(syntaxError)};
        }
        return {Any(std::numeric_limits<Float>::quiet_NaN()), {}};
    }
    if (!isDigit(body[0]) && body[0] != '.' && body[0] != 'i' && body[0] != 'I') {
        return {{}, std::string(syntaxError)};
    }
    Float v{};
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Here, unlike in the integer conversions, leftover text is tested before the range. It
    // catches "1e", "0x10", "1,5" and "infinit", where from_chars accepts only a leading part.
    if (ptr != s.data() + s.size() || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
        return {{}, std::string(syntaxError)};
    }
    // from_chars reports overflow and underflow with the same code and leaves v unchanged, so the
    // text itself has to tell them apart. "-1e-400" becomes -0.0, its sign kept.
    if (ec == std::errc::result_out_of_range) {
        if (atLeastOne(body)) return {{}, std::string(rangeError)};
        // An underflow: the nearest value is zero.
        v = negative ? -Float{0} : Float{0};
    }
    return {Any(v), {}};
}

// Only these exact spellings count; mixed case such as "tRUE" is a syntax error.
Conversion convertBoolean(std::string_view s) {
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
        return {Any(true), {}};
    }
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
        return {Any(false), {}};
    }
    return {{}, std::string(syntaxError)};
}

// The closure keeps name as a view, so it must outlive the handler; the makers below pass string
// literals.
Handler makeStrconvToken(Any toktype, Handler handler, Convert convert, std::string_view name,
                         Caller caller) {
    // Checked here as well as in MakeTokenByCallback, so that the error carries the public maker's
    // name, and before handler is moved from.
    detail::requireHandler(name, handler, "handler", caller);
    return MakeTokenByCallback(
        std::move(handler),
        [toktype = std::move(toktype), convert, name](API& c) -> std::optional<Token> {
            const std::string text = c.Result().String();
            Conversion conv = convert(text);
            // Text that matched but does not convert ends the process; it does not make the
            // handler fail, so no alternative is tried.
            if (!conv.err.empty()) makerError(name, text, conv.err);
            return Token{c.Result().Runes(), toktype, std::move(conv.value)};
        });
}

// The first rune of the match; a match without runes is a fault of the grammar.
rune firstRune(API& c, std::string_view name) {
    const std::vector<rune>& runes = c.Result().runeList();
    if (runes.empty()) makerError(name, "", "no rune matched");
    return runes.front();
}

}  // namespace

Handler MakeTokenByCallback(Handler handler, TokenFunc callback, Caller caller) {
    detail::requireHandler("MakeTokenByCallback", handler, "handler", caller);
    if (!callback) detail::definitionError("MakeTokenByCallback", "callback is absent", caller);
    return detail::wrapping(
        std::move(handler),
        [callback = std::move(callback)](const Handler& h, API& t) {
            // The match is gathered on a child, so a failing handler returns before the merge and
            // leaves t with neither text nor token.
            API c = t.Fork();
            if (!detail::runFresh(h, c)) return false;
            // The callback sees the finished match and its inner tokens while they are still on
            // the child. Returning nullopt adds no token, but the match still succeeds and is
            // merged.
            std::optional<Token> token = callback(c);
            // Added before the merge, so it precedes the tokens the handler made.
            if (token) t.Result().AddToken(std::move(*token));
            c.Merge();
            return true;
        },
        true, true);
}

Handler MakeStrLiteralToken(Any toktype, Handler handler, Caller caller) {
    detail::requireHandler("MakeStrLiteralToken", handler, "handler", caller);
    return MakeTokenByCallback(
        std::move(handler), [toktype = std::move(toktype)](API& c) -> std::optional<Token> {
            return Token{c.Result().Runes(), toktype, Any(c.Result().String())};
        });
}

Handler MakeStrInterpretedToken(Any toktype, Handler handler, Caller caller) {
    detail::requireHandler("MakeStrInterpretedToken", handler, "handler", caller);
    return MakeTokenByCallback(
        std::move(handler), [toktype = std::move(toktype)](API& c) -> std::optional<Token> {
            // Only the value is interpreted; the token's runes keep the backslashes as matched.
            return Token{c.Result().Runes(), toktype, Any(interpretEscapes(c.Result().String()))};
        });
}

Handler MakeByteToken(Any toktype, Handler handler, Caller caller) {
    detail::requireHandler("MakeByteToken", handler, "handler", caller);
    return MakeTokenByCallback(
        std::move(handler), [toktype = std::move(toktype)](API& c) -> std::optional<Token> {
            // Keeps the low eight bits of the first rune: U+0141 gives 0x41. Further runes do not
            // affect the value but stay in the token's runes.
            const auto b = static_cast<uint8_t>(firstRune(c, "MakeByteToken") & 0xFF);
            return Token{c.Result().Runes(), toktype, Any(b)};
        });
}

Handler MakeRuneToken(Any toktype, Handler handler, Caller caller) {
    detail::requireHandler("MakeRuneToken", handler, "handler", caller);
    return MakeTokenByCallback(std::move(handler),
                               [toktype = std::move(toktype)](API& c) -> std::optional<Token> {
                                   const rune r = firstRune(c, "MakeRuneToken");
                                   return Token{c.Result().Runes(), toktype, Any(r)};
                               });
}

// Read as 64 bits whatever the platform's int is; it differs from MakeInt64Token in the kind
// stored and the name reported.
Handler MakeIntToken(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int64_t, Kind::Int>, "MakeIntToken", caller);
}
Handler MakeInt8Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int8_t, Kind::Int8>, "MakeInt8Token", caller);
}
Handler MakeInt16Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int16_t, Kind::Int16>, "MakeInt16Token", caller);
}
Handler MakeInt32Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int32_t, Kind::Int32>, "MakeInt32Token", caller);
}
Handler MakeInt64Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int64_t, Kind::Int64>, "MakeInt64Token", caller);
}
Handler MakeUintToken(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint64_t, Kind::Uint>, "MakeUintToken", caller);
}
Handler MakeUint8Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint8_t, Kind::Uint8>, "MakeUint8Token", caller);
}
Handler MakeUint16Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint16_t, Kind::Uint16>, "MakeUint16Token", caller);
}
Handler MakeUint32Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint32_t, Kind::Uint32>, "MakeUint32Token", caller);
}
Handler MakeUint64Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint64_t, Kind::Uint64>, "MakeUint64Token", caller);
}
// Read straight into a float and not by way of a double, so the text is rounded once.
Handler MakeFloat32Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertFloat<float, Kind::Float32>, "MakeFloat32Token", caller);
}
Handler MakeFloat64Token(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertFloat<double, Kind::Float64>, "MakeFloat64Token", caller);
}
Handler MakeBooleanToken(Any toktype, Handler handler, Caller caller) {
    return makeStrconvToken(std::move(toktype), std::move(handler), convertBoolean,
                            "MakeBooleanToken", caller);
}

}  // namespace lexloom::tokenize
