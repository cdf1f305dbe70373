// Peer for the benchmark: decodes TOML from standard input with toml++ and prints the same
// tagged JSON line as tessel-tester.
#include <toml++/toml.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Reads a whole document, lets toml++ build the tree and walks it recursively, with each step
// appending to one output string that is written at the end. Tables and arrays recurse, while a
// leaf is first turned into text and then wrapped with its type tag. Keys and values are escaped
// by different rules, so quoteKey and jsonString can't stand in for each other. Both take their
// escape digits from this helper, which writes the highest digit first and pads with zeros: 0x1f
// with 4 digits gives 001f.
void hex(std::string& out, uint32_t v, int digits) {
    static constexpr char xdigits[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += xdigits[(v >> shift) & 0xFu];
}

// Works on bytes, not characters: those from 0x7F up are copied unchanged, apart from the two
// separators matched below.
void jsonString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            // JSON would take these three characters raw. They are escaped in values, while
            // quoteKey leaves them as they are.
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    hex(out, c, 2);
                } else if (c == 0xE2 && i + 2 < s.size() && s[i + 1] == '\x80' &&
                           (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
                    // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029. Skipping two
                    // bytes here and one in the loop header passes the whole character.
                    out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// Keys keep printable characters (letters, marks, numbers, punctuation, symbols, the space)
// and escape the rest as JSON does, in UTF-16 units.
void quoteKey(std::string& out, std::string_view k) {
    out += '"';
    int32_t i = 0;
    const auto n = static_cast<int32_t>(k.size());
    while (i < n) {
        // U8_NEXT moves i past the character it reads, so its first byte must be remembered for
        // the copy below.
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(k.data(), i, n, c);
        // U8_NEXT gives a negative c for ill-formed UTF-8, which comes out as an escape. A
        // well-formed U+FFFD in the key counts as a symbol and is copied raw.
        if (c < 0) {
            out += "\\ufffd";
            continue;
        }
        // Each continue goes on with the while loop, so these characters skip the category test
        // below.
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        constexpr uint32_t printable =
            U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
        if (c == ' ' || (c >= 0x20 && (U_GET_GC_MASK(c) & printable) != 0)) {
            out.append(k.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        } else if (c <= 0xFFFF) {
            out += "\\u";
            hex(out, static_cast<uint32_t>(c), 4);
        } else {
            const auto v = static_cast<uint32_t>(c) - 0x10000;
            out += "\\u";
            hex(out, 0xD800 + (v >> 10), 4);
            out += "\\u";
            hex(out, 0xDC00 + (v & 0x3FF), 4);
        }
    }
    out += '"';
}

// Shortest round-trip digits; e-notation below 1e-4 and from 1e6 on.
std::string floatText(double d) {
    // NaN is the one value unequal to itself. Its sign is dropped, so -nan also prints NaN.
    if (d != d) return "NaN";
    if (d == 1.0 / 0.0) return "+Inf";
    if (d == -1.0 / 0.0) return "-Inf";
    // Negative zero equals zero, so only the sign bit tells them apart.
    if (d == 0) return std::signbit(d) ? "-0" : "0";
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back to the same double. It
    // gets the magnitude, as the sign is put in front separately below.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, d < 0 ? -d : d, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const size_t e = sci.find('e');
    // From here the number is its bare digits and a power of ten: 1234.5 is written 1.2345e+03,
    // giving digits 12345 and x = 3.
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int x = std::atoi(std::string(sci.substr(e + 1)).c_str());
    std::string text = d < 0 ? "-" : "";
    // The first digit stands at 10^x, so 0.0001 (x = -4) stays plain, while 0.00001 becomes 1e-05
    // and 1000000 becomes 1e+06.
    if (x < -4 || x >= 6) {
        text += digits[0];
        if (digits.size() > 1) text.append(".").append(digits, 1);
        text += x < 0 ? "e-" : "e+";
        const int ax = x < 0 ? -x : x;
        // The exponent has at least two digits.
        if (ax < 10) text += '0';
        text += std::to_string(ax);
    } else if (x >= 0) {
        // whole is the number of digits before the point. For 1234.5 it is 4, which splits 12345
        // into 1234 and .5; for 100 the single digit 1 is filled up with two zeros.
        const auto whole = static_cast<size_t>(x) + 1;
        text += digits.substr(0, std::min(whole, digits.size()));
        if (digits.size() < whole) text.append(whole - digits.size(), '0');
        if (digits.size() > whole) text.append(".").append(digits, whole);
    } else {
        // For 0.00012, x is -4 and the digits are 12, so three zeros go between the point and the
        // digits.
        text.append("0.").append(static_cast<size_t>(-x - 1), '0').append(digits);
    }
    return text;
}

void two(std::string& out, unsigned v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

void dateText(std::string& out, const toml::date& d) {
    // Two pairs of digits keep the year four wide: 1979 is written as 19 and 79, year 5 as 00 and
    // 05.
    const unsigned y = d.year;
    two(out, y / 100);
    two(out, y % 100);
    out += '-';
    two(out, d.month);
    out += '-';
    two(out, d.day);
}

void clockText(std::string& out, const toml::time& t) {
    two(out, t.hour);
    out += ':';
    two(out, t.minute);
    out += ':';
    two(out, t.second);
    // A zero fraction is left out, however the document wrote it. Otherwise nine padded digits
    // lose their trailing zeros, so 500000000 gives .5; the trimming stops because some digit
    // isn't zero.
    if (t.nanosecond != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%09u", static_cast<unsigned>(t.nanosecond));
        std::string_view frac(buf);
        while (frac.back() == '0') frac.remove_suffix(1);
        out += '.';
        out += frac;
    }
}

// The tag goes in unescaped, so it must be plain text such as the literals that tessel passes;
// text is escaped.
void scalar(std::string& out, std::string_view tag, std::string_view text) {
    out += R"({"type": ")";
    out += tag;
    out += R"(", "value": )";
    jsonString(out, text);
    out += '}';
}

void tessel(std::string& out, const toml::node& n) {
    std::string text;
    switch (n.type()) {
        case toml::node_type::table: {
            const toml::table& t = *n.as_table();
            // Holds views and pointers into t, which stays alive and unchanged for the whole call.
            std::vector<std::pair<std::string_view, const toml::node*>> members;
            members.reserve(t.size());
            for (auto&& [k, v] : t) members.emplace_back(k.str(), &v);
            // string_view compares bytes as unsigned, which for UTF-8 is code point order: B comes
            // before a.
            std::sort(members.begin(), members.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            out += '{';
            for (size_t i = 0; i < members.size(); ++i) {
                if (i) out += ", ";
                quoteKey(out, members[i].first);
                out += ": ";
                tessel(out, *members[i].second);
            }
            out += '}';
            return;
        }
        case toml::node_type::array: {
            const toml::array& a = *n.as_array();
            // Tables of an array of tables come from headers, never from inline tables.
            const bool tables =
                !a.empty() && a.is_array_of_tables() && !a[0].as_table()->is_inline();
            // An array of tables built from headers is a bare JSON list; an empty array or one of
            // inline tables gets the type and value wrapper. The closing text below must make the
            // same choice.
            out += tables ? "[" : R"({"type": "array", "value": [)";
            for (size_t i = 0; i < a.size(); ++i) {
                if (i) out += ", ";
                tessel(out, a[i]);
            }
            out += tables ? "]" : "]}";
            return;
        }
        case toml::node_type::string:
            scalar(out, "string", n.as_string()->get());
            return;
        case toml::node_type::integer:
            scalar(out, "integer", std::to_string(n.as_integer()->get()));
            return;
        case toml::node_type::floating_point:
            scalar(out, "float", floatText(n.as_floating_point()->get()));
            return;
        case toml::node_type::boolean:
            scalar(out, "bool", n.as_boolean()->get() ? "true" : "false");
            return;
        case toml::node_type::date:
            dateText(text, n.as_date()->get());
            scalar(out, "local_date", text);
            return;
        case toml::node_type::time:
            clockText(text, n.as_time()->get());
            scalar(out, "local_time", text);
            return;
        case toml::node_type::date_time: {
            const toml::date_time& dt = n.as_date_time()->get();
            dateText(text, dt.date);
            // Date-times with an offset use T, local ones a space.
            text += dt.offset ? 'T' : ' ';
            clockText(text, dt.time);
            if (!dt.offset) {
                scalar(out, "local_datetime", text);
                return;
            }
            const int minutes = dt.offset->minutes;
            // A zero offset prints as Z, even where the document wrote +00:00.
            if (minutes == 0) {
                text += 'Z';
            } else {
                text += minutes < 0 ? '-' : '+';
                // The sign is already out, so hours and minutes come from the magnitude: -90 gives
                // -01:30, where a signed remainder would be negative.
                const auto am = static_cast<unsigned>(minutes < 0 ? -minutes : minutes);
                two(text, am / 60);
                text += ':';
                two(text, am % 60);
            }
            scalar(out, "datetime", text);
            return;
        }
        default:
            std::abort();
    }
}

}  // namespace

int main() {
    std::string doc;
    char buf[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, stdin)) > 0) doc.append(buf, got);
    try {
        const toml::table root = toml::parse(doc);
        // Output is collected first and written after the walk, so a document that fails to parse
        // leaves standard output empty.
        std::string out;
        tessel(out, root);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const toml::parse_error& e) {
        // description() returns a view, while %s needs a terminated string, hence the copy.
        std::fprintf(stderr, "Error decoding TOML: %s\n", std::string(e.description()).c_str());
        return 1;
    }
    return 0;
}
