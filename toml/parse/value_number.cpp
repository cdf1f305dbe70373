// TOML numbers: decimal, hexadecimal, octal and binary integers, floats, inf and nan; and the
// scanner that reads a number or a date-time in one pass and lets what it read decide which.
#include "toml/parse/value_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read {

namespace {

using lexloom::rune;
using Node = lexloom::tokenize::API;

bool isDigit(rune r) { return r >= '0' && r <= '9'; }
// The rune of an element of a number's text, held as runes or, when long, as ASCII bytes.
rune runeOf(rune r) { return r; }
rune runeOf(char c) { return static_cast<unsigned char>(c); }
bool isNonZeroDigit(rune r) { return r >= '1' && r <= '9'; }
bool isHexDigit(rune r) { return isDigit(r) || (r >= 'a' && r <= 'f') || (r >= 'A' && r <= 'F'); }
bool isOctalDigit(rune r) { return r >= '0' && r <= '7'; }
bool isBinaryDigit(rune r) { return r == '0' || r == '1'; }

// A cursor over the runes that may belong to a number or date-time, read from the input in
// one run. What the grammar does not take ends the number as the end of the run does; an
// attempt that needs more than one rune of look-ahead runs on a copy that is kept when it
// matched.
template <typename Char>
struct scanner {
    const Char* runes;
    size_t size;
    size_t i = 0;

