/*
 * Decodes and encodes UTF-8, looks up character classes and case mappings, and turns strings,
 * floats and typed arguments into printable text. Format sits on top: it walks the format text and
 * hands each argument to the encoder, the quoting functions or the argument's own text. Both
 * quoting functions go through appendEscaped, which asks the class tables what may stand as it is.
 * Float text has two sources of digits, a fast path for short decimals and std::to_chars for the
 * rest; both fill a Digits, which FloatChars lays out. No function here keeps state between calls.
 */
#include "toolkit/base/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "toolkit/base/unicode_tables.hpp"

namespace lexloom {

// --- UTF-8 ---

rune DecodeRune(std::string_view s, int& size) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // fail the range tests.
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = b(0);
    // Set before any test, so that each failure below reports one byte used. The caller then moves
    // on by that byte and decodes the next one afresh, which gives one RuneError for each bad
    // byte.
    size = 1;
    if (b0 < 0x80) return b0;
    // The length is tested before the byte is read, so a sequence cut off at the end of s fails
    // here without reading past it.
    auto cont = [&](size_t i, unsigned char lo, unsigned char hi) {
        return i < s.size() && b(i) >= lo && b(i) <= hi;
    };
    // 0xC0 and 0xC1 are left out because they could only begin two-byte forms of ASCII. Example:
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1, 0x80, 0xBF)) return RuneError;
        size = 2;
        return static_cast<rune>(((b0 & 0x1Fu) << 6) | (b(1) & 0x3Fu));
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // Only the second byte needs narrower bounds. After 0xE0, a byte below 0xA0 would spell a
        // value under 0x800, which has a shorter form; after 0xED, a byte above 0x9F would spell a
        // surrogate, 0xD800 to 0xDFFF.
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2, 0x80, 0xBF)) return RuneError;
        size = 3;
        return static_cast<rune>(((b0 & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu));
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // The same narrowing for four bytes: after 0xF0, a byte below 0x90 would spell a value
        // under 0x10000, and after 0xF4, a byte above 0x8F would pass 0x10FFFF.
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2, 0x80, 0xBF) || !cont(3, 0x80, 0xBF)) return RuneError;
        size = 4;
        return static_cast<rune>(((b0 & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) |
                                 ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu));
    }
    // Reached by first bytes that begin no sequence: lone continuation bytes, 0xC0, 0xC1 and 0xF5
    // upwards.
    return RuneError;
}

bool IsScalarValue(rune r) { return (r >= 0 && r < 0xD800) || (r > 0xDFFF && r <= 0x10FFFF); }

