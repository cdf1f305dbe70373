#include "toolkit/tokenize/handlers_builtin.hpp"

#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/callerinfo.hpp"

namespace lexloom::tokenize {

// --- Combinators ---

Handler MatchAny(std::vector<Handler> handlers) {
    return Handler([handlers = std::move(handlers)](API& t) {
        for (const Handler& h : handlers) {
            API c = t.Fork();
            if (h(c)) {
                c.Merge();
                return true;
            }
        }
        return false;
    });
}

Handler MatchNot(Handler handler) {
    return Handler([handler = std::move(handler)](API& t) {
        {
            API c = t.Fork();
            if (handler(c)) return false;
        }
        auto [r, err] = t.NextRune();
        if (err != nullptr) return false;
        t.Accept();
        return true;
    });
}

Handler MatchSeq(std::vector<Handler> handlers) {
    return Handler([handlers = std::move(handlers)](API& t) {
        API s = t.Fork();
        for (const Handler& h : handlers) {
            API c = s.Fork();
            if (!h(c)) return false;
            c.Merge();
        }
        s.Merge();
        return true;
    });
}

namespace {

Handler matchMinMax(int64_t min, int64_t max, Handler handler) {
    return Handler([min, max, handler = std::move(handler)](API& t) {
        int64_t total = 0;
        while (total < min) {
            API c = t.Fork();
            if (!handler(c)) return false;
            c.Merge();
            ++total;
        }
        while (max < 0 || total < max) {
            API c = t.Fork();
            if (!handler(c)) break;
            c.Merge();
            ++total;
        }
        return true;
    });
}

[[noreturn]] void definitionError(std::string_view name, std::string_view detail, Caller caller,
                                  std::initializer_list<Any> data = {}) {
    std::string format = "Handler: {name} definition error at {caller}: ";
    format += detail;
    callerPanic(name, format, caller, data);
}

}  // namespace

Handler MatchMin(int64_t min, Handler handler, const char* file, int line) {
    if (min < 0) definitionError("MatchMin", "min must be >= 0", {file, line});
    return matchMinMax(min, -1, std::move(handler));
}

Handler MatchMax(int64_t max, Handler handler, const char* file, int line) {
    if (max < 0) definitionError("MatchMax", "max must be >= 0", {file, line});
    return matchMinMax(0, max, std::move(handler));
}

Handler MatchRep(int64_t times, Handler handler) {
    return matchMinMax(times, times, std::move(handler));
}

Handler MatchOptional(Handler handler) { return MatchMinMax(0, 1, std::move(handler)); }
Handler MatchZeroOrMore(Handler handler) { return matchMinMax(0, -1, std::move(handler)); }
Handler MatchOneOrMore(Handler handler) { return matchMinMax(1, -1, std::move(handler)); }

Handler MatchMinMax(int64_t min, int64_t max, Handler handler, const char* file, int line) {
    if (max < 0) definitionError("MatchMinMax", "max must be >= 0", {file, line});
    if (min < 0) definitionError("MatchMinMax", "min must be >= 0", {file, line});
    if (max < min) {
        definitionError("MatchMinMax", "max %d must not be < min %d", {file, line}, {max, min});
    }
    return matchMinMax(min, max, std::move(handler));
}

Handler MatchSeparated(Handler separator, Handler separated) {
    return MatchSeq(separated, MatchZeroOrMore(MatchSeq(separator, separated)));
}

Handler MatchExcept(Handler handler, Handler except) {
    return Handler([handler = std::move(handler), except = std::move(except)](API& t) {
        {
            API c = t.Fork();
            if (except(c)) return false;
        }
        return handler(t);
    });
}

Handler MatchFollowedBy(Handler lookAhead, Handler handler) {
    return Handler([lookAhead = std::move(lookAhead), handler = std::move(handler)](API& t) {
        API c = t.Fork();
        if (!handler(c)) return false;
        {
            API d = c.Fork();
            if (!lookAhead(d)) return false;
        }
        c.Merge();
        return true;
    });
}

Handler MatchWhileFollowedBy(Handler lookAhead, Handler handler) {
    Handler f = MatchFollowedBy(std::move(lookAhead), std::move(handler));
    return Handler([f = std::move(f)](API& t) {
        int64_t matches = 0;
        while (f(t)) ++matches;
        return matches > 0;
    });
}

}  // namespace lexloom::tokenize

