// TOML dates and times: offset date-time, local date-time, local date and local time.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"

namespace toml::parse {

namespace {

// Layout fragments: the type of each piece token, naming how its text is read.
constexpr std::string_view fragmentDate = "date";          // YYYY-MM-DD
constexpr std::string_view fragmentClock = "clock";        // hh:mm:ss
constexpr std::string_view fragmentFraction = "fraction";  // . and 1 to 9 digits
constexpr std::string_view fragmentT = "T";
constexpr std::string_view fragmentSpace = " ";
constexpr std::string_view fragmentZone = "zone";  // Z or +hh:mm / -hh:mm

// The whole match's token carries the value type it makes, as a number.
constexpr int32_t typeToken(ast::ValueType type) { return static_cast<int32_t>(type); }

}  // namespace

namespace grammar {
namespace {

const Handler year = a.Digit.Times(4);
const Handler month = a.Digit.Times(2);
const Handler day = a.Digit.Times(2);
const Handler yyyymmdd = c.Seq(year, a.Minus, month, a.Minus, day);
const Handler dateTok = tok.Str(fragmentDate, yyyymmdd);
const Handler hour = a.Digit.Times(2);
const Handler minute = a.Digit.Times(2);
const Handler seconds = a.Digit.Times(2);
const Handler hhmmss = c.Seq(hour, a.Colon, minute, a.Colon, seconds);
const Handler timeTok = tok.Str(fragmentClock, hhmmss);
// Nanoseconds hold nine digits; further digits are matched but kept out of the text.
const Handler micro = a.Dot.Then(c.MinMax(1, 9, a.Digit).Then(m.Drop(c.ZeroOrMore(a.Digit))));
const Handler microTok = c.Optional(tok.Str(fragmentFraction, micro));
const Handler tdelimTok = tok.Str(fragmentT, a.Rune('T')).Or(tok.Str(fragmentSpace, a.Rune(' ')));
const Handler zulu = a.Rune('Z');
const Handler offset = c.Seq(a.Runes('+', '-'), hour, a.Colon, minute);
const Handler tz = zulu.Or(offset);
const Handler tzTok = tok.Str(fragmentZone, tz);
const Handler offsetDateTime = tok.Str(typeToken(ast::ValueType::DateTime),
                                       c.Seq(dateTok, tdelimTok, timeTok, microTok, tzTok));
const Handler localDateTime =
    tok.Str(typeToken(ast::ValueType::DateTimeLocal), c.Seq(dateTok, tdelimTok, timeTok, microTok));
const Handler localDate = tok.Str(typeToken(ast::ValueType::Date), dateTok);
const Handler localTime = tok.Str(typeToken(ast::ValueType::Time), c.Seq(timeTok, microTok));
const Handler datetime = c.Any(offsetDateTime, localDateTime, localDate, localTime);

}  // namespace
}  // namespace grammar

namespace {

using lexloom::tokenize::Token;

std::string tokenText(const Token& token) {
    if (token.Value.IsString()) return token.Value.String();
    return lexloom::EncodeRunes(token.Runes.data(), token.Runes.size());
}

bool isLeapYear(int32_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int32_t daysIn(int32_t y, int32_t m) {
    static constexpr int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && isLeapYear(y)) return 29;
    return days[m - 1];
}

// Reads the text of a date/time match, whose shape the grammar has already checked.
struct layoutReader {
    std::string_view s;
    size_t pos = 0;

    int32_t number(size_t n) {
        int32_t v = 0;
        for (size_t end = pos + n; pos < end; ++pos) v = v * 10 + (s[pos] - '0');
        return v;
    }
    void skip() { ++pos; }
};

}  // namespace

ast::ValueType getDateTimeValueType(const std::vector<Token>& tokens) {
    if (!tokens.empty() && tokens.front().Type.IsSigned()) {
        for (ast::ValueType vt : {ast::ValueType::DateTime, ast::ValueType::DateTimeLocal,
                                  ast::ValueType::Date, ast::ValueType::Time}) {
            if (tokens.front().Type.Int() == typeToken(vt)) return vt;
        }
    }
    lexloom::Fatal("getDateTimeValueType(): the first token carries no date/time value type");
}

DateTimeReading getDateTimeValue(const std::vector<Token>& tokens) {
    DateTimeReading out;
    if (tokens.empty()) lexloom::Fatal("getDateTimeValue(): no tokens");
    out.input = tokenText(tokens.front());
    layoutReader r{out.input};
    ast::DateTime& v = out.value;
    auto fail = [&out](std::string_view field) {
        out.err.emplace(lexloom::Sprintf("%s out of range", field));
        return out;
    };
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& fragment = tokens[i].Type.String();
        if (fragment == fragmentDate) {
            v.Year = r.number(4);
            r.skip();
            v.Month = r.number(2);
            r.skip();
            v.Day = r.number(2);
            if (v.Month < 1 || v.Month > 12) return fail("month");
            if (v.Day < 1 || v.Day > daysIn(v.Year, v.Month)) return fail("day");
        } else if (fragment == fragmentClock) {
            v.Hour = r.number(2);
            r.skip();
            v.Minute = r.number(2);
            r.skip();
            v.Second = r.number(2);
            if (v.Hour > 23) return fail("hour");
            if (v.Minute > 59) return fail("minute");
            if (v.Second > 59) return fail("second");
        } else if (fragment == fragmentFraction) {
            r.skip();
            size_t n = 0;
            while (r.pos + n < r.s.size() && r.s[r.pos + n] >= '0' && r.s[r.pos + n] <= '9') ++n;
            int32_t ns = r.number(n);
            for (; n < 9; ++n) ns *= 10;
            v.Nanosecond = ns;
        } else if (fragment == fragmentT || fragment == fragmentSpace) {
            r.skip();
        } else if (fragment == fragmentZone) {
            if (r.s[r.pos] == 'Z') {
                r.skip();
                v.Offset = 0;
            } else {
                const int32_t sign = r.s[r.pos] == '-' ? -1 : 1;
                r.skip();
                const int32_t hours = r.number(2);
                r.skip();
                const int32_t minutes = r.number(2);
                v.Offset = sign * (hours * 3600 + minutes * 60);
            }
        } else {
            lexloom::Fatal(
                lexloom::Sprintf("getDateTimeValue(): unknown layout fragment %q", fragment));
        }
    }
    return out;
}

std::pair<ast::Value*, bool> parser::parseDateTime(API& p) {
    if (!p.Accept(grammar::datetime)) {
        p.Expected("a date and/or time");
        return {nullptr, false};
    }
    const std::vector<Token>& tokens = p.Result().tokenList();
    const ast::ValueType valueType = getDateTimeValueType(tokens);
    DateTimeReading reading = getDateTimeValue(tokens);
    if (reading.err) {
        p.Error("invalid date/time value %s: %s", reading.input, reading.err->Message());
        return {nullptr, false};
    }
    return {ast::NewValue(doc.arena(), valueType, reading.value), true};
}

}  // namespace toml::parse
