// Text helpers shared by every layer: UTF-8 coding, Unicode classes and case mappings (from
// tables generated from the Unicode Character Database), quoting, float text and the
// printf-style formatter. Builds on the standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/base/any.hpp"

namespace lexloom {

inline constexpr rune RuneError = 0xFFFD;

/// Decodes one code point at s[0..]; sets size to the bytes used (1 for an invalid byte,
/// whose result is RuneError). s must not be empty.
rune DecodeRune(std::string_view s, int& size);
namespace detail {
void appendMultiByteRune(std::string& out, rune r);
}
/// Appends r as UTF-8; a value that is not a Unicode scalar value is written as U+FFFD.
/// ASCII, the common case, goes without a call.
inline void AppendRune(std::string& out, rune r) {
    if (static_cast<uint32_t>(r) < 0x80) {
        out.push_back(static_cast<char>(r));
        return;
    }
    detail::appendMultiByteRune(out, r);
}
/// Appends each rune as AppendRune does.
void AppendRunes(std::string& out, const rune* runes, size_t n);
std::string EncodeRune(rune r);
std::string EncodeRunes(const rune* runes, size_t n);
/// Decodes s; every byte of an invalid sequence becomes one U+FFFD.
std::vector<rune> DecodeRunes(std::string_view s);
bool IsScalarValue(rune r);

// --- Unicode classes and mappings ---
// Values outside 0..0x10FFFF belong to no class and map to themselves.

/// The version of the Unicode Character Database behind the classes and mappings ("15.0.0").
std::string_view UnicodeVersion();
/// General category L (Lu, Ll, Lt, Lm, Lo).
bool IsLetter(rune r);
/// General category Lu.
bool IsUpper(rune r);
/// General category Ll.
bool IsLower(rune r);
/// The White_Space property.
bool IsWhiteSpace(rune r);
/// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(rune r);
/// The simple uppercase mapping (r itself where there is none).
rune ToUpper(rune r);
/// The simple lowercase mapping (r itself where there is none).
rune ToLower(rune r);

/// The double-quoted form of s with backslash escapes (what %q prints for text).
std::string Quote(std::string_view s);
/// The single-quoted form of one character (what %q prints for a rune).
std::string QuoteRune(rune r);

/// The shortest text that reads back to the same value (bits: 32 or 64), in plain notation
/// for decimal exponents -4 to 5 and e-notation otherwise; +Inf, -Inf, NaN.
std::string FloatText(double d, int bits = 64);
/// The two ASCII digits of each number from 0 to 99, in order: the digits of n are at 2 * n.
inline constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> t{};
    for (size_t i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

/// The most bytes FloatChars writes.
inline constexpr size_t FloatCharsMax = 32;
/// Writes FloatText(d, bits) at out, which has room for FloatCharsMax bytes; returns its end.
/// The bytes of the room past the end may be changed.
char* FloatChars(char* out, double d, int bits = 64);

/// printf-style formatting with %s %d %c %t %v %T %q (and %%).
std::string Format(std::string_view format, std::initializer_list<Any> args);

template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
    return Format(format, {Any(args)...});
}

/// Replaces every occurrence of from in s with to.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);

}  // namespace lexloom