// --- Atoms ---

namespace lexloom::tokenize {

Handler MatchRune(rune expected) {
    return MatchRuneByCallback([expected](rune r) { return r == expected; });
}

Handler MatchRunes(std::vector<rune> expected) {
    // Held as UTF-8 text made from the runes, so a value that is no scalar value is U+FFFD.
    std::vector<rune> set;
    set.reserve(expected.size());
    for (rune r : expected) set.push_back(IsScalarValue(r) ? r : RuneError);
    return MatchRuneByCallback([set = std::move(set)](rune r) {
        for (rune e : set) {
            if (e == r) return true;
        }
        return false;
    });
}

Handler MatchRuneRange(rune start, rune end, const char* file, int line) {
    if (end < start) {
        definitionError("MatchRuneRange", "end %d must not be < start %d", {file, line}, {end, start});
    }
    return MatchRuneByCallback([start, end](rune r) { return r >= start && r <= end; });
}

Handler MatchStr(std::string_view expected) {
    std::vector<Handler> atoms;
    for (rune r : DecodeRunes(expected)) atoms.push_back(MatchRune(r));
    return MatchSeq(std::move(atoms));
}

Handler MatchStrNoCase(std::string_view expected) {
    std::vector<Handler> atoms;
    for (rune r : DecodeRunes(expected)) atoms.push_back(MatchRunes(ToUpper(r), ToLower(r)));
    return MatchSeq(std::move(atoms));
}

Handler MatchEndOfFile() {
    return Handler([](API& t) {
        API c = t.Fork();
        auto [r, err] = c.NextRune();
        return err == &read::ErrEndOfFile;
    });
}

Handler MatchAnyRune() {
    return Handler([](API& t) {
        auto [r, err] = t.NextRune();
        if (err != nullptr) return false;
        t.Accept();
        return true;
    });
}

Handler MatchValidRune() {
    return MatchRuneByCallback([](rune r) { return r != RuneError; });
}

Handler MatchInvalidRune() {
    return MatchRuneByCallback([](rune r) { return r == RuneError; });
}

Handler MatchNewline() { return MatchAny(MatchStr("\r\n"), MatchRune('\n')); }
Handler MatchBlank() { return MatchRuneByCallback([](rune r) { return r == ' ' || r == '\t'; }); }
Handler MatchBlanks() { return MatchOneOrMore(MatchBlank()); }
Handler MatchWhitespace() { return MatchOneOrMore(MatchRuneByCallback(IsWhiteSpace)); }
Handler MatchEndOfLine() { return MatchAny(MatchNewline(), MatchEndOfFile()); }
Handler MatchDigit() { return MatchRuneByCallback([](rune r) { return r >= '0' && r <= '9'; }); }
Handler MatchDigitNotZero() {
    return MatchRuneByCallback([](rune r) { return r >= '1' && r <= '9'; });
}
Handler MatchDigits() { return MatchOneOrMore(MatchDigit()); }

Handler MatchFloat() {
    return MatchSeq(MatchDigits(), MatchOptional(MatchSeq(MatchRune('.'), MatchDigits())));
}

Handler MatchBoolean() {
    Handler trues = MatchAny(MatchStr("true"), MatchStr("TRUE"), MatchStr("True"), MatchRune('1'),
                             MatchRune('t'), MatchRune('T'));
    Handler falses = MatchAny(MatchStr("false"), MatchStr("FALSE"), MatchStr("False"),
                              MatchRune('0'), MatchRune('f'), MatchRune('F'));
    return MatchAny(trues, falses);
}

Handler MatchInteger() {
    return MatchAny(MatchSeq(MatchDigitNotZero(), MatchZeroOrMore(MatchDigit())), MatchRune('0'));
}

Handler MatchSigned(Handler handler) {
    return MatchSeq(MatchOptional(MatchAny(MatchRune('+'), MatchRune('-'))), std::move(handler));
}

namespace {
// Converts an optional sign and decimal digits, saturating at the 64-bit limits.
int64_t saturatingDecimal(const std::vector<rune>& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr uint64_t limitPos = 9223372036854775807ULL;
    const uint64_t limit = negative ? limitPos + 1 : limitPos;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    if (negative) return value == limitPos + 1 ? INT64_MIN : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}
}  // namespace

Handler MatchIntegerBetween(int64_t min, int64_t max, const char* file, int line) {
    if (max < min) {
        definitionError("MatchIntegerBetween", "max %d must not be < min %d", {file, line},
                        {max, min});
    }
    Handler digits = MatchSigned(MatchDigits());
    return Handler([min, max, digits = std::move(digits)](API& t) {
        if (!digits(t)) return false;
        const int64_t value = saturatingDecimal(t.Result().runeList());
        return value >= min && value <= max;
    });
}

Handler MatchASCII() { return MatchRuneByCallback([](rune r) { return r >= 0 && r <= 0x7F; }); }
Handler MatchASCIILower() {
    return MatchRuneByCallback([](rune r) { return r >= 'a' && r <= 'z'; });
}
Handler MatchASCIIUpper() {
    return MatchRuneByCallback([](rune r) { return r >= 'A' && r <= 'Z'; });
}
Handler MatchUnicodeLetter() { return MatchRuneByCallback(IsLetter); }
Handler MatchUnicodeLower() { return MatchRuneByCallback(IsLower); }
Handler MatchUnicodeUpper() { return MatchRuneByCallback(IsUpper); }

Handler MatchHexDigit() {
    return MatchAny(MatchRuneRange('0', '9'), MatchRuneRange('a', 'f'), MatchRuneRange('A', 'F'));
}

namespace detail {

Atoms makeAtoms() {
    return Atoms{
        &MatchRune,
        {},
        {},
        &MatchStr,
        &MatchStrNoCase,
        MatchEndOfFile(),
        MatchAnyRune(),
        MatchValidRune(),
        MatchInvalidRune(),
        MatchRune(' '),
        MatchRune('\t'),
        MatchRune('\r'),
        MatchRune('\n'),
        MatchStr("\r\n"),
        MatchRune('!'),
        MatchRune('"'),
        MatchRune('#'),
        MatchRune('$'),
        MatchRune('%'),
        MatchRune('&'),
        MatchRune('\''),
        MatchRune('('),
        MatchRune('('),
        MatchRune(')'),
        MatchRune(')'),
        MatchRune('*'),
        MatchRune('*'),
        MatchRune('+'),
        MatchRune('+'),
        MatchRune(','),
        MatchRune('-'),
        MatchRune('-'),
        MatchRune('.'),
        MatchRune('/'),
        MatchRune('/'),
        MatchRune(':'),
        MatchRune(';'),
        MatchRune('<'),
        MatchRune('<'),
        MatchRune('='),
        MatchRune('>'),
        MatchRune('>'),
        MatchRune('?'),
        MatchRune('@'),
        MatchRune('['),
        MatchRune('\\'),
        MatchRune(']'),
        MatchRune('^'),
        MatchRune('_'),
        MatchRune('`'),
        MatchRune('{'),
        MatchRune('|'),
        MatchRune('}'),
        MatchRune('~'),
        MatchNewline(),
        MatchBlank(),
        MatchBlanks(),
        MatchWhitespace(),
        MatchEndOfLine(),
        MatchDigit(),
        MatchDigitNotZero(),
        MatchDigits(),
        MatchRune('0'),
        MatchFloat(),
        MatchBoolean(),
        MatchInteger(),
        &MatchSigned,
        {},
        MatchASCII(),
        MatchASCIILower(),
        MatchASCIIUpper(),
        MatchUnicodeLetter(),
        MatchUnicodeLower(),
        MatchUnicodeUpper(),
        MatchHexDigit(),
        MatchOctet(false),
        MatchIPv4(true),
        MatchIPv4CIDRMask(true),
        MatchIPv4Netmask(true),
        MatchIPv4Net(true),
        MatchIPv6(true),
        MatchIPv6CIDRMask(true),
        MatchIPv6Net(true),
    };
}

}  // namespace detail

}  // namespace lexloom::tokenize