// Expects r outside ASCII, which AppendRune has already dealt with; a value below 0x80 would come
// out in an overlong two-byte form.
void detail::appendMultiByteRune(std::string& out, rune r) {
    // Replaced before the length is chosen, so that a surrogate or an out-of-range value takes the
    // three-byte branch as U+FFFD.
    if (!IsScalarValue(r)) r = RuneError;
    const auto u = static_cast<uint32_t>(r);
    if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string EncodeRune(rune r) {
    std::string s;
    AppendRune(s, r);
    return s;
}

// Room for the longest encoding is made once and the bytes written in place; what is left
// over is cut off at the end.
void AppendRunes(std::string& out, const rune* runes, size_t n) {
    const size_t at = out.size();
    // Four bytes is the longest encoding. The string does not grow again inside the loop, so p
    // stays valid until the final cut.
    out.resize(at + 4 * n);
    char* p = out.data() + at;
    for (size_t i = 0; i < n; ++i) {
        rune r = runes[i];
        auto u = static_cast<uint32_t>(r);
        if (u < 0x80) {
            *p++ = static_cast<char>(u);
            continue;
        }
        // A negative rune has become a large unsigned value by now, so it passed the ASCII test
        // above and is caught here.
        if (!IsScalarValue(r)) u = RuneError;
        if (u < 0x800) {
            *p++ = static_cast<char>(0xC0 | (u >> 6));
        } else if (u < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (u >> 12));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (u >> 18));
            *p++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        *p++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

std::string EncodeRunes(const rune* runes, size_t n) {
    std::string s;
    AppendRunes(s, runes, n);
    return s;
}

std::vector<rune> DecodeRunes(std::string_view s) {
    std::vector<rune> out;
    // Each decoded rune uses at least one byte, so this room suffices for all of them.
    out.reserve(s.size());
    while (!s.empty()) {
        int size = 0;
        out.push_back(DecodeRune(s, size));
        s.remove_prefix(static_cast<size_t>(size));
    }
    return out;
}

// --- Unicode classes ---

namespace {
namespace ut = unicode_tables;

// The high bits of r choose a block, the low bits a place in it, and the index found there leads
// to the record. Nothing is checked here: callers must first make sure that r lies in 0 to
// 0x10FFFF.
const ut::Record& record(rune r) {
    const auto u = static_cast<uint32_t>(r);
    const uint32_t block = ut::Blocks[u >> ut::Shift];
    return ut::Records[ut::Indexes[(block << ut::Shift) | (u & ((1u << ut::Shift) - 1))]];
}
bool inRange(rune r) { return r >= 0 && r <= 0x10FFFF; }
bool has(rune r, uint8_t classes) { return inRange(r) && (record(r).classes & classes) != 0; }
}  // namespace

std::string_view UnicodeVersion() { return ut::Version; }
bool IsLetter(rune r) { return has(r, ut::Letter); }
bool IsUpper(rune r) { return has(r, ut::Upper); }
bool IsLower(rune r) { return has(r, ut::Lower); }
bool IsWhiteSpace(rune r) { return has(r, ut::WhiteSpace); }
bool IsPrint(rune r) { return has(r, ut::Printable); }
// The record holds a distance to add, not the mapped character itself, so runes with equal
// distances can share a record.
rune ToUpper(rune r) { return inRange(r) ? r + record(r).upper : r; }
rune ToLower(rune r) { return inRange(r) ? r + record(r).lower : r; }

// --- Quoting ---

namespace {
constexpr char hexDigits[] = "0123456789abcdef";

// Writes exactly the given number of digits, highest first, padding with zeros and dropping higher
// bits: 0x1b with 2 digits gives 1b, with 4 digits 001b.
void appendHex(std::string& out, uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) out += hexDigits[(v >> (4 * i)) & 0xF];
}

// Only the quote passed in is escaped, so an apostrophe stays plain inside double quotes and the
// other way round. This test comes before IsPrint because the quotes and the backslash are
// printable and would otherwise go out bare.
void appendEscaped(std::string& out, rune r, char quote) {
    if (r == quote || r == '\\') {
        out += '\\';
        out += static_cast<char>(r);
        return;
    }
    if (IsPrint(r)) {
        AppendRune(out, r);
        return;
    }
    switch (r) {
        case '\a':
            out += "\\a";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\v':
            out += "\\v";
            return;
        default:
            break;
    }
    const auto u = static_cast<uint32_t>(r);
    if (u < 0x20) {
        out += "\\x";
        appendHex(out, u, 2);
    } else if (u <= 0xFFFF) {
        out += "\\u";
        appendHex(out, u, 4);
    } else {
        out += "\\U";
        appendHex(out, u, 8);
    }
}
}  // namespace

std::string Quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    while (!s.empty()) {
        int size = 0;
        const rune r = DecodeRune(s, size);
        // The size tells an invalid byte from a real U+FFFD in the text, which decodes with size 3
        // and is printed as it is. The bad byte itself is shown, so no information is lost.
        if (r == RuneError && size == 1) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(s[0]), 2);
        } else {
            appendEscaped(out, r, '"');
        }
        s.remove_prefix(static_cast<size_t>(size));
    }
    out += '"';
    return out;
}

