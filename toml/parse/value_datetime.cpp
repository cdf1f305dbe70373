// TOML dates and times: offset date-time, local date-time, local date and local time. The
// number scanner reads them; this reads the fields of what it matched and checks their ranges.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toml/ast/ast.hpp"
#include "toml/parse/parser.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read {

namespace {

using lexloom::rune;

// Nanoseconds hold nine digits; a longer fraction is truncated, in the text shown too.
constexpr size_t maxFractionDigits = 9;

// Reads the runes of a date/time match, whose shape the scanner has already checked.
struct fieldReader {
    lexloom::tokenize::RuneView s;
    size_t pos = 0;

    int32_t number(size_t n) {
        int32_t v = 0;
        for (size_t end = pos + n; pos < end; ++pos) v = v * 10 + (s[pos] - '0');
        return v;
    }
    void skip() { ++pos; }
    bool at(rune r) const { return pos < s.size() && s[pos] == r; }
    bool atDigit() const { return pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; }
};

}  // namespace

// Forms: date (YYYY-MM-DD), date, T or space and clock, clock (hh:mm:ss); a clock may carry
// a fraction, and one that follows a date a zone (Z or +hh:mm / -hh:mm).
std::pair<ast::Value*, bool> parser::readDateTime(API& p, lexloom::tokenize::RuneView runes) {
    fieldReader r{runes};
    ast::DateTime v;
    ast::ValueType type = ast::ValueType::Time;
    std::string_view failed;
    const bool hasDate = runes[4] == '-';
    if (hasDate) {
        type = ast::ValueType::Date;
        v.Year = r.number(4);
        r.skip();
        v.Month = r.number(2);
        r.skip();
        v.Day = r.number(2);
        if (v.Month < 1 || v.Month > 12) {
            failed = "month";
        } else if (v.Day < 1 || v.Day > ast::detail::daysInMonth(v.Year, v.Month)) {
            failed = "day";
        }
    }
    size_t fractionEnd = runes.size();  // where the shown text skips truncated digits
    size_t restStart = runes.size();
    if (!hasDate || r.pos < runes.size()) {
        if (hasDate) {
            type = ast::ValueType::DateTimeLocal;
            r.skip();
        }
        v.Hour = r.number(2);
        r.skip();
        v.Minute = r.number(2);
        r.skip();
        v.Second = r.number(2);
        if (failed.empty()) {
            if (v.Hour > 23) {
                failed = "hour";
            } else if (v.Minute > 59) {
                failed = "minute";
            } else if (v.Second > 59) {
                failed = "second";
            }
        }
        if (r.at('.')) {
            r.skip();
            const size_t start = r.pos;
            while (r.atDigit()) ++r.pos;
            const size_t n = std::min(r.pos - start, maxFractionDigits);
            fractionEnd = start + n;
            restStart = r.pos;
            r.pos = start;
            int32_t ns = r.number(n);
            for (size_t i = n; i < maxFractionDigits; ++i) ns *= 10;
            v.Nanosecond = ns;
            r.pos = restStart;
        }
        if (r.pos < runes.size()) {
            type = ast::ValueType::DateTime;
            if (r.at('Z')) {
                v.Offset = 0;
            } else {
                const int32_t sign = r.at('-') ? -1 : 1;
                r.skip();
                const int32_t hours = r.number(2);
                r.skip();
                const int32_t minutes = r.number(2);
                v.Offset = sign * (hours * 3600 + minutes * 60);
            }
        }
    }
    if (!failed.empty()) {
        std::string input = lexloom::EncodeRunes(runes.data(), fractionEnd);
        if (restStart < runes.size()) {
            input += lexloom::EncodeRunes(runes.data() + restStart, runes.size() - restStart);
        }
        p.Error("invalid date/time value %s: %s", input,
                lexloom::Sprintf("%s out of range", failed));
        return {nullptr, false};
    }
    return {ast::NewValue(doc.arena(), type, v), true};
}

}  // namespace toml::read
