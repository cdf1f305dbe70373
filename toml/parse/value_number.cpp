// TOML numbers: decimal, hexadecimal, octal and binary integers, floats, inf and nan.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

namespace grammar {
namespace {

const Handler integerPrefix =
    a.Signed(a.DigitNotZero.Then(a.Digits.Optional())).Or(a.Signed(a.Zero));
const Handler underscoreDigits = m.Drop(a.Underscore).Then(a.Digits);
const Handler integerSuffix = c.ZeroOrMore(underscoreDigits);
const Handler integer = integerPrefix.Then(integerSuffix);

const Handler hexDigits = c.OneOrMore(a.HexDigit);
const Handler underscoreHexDigits = m.Drop(a.Underscore).Then(hexDigits);
const Handler hexadecimal =
    a.Rune('x').Then(tok.Str("x", hexDigits.Then(c.ZeroOrMore(underscoreHexDigits))));
const Handler octalDigits = c.OneOrMore(a.RuneRange('0', '7'));
const Handler underscoreOctalDigits = m.Drop(a.Underscore).Then(octalDigits);
const Handler octal =
    a.Rune('o').Then(tok.Str("o", octalDigits.Then(c.ZeroOrMore(underscoreOctalDigits))));
const Handler binaryDigits = c.OneOrMore(a.RuneRange('0', '1'));
const Handler underscoreBinaryDigits = m.Drop(a.Underscore).Then(binaryDigits);
const Handler binary =
    a.Rune('b').Then(tok.Str("b", binaryDigits.Then(c.ZeroOrMore(underscoreBinaryDigits))));

const Handler fractionalPart = a.Dot.Then(a.Digits).Then(c.ZeroOrMore(underscoreDigits));
const Handler exponentPart = a.Runes('e', 'E').Then(integer);
const Handler fractAndOrExp = c.Any(fractionalPart.Then(exponentPart.Optional()), exponentPart);
// `float` is a keyword, hence the longer name.
const Handler floatNumber = integer.Then(fractAndOrExp);
const Handler inf = a.Signed(a.Str("inf"));
const Handler nan = a.Signed(a.Str("nan"));

}  // namespace
}  // namespace grammar

using namespace grammar;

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

}  // namespace

std::pair<ast::Value*, bool> parser::parseNumber(API& p) {
    if (p.Accept(floatNumber)) {
        const std::string text = p.Result().String();
        const std::string_view digits = withoutPlus(text);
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
    if (p.Accept(nan)) {
        return {
            ast::NewValue(doc.arena(), ast::types::Float, std::numeric_limits<double>::quiet_NaN()),
            true};
    }
    if (p.Accept(inf)) {
        const double value = p.Result().runeList().front() == '-'
                                 ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity();
        return {ast::NewValue(doc.arena(), ast::types::Float, value), true};
    }
    if (p.Accept(a.Zero)) return parseIntegerStartingWithZero(p);
    if (p.Accept(integer)) {
        const std::string text = p.Result().String();
        const std::string_view digits = withoutPlus(text);
        int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc()) {
            p.Error("invalid integer value %s: %s", text, outOfRange("int64 conversion", text));
            return {nullptr, false};
        }
        return {ast::NewValue(doc.arena(), ast::types::Integer, value), true};
    }
    p.Expected("a number");
    return {nullptr, false};
}

std::pair<ast::Value*, bool> parser::parseIntegerStartingWithZero(API& p) {
    int base = 0;
    if (p.Accept(hexadecimal)) {
        base = 16;
    } else if (p.Accept(octal)) {
        base = 8;
    } else if (p.Accept(binary)) {
        base = 2;
    } else {
        return {ast::NewValue(doc.arena(), ast::types::Integer, int64_t{0}), true};
    }
    lexloom::tokenize::Result& result = p.Result();
    const std::string& digits = result.tokenList().front().Value.String();
    int64_t value = 0;
    const auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc()) {
        p.Error("invalid integer value 0%s: %s", result.String(),
                outOfRange(base == 16  ? "int64 conversion (base 16)"
                           : base == 8 ? "int64 conversion (base 8)"
                                       : "int64 conversion (base 2)",
                           digits));
        return {nullptr, false};
    }
    return {ast::NewValue(doc.arena(), ast::types::Integer, value), true};
}

}  // namespace toml::parse