    bool ok() const { return i < size; }
    void take() { ++i; }
    bool at(rune want) const { return i < size && runes[i] == want; }
    template <typename Pred>
    bool is(Pred pred) const {
        return i < size && pred(runes[i]);
    }
    template <typename Pred>
    bool takeIf(Pred pred) {
        if (!is(pred)) return false;
        take();
        return true;
    }
    bool takeRune(rune want) {
        if (!at(want)) return false;
        take();
        return true;
    }
    template <typename Pred>
    void takeWhile(Pred pred) {
        while (is(pred)) take();
    }
    template <typename Pred>
    bool takeExactly(int n, Pred pred) {
        for (int k = 0; k < n; ++k) {
            if (!takeIf(pred)) return false;
        }
        return true;
    }
    // Runs attempt on a copy; keeps what it took when it returned true.
    template <typename Attempt>
    bool attempt(Attempt f) {
        scanner fork = *this;
        if (!f(fork)) return false;
        i = fork.i;
        return true;
    }
};

// Groups of an underscore and one or more digits; the underscore must be followed by a digit.
template <typename S, typename Pred>
void underscoreGroups(S& s, Pred digit) {
    while (s.at('_') && s.attempt([digit](auto& f) {
        f.take();
        if (!f.takeIf(digit)) return false;
        f.takeWhile(digit);
        return true;
    })) {
    }
}

// After an optional sign: a non-zero digit and any digits, or a single 0; then digit groups.
template <typename S>
bool decimalInteger(S& s) {
    if (s.takeIf(isNonZeroDigit)) {
        s.takeWhile(isDigit);
    } else if (!s.takeRune('0')) {
        return false;
    }
    underscoreGroups(s, isDigit);
    return true;
}

// A point and digit groups, then an optional exponent; or an exponent alone.
template <typename S>
bool fractionOrExponent(S& s) {
    const bool fraction = s.at('.') && s.attempt([](auto& f) {
        f.take();
        if (!f.takeIf(isDigit)) return false;
        f.takeWhile(isDigit);
        underscoreGroups(f, isDigit);
        return true;
    });
    const bool exponent = (s.at('e') || s.at('E')) && s.attempt([](auto& f) {
        f.take();
        if (f.at('+') || f.at('-')) f.take();
        return decimalInteger(f);
    });
    return fraction || exponent;
}

template <typename S>
bool word(S& s, std::string_view w) {
    for (char ch : w) {
        if (!s.takeRune(ch)) return false;
    }
    return true;
}

// After a sign: a decimal integer or float, inf or nan.
template <typename S>
bool signedNumber(S& s) {
    if (s.at('i')) return word(s, "inf");
    if (s.at('n')) return word(s, "nan");
    if (!decimalInteger(s)) return false;
    fractionOrExponent(s);
    return true;
}

// After an unsigned 0: a float when digit groups are followed by a fraction or an exponent;
// otherwise the 0 alone, or a prefixed integer.
template <typename S>
void afterZero(S& s) {
    if (s.at('_')) {
        if (s.attempt([](auto& f) {
                underscoreGroups(f, isDigit);
                return fractionOrExponent(f);
            })) {
            return;
        }
    } else if (fractionOrExponent(s)) {
        return;
    }
    auto prefixed = [&s](rune prefix, auto digit) {
        return s.at(prefix) && s.attempt([digit](auto& f) {
            f.take();
            if (!f.takeIf(digit)) return false;
            f.takeWhile(digit);
            underscoreGroups(f, digit);
            return true;
        });
    };
    if (!prefixed('x', isHexDigit) && !prefixed('o', isOctalDigit)) prefixed('b', isBinaryDigit);
}

// An optional fraction of a second: a point and one or more digits.
template <typename S>
void secondFraction(S& s) {
    if (!s.at('.')) return;
    s.attempt([](auto& f) {
        f.take();
        if (!f.takeIf(isDigit)) return false;
        f.takeWhile(isDigit);
        return true;
    });
}

template <typename S>
bool twoDigits(S& s) {
    return s.takeExactly(2, isDigit);
}

// hh:mm:ss after the hour's two digits.
template <typename S>
bool restOfClock(S& s) {
    return s.takeRune(':') && twoDigits(s) && s.takeRune(':') && twoDigits(s);
}

// After digits followed by - or :, the longest date-time form that matches.
template <typename S>
bool dateTime(S& s, int digits) {
    if (s.at(':')) {
        if (digits != 2 || !restOfClock(s)) return false;
        secondFraction(s);
        return true;
    }
    if (digits != 4 || !s.takeRune('-') || !twoDigits(s) || !s.takeRune('-') || !twoDigits(s)) {
        return false;
    }
    const bool clock = (s.at('T') || s.at(' ')) && s.attempt([](auto& f) {
        f.take();
        return twoDigits(f) && restOfClock(f);
    });
    if (!clock) return true;
    secondFraction(s);
    if (!s.takeRune('Z') && (s.at('+') || s.at('-'))) {
        s.attempt([](auto& f) {
            f.take();
            return twoDigits(f) && f.takeRune(':') && twoDigits(f);
        });
    }
    return true;
}

// Digits followed by - or : start a date or time; other digits a number.
template <typename S>
bool matchNumberOrDateTime(S& s) {
    if (!s.ok()) return false;
    if (s.at('+') || s.at('-')) {
        s.take();
        return signedNumber(s);
    }
    if (s.at('i')) return word(s, "inf");
    if (s.at('n')) return word(s, "nan");
    if (s.is(isNonZeroDigit)) {
        int digits = 0;
        for (; s.is(isDigit); ++digits) s.take();
        if (s.at('-') || s.at(':')) return dateTime(s, digits);
        underscoreGroups(s, isDigit);
        fractionOrExponent(s);
        return true;
    }
    if (!s.at('0')) return false;
    // A leading 0 is a number of its own unless the digits after it make a date or time.
    bool isDateTime = false;
    bool matched = false;
    s.attempt([&](auto& f) {
        int digits = 0;
        for (; f.is(isDigit); ++digits) f.take();
        isDateTime = f.at('-') || f.at(':');
        matched = isDateTime && dateTime(f, digits);
        return matched;
    });
    if (isDateTime) return matched;
    s.take();
    afterZero(s);
    return true;
}

// The runes a number or date-time can hold but for the space between a date and its time:
// all but n, o and x lie within 64 of the plus sign.
constexpr uint64_t numberRunesFromPlus = [] {
    uint64_t set = 0;
    for (char ch : std::string_view("0123456789+-_.:abcdefABCDEFiTZ")) {
        set |= uint64_t{1} << (ch - '+');
    }
    return set;
}();

bool mayBeInNumber(rune r) {
    const uint32_t fromPlus = static_cast<uint32_t>(r) - '+';
    if (fromPlus < 64) return ((numberRunesFromPlus >> fromPlus) & 1) != 0;
    return r == 'n' || r == 'o' || r == 'x';
}

// A date's shape: four digits, -, two digits, -, two digits.
bool isDateShape(lexloom::tokenize::RuneView v) {
    if (v.size() != 10 || v[4] != '-' || v[7] != '-') return false;
    for (size_t k = 0; k < 10; ++k) {
        if (k != 4 && k != 7 && !isDigit(v[k])) return false;
    }
    return true;
}

}  // namespace

