// The atoms (table A): single runes, texts, digits, numbers and the prebuilt table.
#include <algorithm>
#include <cstdint>

#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_detail.hpp"

namespace lexloom::tokenize {

namespace {
// A named type rather than a lambda so that it can offer ASCII, which RuneTestOf detects and uses
// to get the whole table in one call.
struct SameRune {
    rune expected;
    bool operator()(rune r) const { return r == expected; }
    void ASCII(uint64_t (&bits)[2]) const {
        // The first word holds runes 0 to 63 and the second 64 to 127: 'a' is 97, so it sets bit
        // 33 of bits[1]. Runes outside ASCII must set nothing, as there is no word for them.
        if (expected >= 0 && expected < 128) bits[expected >> 6] |= uint64_t{1} << (expected & 63);
    }
};

// The runes from low to high.
struct RuneSpan {
    rune low;
    rune high;
    bool operator()(rune r) const { return r >= low && r <= high; }
    void ASCII(uint64_t (&bits)[2]) const {
        for (int half = 0; half < 2; ++half) {
            const rune base = half * 64;
            // Clamping to the half comes before any subtraction, so even the span of all int32
            // values cannot overflow. For '0' to '9' the first half gets 48 to 57, and the second
            // gets 64 to 57, which is empty and skipped.
            const rune from = std::max(low, base);
            const rune to = std::min(high, base + 63);
            if (from > to) continue;
            const int width = to - from + 1;
            // Shifting a 64-bit value by 64 is undefined, so a full half is handled apart. For the
            // digits width is 10: ten ones, then moved up by 48.
            const uint64_t ones = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
            bits[half] |= ones << (from - base);
        }
    }
};
}  // namespace

Handler MatchRune(rune expected) { return MatchRuneByCallback(SameRune{expected}); }

Handler MatchRunes(std::vector<rune> expected) {
    // Held as UTF-8 text made from the runes, so a value that is no scalar value is U+FFFD.
    for (rune& r : expected) {
        if (!IsScalarValue(r)) r = RuneError;
    }
    // The set is searched in order, so duplicates change nothing and an empty set takes no rune.
    return MatchRuneByCallback([set = std::move(expected)](rune r) {
        for (rune e : set) {
            if (e == r) return true;
        }
        return false;
    });
}

Handler MatchRuneRange(rune start, rune end, Caller caller) {
    // Checked when the handler is built rather than when it runs. Equal bounds are allowed and
    // take a single rune.
    if (end < start) {
        detail::definitionError("MatchRuneRange", "end %d must not be < start %d", caller,
                                {end, start});
    }
    return MatchRuneByCallback(RuneSpan{start, end});
}

Handler MatchStr(std::string_view expected) {
    std::vector<Handler> atoms;
    for (rune r : DecodeRunes(expected)) atoms.push_back(MatchRune(r));
    return MatchSeq(std::move(atoms));
}

Handler MatchStrNoCase(std::string_view expected) {
    std::vector<Handler> atoms;
    // Each rune is matched in either case on its own, so "ab" also takes "aB". Case is mapped rune
    // to rune, so the match has as many runes as expected.
    for (rune r : DecodeRunes(expected)) atoms.push_back(MatchRunes(ToUpper(r), ToLower(r)));
    return MatchSeq(std::move(atoms));
}

Handler MatchEndOfFile() {
    return detail::analysed(
        [](API& t) {
            // Reads from a fork, so that looking for the end does not move t.
            API c = t.Fork();
            auto [r, err] = c.NextRune();
            return err == &read::ErrEndOfFile;
        },
        [](rune) { return false; }, [](rune r) { return r == detail::endOfInput; }, true, true,
        true);
}

// Covers every value a rune can have, RuneError included, so it takes invalid input as well.
Handler MatchAnyRune() { return MatchRuneByCallback(RuneSpan{INT32_MIN, INT32_MAX}); }

Handler MatchValidRune() {
    return MatchRuneByCallback([](rune r) { return r != RuneError; });
}

Handler MatchInvalidRune() {
    return MatchRuneByCallback([](rune r) { return r == RuneError; });
}

// A lone '\r' is not a newline: it fits neither alternative.
Handler MatchNewline() { return MatchAny(MatchStr("\r\n"), MatchRune('\n')); }
Handler MatchBlank() {
    return MatchRuneByCallback([](rune r) { return r == ' ' || r == '\t'; });
}
Handler MatchBlanks() { return MatchOneOrMore(MatchBlank()); }
Handler MatchWhitespace() { return MatchOneOrMore(MatchRuneByCallback(IsWhiteSpace)); }
// At the end of the file this matches without taking anything, so a match does not imply that the
// node moved.
Handler MatchEndOfLine() { return MatchAny(MatchNewline(), MatchEndOfFile()); }
Handler MatchDigit() { return MatchRuneByCallback(RuneSpan{'0', '9'}); }
Handler MatchDigitNotZero() { return MatchRuneByCallback(RuneSpan{'1', '9'}); }
Handler MatchDigits() { return MatchOneOrMore(MatchDigit()); }

Handler MatchFloat() {
    // The point and the digits after it are optional as one unit: "1." matches just "1" and leaves
    // the point, and ".5" does not match.
    return MatchSeq(MatchDigits(), MatchOptional(MatchSeq(MatchRune('.'), MatchDigits())));
}

Handler MatchBoolean() {
    // The words come before their first letters because the first alternative that matches wins:
    // with 't' in front, "true" would match as "t" and leave "rue".
    Handler trues = MatchAny(MatchStr("true"), MatchStr("TRUE"), MatchStr("True"), MatchRune('1'),
                             MatchRune('t'), MatchRune('T'));
    Handler falses = MatchAny(MatchStr("false"), MatchStr("FALSE"), MatchStr("False"),
                              MatchRune('0'), MatchRune('f'), MatchRune('F'));
    return MatchAny(trues, falses);
}

Handler MatchInteger() {
    // No leading zeros: "120" is taken whole, but "007" matches only its first '0' and leaves
    // "07".
    return MatchAny(MatchSeq(MatchDigitNotZero(), MatchZeroOrMore(MatchDigit())), MatchRune('0'));
}

Handler MatchSigned(Handler handler, Caller caller) {
    detail::requireHandler("MatchSigned", handler, "handler", caller);
    return MatchSeq({MatchOptional(MatchAny(MatchRune('+'), MatchRune('-'))), std::move(handler)});
}

// Expects an optional sign and then digits only, as each rune is turned into a digit unchecked.
// Values beyond int64 are held at the nearest limit, and empty text gives 0.
int64_t detail::decimalValue(const std::vector<rune>& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr uint64_t limitPos = 9223372036854775807ULL;
    // The magnitude of INT64_MIN is one more than INT64_MAX, so negative numbers get the larger
    // limit.
    const uint64_t limit = negative ? limitPos + 1 : limitPos;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // Tests before multiplying, so that value * 10 + digit cannot pass the limit. With value
        // 922337203685477580, a positive number may still take the digit 7, but 8 makes the bound
        // ...579 and stops at the limit.
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    // INT64_MIN is returned directly because its magnitude does not fit an int64_t that could then
    // be negated.
    if (negative) return value == limitPos + 1 ? INT64_MIN : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}

Handler MatchIntegerBetween(int64_t min, int64_t max, Caller caller) {
    if (max < min) {
        detail::definitionError("MatchIntegerBetween", "max %d must not be < min %d", caller,
                                {max, min});
    }
    // Reads back all the node holds, so it runs on a node of its own.
    return detail::wrapping(
        MatchSigned(MatchDigits()),
        [min, max](const Handler& digits, API& t) {
            // All digits are taken before the value is judged, so with 0 to 255 the input "300"
            // fails rather than matching "30". A sign and leading zeros are accepted: "+007"
            // counts as 7.
            if (!digits(t)) return false;
            const int64_t value = detail::decimalValue(t.Result().runeList());
            return value >= min && value <= max;
        },
        false, false);
}

Handler MatchASCII() { return MatchRuneByCallback(RuneSpan{0, 0x7F}); }
Handler MatchASCIILower() { return MatchRuneByCallback(RuneSpan{'a', 'z'}); }
Handler MatchASCIIUpper() { return MatchRuneByCallback(RuneSpan{'A', 'Z'}); }
Handler MatchUnicodeLetter() { return MatchRuneByCallback(IsLetter); }
Handler MatchUnicodeLower() { return MatchRuneByCallback(IsLower); }
Handler MatchUnicodeUpper() { return MatchRuneByCallback(IsUpper); }

Handler MatchHexDigit() {
    return MatchRuneByCallback([](rune r) { return detail::hexDigitValue(r) >= 0; });
}

namespace detail {

Atoms makeAtoms() {
    // Fields that hold the same handler share one body, and the network atoms are built from
    // one another's parts, so that the table costs little to build.
    const Handler open = MatchRune('('), close = MatchRune(')'), star = MatchRune('*'),
                  plus = MatchRune('+'), minus = MatchRune('-'), slash = MatchRune('/'),
                  less = MatchRune('<'), greater = MatchRune('>');
    const Handler ipv4 = MatchIPv4(true), cidr4 = MatchIPv4CIDRMask(true),
                  netmask = MatchIPv4Netmask(true), ipv6 = MatchIPv6(true),
                  cidr6 = MatchIPv6CIDRMask(true);
    // The values are matched to the fields of Atoms by position. Most are plain handlers, so two
    // in the wrong order would still compile and give the fields each other's meaning; a new field
    // needs its value at the same place here.
    return Atoms{
        &MatchRune,
        {},
        {&MatchRuneRange},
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
        open,
        open,
        close,
        close,
        star,
        star,
        plus,
        plus,
        MatchRune(','),
        minus,
        minus,
        MatchRune('.'),
        slash,
        slash,
        MatchRune(':'),
        MatchRune(';'),
        less,
        less,
        MatchRune('='),
        greater,
        greater,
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
        {&MatchSigned},
        {&MatchIntegerBetween},
        MatchASCII(),
        MatchASCIILower(),
        MatchASCIIUpper(),
        MatchUnicodeLetter(),
        MatchUnicodeLower(),
        MatchUnicodeUpper(),
        MatchHexDigit(),
        MatchOctet(false),
        ipv4,
        cidr4,
        netmask,
        detail::matchIPv4Net(ipv4, netmask, cidr4, true),
        ipv6,
        cidr6,
        detail::matchIPv6Net(ipv6, cidr6),
    };
}

}  // namespace detail

}  // namespace lexloom::tokenize
