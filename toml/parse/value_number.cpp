// TOML numbers: decimal, hexadecimal, octal and binary integers, floats, inf and nan; and the
// scanner that reads a number or a date-time in one pass and lets what it read decide which.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toolkit/base/text.hpp"

namespace toml::parse {

namespace {

using lexloom::rune;
using Node = lexloom::tokenize::API;

bool isDigit(rune r) { return r >= '0' && r <= '9'; }
bool isNonZeroDigit(rune r) { return r >= '1' && r <= '9'; }
bool isHexDigit(rune r) { return isDigit(r) || (r >= 'a' && r <= 'f') || (r >= 'A' && r <= 'F'); }
bool isOctalDigit(rune r) { return r >= '0' && r <= '7'; }
bool isBinaryDigit(rune r) { return r == '0' || r == '1'; }

// A node with its next rune always read: r is valid when ok. take() accepts r and reads on.
// Where the grammar needs more than one rune of look-ahead, the attempt runs on a fork that
// is merged when it matched and dropped otherwise.
struct scanner {
    Node& node;
    rune r = 0;
    bool ok = false;

    explicit scanner(Node& n) : node(n) { read(); }
    void read() {
        auto [next, err] = node.NextRune();
        r = next;
        ok = err == nullptr;
    }
    void take() {
        node.Accept();
        read();
    }
    bool at(rune want) const { return ok && r == want; }
    template <typename Pred>
    bool is(Pred pred) const {
        return ok && pred(r);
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
        for (int i = 0; i < n; ++i) {
            if (!takeIf(pred)) return false;
        }
        return true;
    }
    // Runs attempt on a fork; keeps what it took when it returned true.
    template <typename Attempt>
    bool attempt(Attempt f) {
        Node child = node.Fork();
        scanner fork(child);
        if (!f(fork)) {
            child.Dispose();
            read();
            return false;
        }
        child.Merge();
        read();
        return true;
    }
};

// Groups of an underscore and one or more digits; the underscore must be followed by a digit.
template <typename Pred>
void underscoreGroups(scanner& s, Pred digit) {
    while (s.at('_') && s.attempt([digit](scanner& f) {
        f.take();
        if (!f.takeIf(digit)) return false;
        f.takeWhile(digit);
        return true;
    })) {
    }
}

// After an optional sign: a non-zero digit and any digits, or a single 0; then digit groups.
bool decimalInteger(scanner& s) {
    if (s.takeIf(isNonZeroDigit)) {
        s.takeWhile(isDigit);
    } else if (!s.takeRune('0')) {
        return false;
    }
    underscoreGroups(s, isDigit);
    return true;
}

// A point and digit groups, then an optional exponent; or an exponent alone.
bool fractionOrExponent(scanner& s) {
    const bool fraction = s.at('.') && s.attempt([](scanner& f) {
        f.take();
        if (!f.takeIf(isDigit)) return false;
        f.takeWhile(isDigit);
        underscoreGroups(f, isDigit);
        return true;
    });
    const bool exponent = (s.at('e') || s.at('E')) && s.attempt([](scanner& f) {
        f.take();
        if (f.at('+') || f.at('-')) f.take();
        return decimalInteger(f);
    });
    return fraction || exponent;
}

bool word(scanner& s, std::string_view w) {
    for (char ch : w) {
        if (!s.takeRune(ch)) return false;
    }
    return true;
}

// After a sign: a decimal integer or float, inf or nan.
bool signedNumber(scanner& s) {
    if (s.at('i')) return word(s, "inf");
    if (s.at('n')) return word(s, "nan");
    if (!decimalInteger(s)) return false;
    fractionOrExponent(s);
    return true;
}

// After an unsigned 0: a float when digit groups are followed by a fraction or an exponent;
// otherwise the 0 alone, or a prefixed integer.
void afterZero(scanner& s) {
    if (s.at('_')) {
        if (s.attempt([](scanner& f) {
                underscoreGroups(f, isDigit);
                return fractionOrExponent(f);
            })) {
            return;
        }
    } else if (fractionOrExponent(s)) {
        return;
    }
    auto prefixed = [&s](rune prefix, auto digit) {
        return s.at(prefix) && s.attempt([digit](scanner& f) {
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
void secondFraction(scanner& s) {
    if (!s.at('.')) return;
    s.attempt([](scanner& f) {
        f.take();
        if (!f.takeIf(isDigit)) return false;
        f.takeWhile(isDigit);
        return true;
    });
}

bool twoDigits(scanner& s) { return s.takeExactly(2, isDigit); }

// hh:mm:ss after the hour's two digits.
bool restOfClock(scanner& s) {
    return s.takeRune(':') && twoDigits(s) && s.takeRune(':') && twoDigits(s);
}

// After digits followed by - or :, the longest date-time form that matches.
bool dateTime(scanner& s, int digits) {
    if (s.at(':')) {
        if (digits != 2 || !restOfClock(s)) return false;
        secondFraction(s);
        return true;
    }
    if (digits != 4 || !s.takeRune('-') || !twoDigits(s) || !s.takeRune('-') || !twoDigits(s)) {
        return false;
    }
    const bool clock = (s.at('T') || s.at(' ')) && s.attempt([](scanner& f) {
        f.take();
        return twoDigits(f) && restOfClock(f);
    });
    if (!clock) return true;
    secondFraction(s);
    if (!s.takeRune('Z') && (s.at('+') || s.at('-'))) {
        s.attempt([](scanner& f) {
            f.take();
            return twoDigits(f) && f.takeRune(':') && twoDigits(f);
        });
    }
    return true;
}

// Digits followed by - or : start a date or time; other digits a number.
bool scanNumberOrDateTime(Node& t) {
    scanner s(t);
    if (!s.ok) return false;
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
    s.attempt([&](scanner& f) {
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

}  // namespace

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
std::string numberText(lexloom::tokenize::RuneView runes, size_t from = 0) {
    std::string text;
    text.reserve(runes.size() - from);
    for (size_t i = from; i < runes.size(); ++i) {
        if (runes[i] != '_') text += static_cast<char>(runes[i]);
    }
    return text;
}

}  // namespace

using namespace grammar;

std::pair<ast::Value*, bool> parser::parseNumberOrDateTime(API& p, rune first) {
    if (!p.Accept(numberOrDateTime)) {
        // Digits fail only where - or : announced a date or time; a sign wants a number; any
        // other start did not begin a value.
        p.Expected(isDigit(first)                 ? "a date and/or time"
                   : first == '+' || first == '-' ? "a number"
                                                  : "a value");
        return {nullptr, false};
    }
    lexloom::tokenize::RuneView runes = p.Result().runeList();
    size_t i = 0;
    while (i < runes.size() && isDigit(runes[i])) ++i;
    if (i > 0 && i < runes.size() && (runes[i] == '-' || runes[i] == ':')) {
        return readDateTime(p, runes);
    }
    const size_t sign = runes[0] == '+' || runes[0] == '-' ? 1 : 0;
    if (runes[sign] == 'n') {
        return {
            ast::NewValue(doc.arena(), ast::types::Float, std::numeric_limits<double>::quiet_NaN()),
            true};
    }
    if (runes[sign] == 'i') {
        const double value = runes[0] == '-' ? -std::numeric_limits<double>::infinity()
                                             : std::numeric_limits<double>::infinity();
        return {ast::NewValue(doc.arena(), ast::types::Float, value), true};
    }
    if (sign == 0 && runes.size() > 1 && runes[0] == '0' &&
        (runes[1] == 'x' || runes[1] == 'o' || runes[1] == 'b')) {
        return readPrefixedInteger(p, runes);
    }
    bool isFloat = false;
    for (rune r : runes) isFloat = isFloat || r == '.' || r == 'e' || r == 'E';
    const std::string text = numberText(runes);
    const std::string_view digits = withoutPlus(text);
    if (isFloat) {
        double value = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc::result_out_of_range) {
            if (atLeastOne(digits)) {
                p.Error("invalid float value %s: %s", text, outOfRange("float64 conversion", text));
                return {nullptr, false};
            }
            // Below the smallest subnormal: rounds to a zero of the written sign.
            value = text.front() == '-' ? -0.0 : 0.0;
        }
        return {ast::NewValue(doc.arena(), ast::types::Float, value), true};
    }
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc()) {
        p.Error("invalid integer value %s: %s", text, outOfRange("int64 conversion", text));
        return {nullptr, false};
    }
    return {ast::NewValue(doc.arena(), ast::types::Integer, value), true};
}

std::pair<ast::Value*, bool> parser::readPrefixedInteger(API& p,
                                                         lexloom::tokenize::RuneView runes) {
    const int base = runes[1] == 'x' ? 16 : runes[1] == 'o' ? 8 : 2;
    const std::string digits = numberText(runes, 2);
    int64_t value = 0;
    const auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc()) {
        p.Error("invalid integer value 0%s: %s", numberText(runes, 1),
                outOfRange(base == 16  ? "int64 conversion (base 16)"
                           : base == 8 ? "int64 conversion (base 8)"
                                       : "int64 conversion (base 2)",
                           digits));
        return {nullptr, false};
    }
    return {ast::NewValue(doc.arena(), ast::types::Integer, value), true};
}

}  // namespace toml::parse