// Whether the last scan of a number or date-time on this thread failed because its run of
// runes was longer than a piece; the reader then takes the run in pieces.
thread_local bool runTooLong = false;

// Reads the run of runes that may belong to the value on a fork in one tight loop, then lets
// the grammar decide on those runes how many it takes: all of them as a rule, fewer where the
// run goes on past the end of the value. A run longer than a piece fails the scan.
bool scanNumberOrDateTime(Node& t) {
    runTooLong = false;
    Node f = t.Fork();
    auto [first, err] = f.NextRune();
    if (err != nullptr || !mayBeInNumber(first)) return false;
    int64_t left = grammar::pieceRunes;
    // A lambda rather than the function, so that the loop calls nothing per rune.
    const auto inNumber = [&left](rune r) { return mayBeInNumber(r) && --left >= 0; };
    auto [next, nextErr] = f.AcceptWhile(inNumber);
    lexloom::tokenize::RuneView runes = f.Result().runeList();
    if (nextErr == nullptr && next == ' ' && isDateShape(runes)) {
        // A date may go on with a space and a time.
        f.Accept();
        auto [r, e] = f.NextRune();
        if (e == nullptr && mayBeInNumber(r)) f.AcceptWhile(inNumber);
        runes = f.Result().runeList();
    }
    if (left < 0) {
        runTooLong = true;
        f.Dispose();
        return false;
    }
    scanner<rune> s{runes.data(), runes.size()};
    if (!matchNumberOrDateTime(s)) return false;
    if (s.i == runes.size()) {
        f.Merge();
        return true;
    }
    f.Dispose();
    for (size_t k = 0; k < s.i; ++k) {
        t.NextRune();
        t.Accept();
    }
    return true;
}

namespace grammar {
namespace {
const Handler numberOrDateTime = Handler(scanNumberOrDateTime);
}  // namespace
}  // namespace grammar

namespace {

// The conversions take the text accepted by the grammar (no underscores), so only the range
// can fail; from_chars takes no plus sign.
std::string_view withoutPlus(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

std::string outOfRange(std::string_view conversion, std::string_view digits) {
    return lexloom::Sprintf("%s of %q: value out of range", conversion, digits);
}

// True when the decimal float text, whose conversion was out of range, lies at or above 1 in
// magnitude: out of range then means beyond the largest double, otherwise below the smallest.
bool atLeastOne(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // The decimal exponent of the first significant digit, before the exponent part.
    int64_t lead = 0;
    bool found = false;
    int64_t intDigits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (found) {
            ++intDigits;
        } else if (text[i] != '0') {
            found = true;
            intDigits = 1;
        }
    }
    if (found) lead = intDigits - 1;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (!found) {
                --lead;
                found = text[i] != '0';
            }
        }
    }
    if (!found) return false;
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        // Saturate: any exponent this large decides the outcome on its own.
        for (; i < text.size(); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return lead + exponent >= 0;
}

// The number's text without its underscores, which the grammar allows only between digits.
template <typename View>
std::string numberText(View runes, size_t from = 0) {
    std::string text;
    text.reserve(runes.size() - from);
    for (size_t i = from; i < runes.size(); ++i) {
        if (runes[i] != '_') text += static_cast<char>(runes[i]);
    }
    return text;
}

int digitValue(rune r) {
    if (r <= '9') return r - '0';
    return (r | 0x20) - 'a' + 10;
}

// The magnitude of the digits from, in base, skipping underscores; false when it exceeds limit.
template <typename View>
bool magnitude(View runes, size_t from, uint64_t base, uint64_t limit, uint64_t& value) {
    uint64_t v = 0;
    bool wrapped = false;
    for (size_t i = from; i < runes.size(); ++i) {
        if (runes[i] == '_') continue;
        wrapped |= __builtin_mul_overflow(v, base, &v);
        wrapped |= __builtin_add_overflow(v, static_cast<uint64_t>(digitValue(runes[i])), &v);
    }
    value = v;
    return !wrapped && v <= limit;
}