std::string QuoteRune(rune r) {
    // Must come before the escaping, which would otherwise write -1 as an eight-digit escape of
    // its bit pattern.
    if (!IsScalarValue(r)) r = RuneError;
    std::string out = "'";
    appendEscaped(out, r, '\'');
    out += '\'';
    return out;
}

// --- Float text ---

namespace {

// The shortest digits of a finite double, without sign or trailing zeros, and the decimal
// exponent of the first. The digits lie in buf with at least maxDigits readable bytes from
// each, so that they are copied in one fixed move.
constexpr size_t maxDigits = 17;
// The value is the first digit, a point, the other digits, times 10^exp: 1234.5 is 12345 with exp
// 3. Since text points into buf, a copied Digits would still point into the original.
struct Digits {
    // Digits end below buf + 18 on both paths, so a fixed move of 17 bytes from any digit stays
    // inside the 48.
    char buf[48];
    const char* text = buf;
    size_t n = 0;
    int exp = 0;
};

// 10^22 is the largest power of ten that a double holds exactly. The loop bound in shortDecimal
// must match the last entry.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits of a > 0 when it reads back from m / 10^k for some integer m < 2^50 and k <= 22,
// the common short decimal. m / 10^k of two exact doubles is one correctly rounded division,
// so the check is exact; the first k that passes gives the fewest digits, and below 2^50 the
// product a * 10^k is near enough to the true one that its rounding is the nearest m, the
// one shortest text that is closest to a.
bool shortDecimal(double a, Digits& ds) {
    // Zero fails this test too and goes to std::to_chars, so the logic below may rely on a > 0.
    if (!(a >= 1e-7 && a < 0x1p50)) return false;
    // a < 2^e2, so no m >= 1 is near a * 10^k below k = -(e2 + 1) * log10(2).
    const int e2 = static_cast<int>((std::bit_cast<uint64_t>(a) >> 52) & 0x7FF) - 1022;
    // 78913 / 2^18 approximates log10(2). For 0.001, e2 is -9 and (8 * 78913) >> 18 is 2, so the
    // search starts at k = 2 and succeeds at k = 3 with m = 1. For larger a the result is negative
    // and max makes it 0.
    const int k0 = std::max(0, (-(e2 + 1) * 78913) >> 18);
    for (int k = k0; k <= 22; ++k) {
        const double t = a * exactPowersOfTen[k];
        // t only grows with k, so once it is too large no later k can succeed.
        if (t >= 0x1p50) return false;
        // 0 <= t < 2^50, where adding a half is exact: this rounds to nearest.
        auto m = static_cast<uint64_t>(t + 0.5);  // NOLINT(bugprone-incorrect-roundings)
        // This division decides; the rounding above only proposes m. For 9.5 and k = 0, m is 10
        // and is refused, then k = 1 gives 95 / 10.
        if (static_cast<double>(m) / exactPowersOfTen[k] != a) continue;
        // At most 16 digits, written back from buf + 16.
        char* p = ds.buf + 16;
        // Two digits at a time from the right: 123456 writes 56, then 34, and the step after the
        // loop writes 12.
        while (m >= 100) {
            p -= 2;
            std::memcpy(p, &DigitPairs[2 * (m % 100)], 2);
            m /= 100;
        }
        if (m >= 10) {
            p -= 2;
            std::memcpy(p, &DigitPairs[2 * m], 2);
        } else {
            *--p = static_cast<char>('0' + m);
        }
        const auto count = static_cast<size_t>(ds.buf + 16 - p);
        ds.text = p;
        // Uses the count before trailing zeros are dropped, since those zeros still carry
        // magnitude: 100000 has count 6 and k = 0, so exp is 5 although one digit remains.
        ds.exp = static_cast<int>(count) - 1 - k;
        ds.n = count;
        while (ds.n > 1 && p[ds.n - 1] == '0') --ds.n;
        return true;
    }
    return false;
}

// The digits from to_chars, which come as D[.DDD]e(+|-)XX[X] for the magnitude; the first
// digit moves onto the point, so that they stand together.
void scientificDigits(double a, int bits, Digits& ds) {
    char* const sci = ds.buf;
    // The narrowing to float makes std::to_chars choose the shortest digits that identify the
    // float, not the double it was widened to.
    const std::to_chars_result res =
        bits == 32 ? std::to_chars(sci, sci + FloatCharsMax, static_cast<float>(a),
                                   std::chars_format::scientific)
                   : std::to_chars(sci, sci + FloatCharsMax, a, std::chars_format::scientific);
    const char* e = sci + 1;
    while (*e != 'e') ++e;
    if (sci[1] == '.') {
        // 1.2345e+03 becomes 112345e+03 and text starts at the second character. With a single
        // digit there is no point, and text stays at buf.
        sci[1] = sci[0];
        ds.text = sci + 1;
    }
    ds.n = static_cast<size_t>(e - ds.text);
    while (ds.n > 1 && ds.text[ds.n - 1] == '0') --ds.n;
    ds.exp = 0;
    // Starts after the e and its sign; the sign is applied afterwards.
    for (const char* x = e + 2; x < res.ptr; ++x) ds.exp = ds.exp * 10 + (*x - '0');
    if (e[1] == '-') ds.exp = -ds.exp;
}

}  // namespace