// The float of the runes the grammar accepted; false, with the error set, out of range.
template <typename View>
bool floatValue(API& p, View runes, double& value) {
    // The text without underscores, on the stack unless it is long.
    constexpr size_t shortText = 64;
    char small[shortText];
    std::string large;
    char* out = small;
    if (runes.size() > shortText) {
        large.resize(runes.size());
        out = large.data();
    }
    size_t n = 0;
    for (const auto r : runes) {
        if (r != '_') out[n++] = static_cast<char>(r);
    }
    const std::string_view text(out, n);
    const std::string_view digits = withoutPlus(text);
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (atLeastOne(digits)) {
            const std::string shown(text);
            p.Error("invalid float value %s: %s", shown, outOfRange("float64 conversion", shown));
            return false;
        }
        // Below the smallest subnormal: rounds to a zero of the written sign.
        value = text.front() == '-' ? -0.0 : 0.0;
    }
    return true;
}

}  // namespace

using namespace grammar;

namespace {

// A piece of a run of runes that may belong to a number or date-time.
const Handler numberRunPiece = c.MinMax(1, pieceRunes, Handler([](Node& t) {
                                            auto [r, err] = t.NextRune();
                                            if (err != nullptr || !mayBeInNumber(r)) return false;
                                            t.Accept();
                                            return true;
                                        }));
const Handler spaceBeforeTime = c.Seq(a.Rune(' '), numberRunPiece);

// The value of the text (a byte per rune) of a number or date-time that the grammar matched;
// false, with p's error set, when it is out of range. Views of runes and of bytes alike.

// A long date-time has a long fraction of a second; the digits past those that nanoseconds
// hold count for nothing, in the value or in the text an error shows, so they are dropped.
std::vector<rune> shortDateTime(std::string_view text) {
    std::vector<rune> runes;
    runes.reserve(64);
    size_t digits = 0;
    bool inFraction = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (inFraction && isDigit(ch)) {
            if (++digits > 9) continue;
        } else {
            inFraction = ch == '.';
        }
        runes.push_back(ch);
    }
    return runes;
}

template <typename View>
std::pair<ast::Value*, bool> prefixedIntegerValue(parser& ps, API& p, View runes) {
    const int base = runes[1] == 'x' ? 16 : runes[1] == 'o' ? 8 : 2;
    uint64_t value = 0;
    if (!magnitude(runes, 2, static_cast<uint64_t>(base),
                   static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), value)) {
        const std::string digits = numberText(runes, 2);
        p.Error("invalid integer value 0%s: %s", numberText(runes, 1),
                outOfRange(base == 16  ? "int64 conversion (base 16)"
                           : base == 8 ? "int64 conversion (base 8)"
                                       : "int64 conversion (base 2)",
                           digits));
        return {nullptr, false};
    }
    return {ast::NewValue(ps.doc.arena(), ast::types::Integer, static_cast<int64_t>(value)), true};
}