char* FloatChars(char* out, double d, int bits) {
    const auto put = [&out](std::string_view s) {
        std::memcpy(out, s.data(), s.size());
        out += s.size();
    };
    // Comes before the sign is written, so a NaN with its sign bit set is still plain NaN.
    if (std::isnan(d)) {
        put("NaN");
        return out;
    }
    if (std::isinf(d)) {
        put(d > 0 ? "+Inf" : "-Inf");
        return out;
    }
    // signbit also sees the sign of negative zero, which d < 0 would miss; -0.0 gives -0.
    if (std::signbit(d)) *out++ = '-';
    const double magnitude = std::fabs(d);
    Digits ds;
    // The fast path tests that the text reads back as a double, which is stricter than a float
    // needs, so 32-bit values skip it.
    if (bits == 32 || !shortDecimal(magnitude, ds)) scientificDigits(magnitude, bits, ds);
    const char* const digits = ds.text;
    const size_t n = ds.n;
    const int exp = ds.exp;
    // Moves n <= maxDigits digits from the digits at from: always maxDigits bytes, which the
    // room out has takes (at most 25 bytes are touched in all).
    const auto move = [&out](const char* from, size_t count) {
        // Bytes beyond count are leftovers; out advances by count only, so the next write covers
        // them or they stay past the returned end.
        std::memcpy(out, from, maxDigits);
        out += count;
    };

    // 999999 has exp 5 and stays plain, 1e6 has exp 6 and becomes 1e+06; 0.0001 has exp -4 and
    // stays plain, 0.00001 becomes 1e-05.
    if (exp < -4 || exp >= 6) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            move(digits + 1, n - 1);
        }
        *out++ = 'e';
        *out++ = exp < 0 ? '-' : '+';
        const int a = exp < 0 ? -exp : exp;
        // The exponent has at least two digits; a third appears only from 100 up.
        if (a >= 100) *out++ = static_cast<char>('0' + a / 100);
        *out++ = static_cast<char>('0' + a / 10 % 10);
        *out++ = static_cast<char>('0' + a % 10);
        return out;
    }
    if (exp < 0) {
        *out++ = '0';
        *out++ = '.';
        // One zero fewer than -exp: 0.00012 has exp -4, so three zeros come before 12.
        for (int i = -1; i > exp; --i) *out++ = '0';
        move(digits, n);
        return out;
    }
    const auto intDigits = static_cast<size_t>(exp) + 1;
    // The digits end before the units place, so zeros fill the rest: 1200 is 12 with exp 3, and
    // two zeros follow.
    if (n <= intDigits) {
        move(digits, n);
        for (size_t i = n; i < intDigits; ++i) *out++ = '0';
    } else {
        // For 1234.5 the move also writes the 5, but out advances by 4, so the point replaces it
        // and the next move writes it again.
        move(digits, intDigits);
        *out++ = '.';
        move(digits + intDigits, n - intDigits);
    }
    return out;
}

std::string FloatText(double d, int bits) {
    char buf[FloatCharsMax];
    // The bytes have no terminator, so the string is built from the two pointers.
    return {buf, FloatChars(buf, d, bits)};
}

// --- Formatting ---

namespace {
// Shows a mismatch inside the output, such as %!d(string=x), instead of failing. An empty argument
// has no type or value to show, hence the separate <nil> form.
void badVerb(std::string& out, char verb, const Any& a) {
    out += "%!";
    out += verb;
    out += '(';
    if (!a.HasValue()) {
        out += "<nil>)";
        return;
    }
    out += a.TypeName();
    out += '=';
    out += a.Text();
    out += ')';
}
}  // namespace

std::string Format(std::string_view format, std::initializer_list<Any> args) {
    std::string out;
    out.reserve(format.size() + 16);
    // Moves forward once for each verb that finds an argument, even when the types do not match,
    // so one wrong verb does not shift the arguments after it.
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        if (ch != '%') {
            out += ch;
            continue;
        }
        if (i + 1 == format.size()) {
            out += "%!(NOVERB)";
            break;
        }
        const char verb = format[++i];
        if (verb == '%') {
            out += '%';
            continue;
        }
        // The loop goes on after a missing argument, so the rest of the format text still appears.
        if (next == args.end()) {
            out += "%!";
            out += verb;
            out += "(MISSING)";
            continue;
        }
        const Any& a = *next++;
        switch (verb) {
            case 's':
                if (a.IsString())
                    out += a.String();
                else
                    badVerb(out, verb, a);
                break;
            case 'd':
                if (a.IsSigned())
                    out += std::to_string(a.Int());
                else if (a.IsUnsigned())
                    out += std::to_string(a.Uint());
                else
                    badVerb(out, verb, a);
                break;
            case 'c':
                if (a.IsSigned())
                    AppendRune(out, static_cast<rune>(a.Int()));
                else if (a.IsUnsigned())
                    AppendRune(out, static_cast<rune>(a.Uint()));
                else
                    badVerb(out, verb, a);
                break;
            case 't':
                if (a.kind() == Kind::Bool)
                    out += a.Bool() ? "true" : "false";
                else
                    badVerb(out, verb, a);
                break;
            case 'v':
                out += a.Text();
                break;
            case 'T':
                out += a.TypeName();
                break;
            case 'q':
                if (a.IsString())
                    out += Quote(a.String());
                else if (a.IsSigned())
                    out += QuoteRune(static_cast<rune>(a.Int()));
                else if (a.IsUnsigned())
                    out += QuoteRune(static_cast<rune>(a.Uint()));
                else
                    badVerb(out, verb, a);
                break;
            default:
                badVerb(out, verb, a);
        }
    }
    // Arguments left without a verb are listed with their types: %s given "a" and 1 yields
    // a%!(EXTRA int=1).
    if (next != args.end()) {
        out += "%!(EXTRA ";
        for (bool first = true; next != args.end(); ++next, first = false) {
            if (!first) out += ", ";
            if (!next->HasValue()) {
                out += "<nil>";
                continue;
            }
            out += next->TypeName();
            out += '=';
            out += next->Text();
        }
        out += ')';
    }
    return out;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    // An empty search text would match at every position, and the loop below would not end.
    if (from.empty()) return s;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Skips what was just inserted, so a replacement that contains the search text is not
        // replaced again.
        pos += to.size();
    }
    return s;
}

}  // namespace lexloom