template <typename View>
std::pair<ast::Value*, bool> valueOf(parser& ps, API& p, View runes) {
    // Decimal digits and underscores after the sign: all of a decimal integer, whose magnitude
    // is read on the way; where they stop tells the other kinds apart.
    const size_t sign = runes[0] == '+' || runes[0] == '-' ? 1 : 0;
    uint64_t magnitudeValue = 0;
    bool wrapped = false;
    size_t k = sign;
    for (; k < runes.size(); ++k) {
        const rune r = runeOf(runes[k]);
        if (r == '_') continue;
        if (!isDigit(r)) break;
        wrapped |= __builtin_mul_overflow(magnitudeValue, uint64_t{10}, &magnitudeValue);
        wrapped |=
            __builtin_add_overflow(magnitudeValue, static_cast<uint64_t>(r - '0'), &magnitudeValue);
    }
    if (k == runes.size()) {
        constexpr auto maxInt = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        const bool negative = runes[0] == '-';
        if (wrapped || magnitudeValue > (negative ? maxInt + 1 : maxInt)) {
            const std::string text = numberText(runes);
            p.Error("invalid integer value %s: %s", text, outOfRange("int64 conversion", text));
            return {nullptr, false};
        }
        // Two's complement: the negation of the magnitude, which 2^63 reaches as well.
        const auto value = static_cast<int64_t>(negative ? 0 - magnitudeValue : magnitudeValue);
        return {ast::NewValue(ps.doc.arena(), ast::types::Integer, value), true};
    }
    const rune stop = runeOf(runes[k]);
    if (sign == 0 && k > 0 && (stop == '-' || stop == ':')) {
        if constexpr (std::is_same_v<View, std::string_view>) {
            const std::vector<rune> shortened = shortDateTime(runes);
            return ps.readDateTime(p, lexloom::tokenize::RuneView(shortened));
        } else {
            return ps.readDateTime(p, runes);
        }
    }
    if (stop == 'n') {
        return {ast::NewValue(ps.doc.arena(), ast::types::Float,
                              std::numeric_limits<double>::quiet_NaN()),
                true};
    }
    if (stop == 'i') {
        const double value = runes[0] == '-' ? -std::numeric_limits<double>::infinity()
                                             : std::numeric_limits<double>::infinity();
        return {ast::NewValue(ps.doc.arena(), ast::types::Float, value), true};
    }
    if (stop == 'x' || stop == 'o' || stop == 'b') return prefixedIntegerValue(ps, p, runes);
    // What is left has a fraction or an exponent.
    double value = 0;
    if (!floatValue(p, runes, value)) return {nullptr, false};
    return {ast::NewValue(ps.doc.arena(), ast::types::Float, value), true};
}

// A number or date-time whose run of runes is longer than a piece: the run is taken in pieces,
// its text kept a byte per rune (the runes are ASCII), then matched and read as a short one
// is. Errors stand after the run.
std::pair<ast::Value*, bool> readLongNumberOrDateTime(parser& ps, API& p, rune first) {
    std::string text;
    const auto takeRun = [&p, &text] {
        while (p.Accept(numberRunPiece)) {
            for (const rune r : p.Result().runeList()) text += static_cast<char>(r);
            if (p.Result().RuneCount() < pieceRunes) break;
        }
    };
    takeRun();
    if (text.size() == 10 && isDateShape(shortDateTime(text)) && p.Peek(spaceBeforeTime)) {
        p.Accept(a.Rune(' '));
        text += ' ';
        takeRun();
    }
    scanner<char> s{text.data(), text.size()};
    if (!matchNumberOrDateTime(s)) {
        p.Expected(isDigit(first)                 ? "a date and/or time"
                   : first == '+' || first == '-' ? "a number"
                                                  : "a value");
        return {nullptr, false};
    }
    if (s.i < text.size()) {
        p.Error("invalid number or date-time: unexpected %q after %d characters", text[s.i],
                static_cast<int64_t>(s.i));
        return {nullptr, false};
    }
    return valueOf(ps, p, std::string_view(text));
}

}  // namespace

std::pair<ast::Value*, bool> parser::parseNumberOrDateTime(API& p, rune first) {
    if (!p.Accept(numberOrDateTime)) {
        if (runTooLong) return readLongNumberOrDateTime(*this, p, first);
        // Digits fail only where - or : announced a date or time; a sign wants a number; any
        // other start did not begin a value.
        p.Expected(isDigit(first)                 ? "a date and/or time"
                   : first == '+' || first == '-' ? "a number"
                                                  : "a value");
        return {nullptr, false};
    }
    return numberOrDateTimeValue(*this, p, p.Result().runeList());
}

std::pair<ast::Value*, bool> numberOrDateTimeValue(parser& ps, API& p,
                                                   lexloom::tokenize::RuneView runes) {
    return valueOf(ps, p, runes);
}

std::pair<ast::Value*, bool> parser::readPrefixedInteger(API& p,
                                                         lexloom::tokenize::RuneView runes) {
    return prefixedIntegerValue(*this, p, runes);
}

}  // namespace toml::read
