// The four TOML string forms: basic, literal, multi-line basic and multi-line literal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read {

namespace {

using lexloom::rune;
using Node = lexloom::tokenize::API;
using lexloom::tokenize::RuneView;

enum class form : uint8_t { basic, literal, multiLineBasic, multiLineLiteral };

constexpr bool isMultiLine(form f) {
    return f == form::multiLineBasic || f == form::multiLineLiteral;
}
constexpr bool isBasic(form f) { return f == form::basic || f == form::multiLineBasic; }
constexpr rune quoteOf(form f) { return isBasic(f) ? '"' : '\''; }

bool isControl(rune r) { return static_cast<uint32_t>(r) < 0x20 || r == 0x7F; }
bool isBlank(rune r) { return r == ' ' || r == '\t'; }
bool isHexDigit(rune r) {
    return (r >= '0' && r <= '9') || (r >= 'a' && r <= 'f') || (r >= 'A' && r <= 'F');
}
uint32_t hexValue(rune d) {
    if (d <= '9') return static_cast<uint32_t>(d - '0');
    return static_cast<uint32_t>((d | 0x20) - 'a' + 10);
}
bool isScalarValue(uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// What an ASCII character is to a string form: text as it stands, the start of something the
// scan or the decoding looks at on its own (a quote, a backslash, a CR), or neither.
enum class kind : uint8_t { plain, special, stop };

template <form F>
constexpr kind kindOf(uint32_t c) {
    if (c == '\n' && isMultiLine(F)) return kind::plain;
    if (c == '\t' && !isBasic(F)) return kind::plain;
    if (c == static_cast<uint32_t>(quoteOf(F))) return kind::special;
    if (c == '\\' && isBasic(F)) return kind::special;
    if (c == '\r' && isMultiLine(F)) return kind::special;
    if (c < 0x20 || c == 0x7F) return kind::stop;
    return kind::plain;
}

template <form F>
struct kindTable {
    kind of[128];
    constexpr kindTable() : of() {
        for (uint32_t c = 0; c < 128; ++c) of[c] = kindOf<F>(c);
    }
};
template <form F>
constexpr kindTable<F> asciiKinds{};

// The characters that every rule of a string form takes one by one as themselves, and, in the
// multi-line forms, line feeds. U+FFFD stands for bytes that are not UTF-8 and is never text.
template <form F>
bool isPlain(rune r) {
    const auto u = static_cast<uint32_t>(r);
    if (u < 0x80) return asciiKinds<F>.of[u] == kind::plain;
    return r != lexloom::RuneError;
}

// --- Scanning: what a string takes, read once through the tokenizer ---

// A scan takes about grammar::pieceRunes runes at most, so a long string is never held whole
// as look-ahead; the reader scans again where a piece ends.

// How a scan takes what may turn out not to be text, an escape or a CR: a careful scan tries it
// on a fork and stops before it when it is not, so that the reader reports it where it stands;
// a bold scan takes it on its own node and fails as a whole when it is not. The bold scan costs
// no fork; the reader runs the careful one only where the bold one failed, before an error.
enum class mode : uint8_t { bold, careful };

// The rune a node has pending after NextRune, and the read error, if any.
using pending = std::pair<rune, const lexloom::Error*>;

// Takes the CR LF at the pending CR of n; then reads on into next.
bool takeCRLFOn(Node& n, pending& next) {
    n.Accept();
    const auto [r, err] = n.NextRune();
    if (err != nullptr || r != '\n') return false;
    n.Accept();
    next = n.NextRune();
    return true;
}

// Takes the CR LF at the pending CR and reads on into next; when there is none, a careful scan
// took nothing.
template <mode M>
bool takeCRLF(Node& t, pending& next) {
    if constexpr (M == mode::bold) {
        return takeCRLFOn(t, next);
    } else {
        Node f = t.Fork();
        f.NextRune();
        if (!takeCRLFOn(f, next)) return false;
        f.Merge();
        next = t.NextRune();
        return true;
    }
}

// After the backslash of a line-ending backslash, at the pending rune r: blanks, a line ending,
// then any blanks and line endings; reads on into next. The blanks before the line ending
// count against the piece's budget left, and a run of them past it fails the scan, which the
// reader then takes in pieces; the whitespace after the line ending stops where left runs
// out, and the reader takes the rest of it (a piece then ends inside it).
template <mode M>
bool takeLineEndingBackslash(Node& n, pending r, pending& next, int64_t& left) {
    if (r.second == nullptr && isBlank(r.first)) {
        r = n.AcceptWhile([&left](rune c) { return isBlank(c) && --left >= 0; });
        if (left < 0) return false;
    }
    if (r.second != nullptr) return false;
    if (r.first == '\r') {
        if (!takeCRLF<M>(n, r)) return false;
    } else if (r.first == '\n') {
        n.Accept();
        r = n.NextRune();
    } else {
        return false;
    }
    while (left > 0) {
        if (r.second == nullptr && (isBlank(r.first) || r.first == '\n')) {
            r = n.AcceptWhile([&left](rune c) { return (isBlank(c) || c == '\n') && --left >= 0; });
            continue;
        }
        if (r.second != nullptr || r.first != '\r') break;
        // A CR without its LF ends the whitespace; a bold scan has taken it and fails.
        if (!takeCRLF<M>(n, r)) {
            if constexpr (M == mode::bold) return false;
            r = n.NextRune();
            break;
        }
        left -= 2;
    }
    next = r;
    return true;
}

// Takes the escape at the pending backslash of n when the form allows it and, for \u and \U,
// it stands for a Unicode scalar value; then reads on into next.
template <form F, mode M>
bool takeEscapeOn(Node& n, pending& next, int64_t& left) {
    n.Accept();
    const pending e = n.NextRune();
    if (e.second != nullptr) return false;
    size_t digits = 0;
    switch (e.first) {
        case 'b':
        case 't':
        case 'n':
        case 'f':
        case 'r':
        case '"':
        case '\\':
            n.Accept();
            next = n.NextRune();
            return true;
        case 'u':
            digits = 4;
            break;
        case 'U':
            digits = 8;
            break;
        default:
            if constexpr (F == form::multiLineBasic) {
                return takeLineEndingBackslash<M>(n, e, next, left);
            } else {
                return false;
            }
    }
    n.Accept();
    // All hex digits in a row are taken at once; those after the escape's own are text.
    const size_t from = n.Result().RuneCount();
    next = n.NextRune();
    if (next.second != nullptr || !isHexDigit(next.first)) return false;
    next = n.AcceptWhile([&left](rune d) { return isHexDigit(d) && --left >= 0; });
    RuneView taken = n.Result().runeList();
    if (taken.size() < from + digits) return false;
    uint32_t value = 0;
    for (size_t i = from; i < from + digits; ++i) {
        value = value << 4 | hexValue(taken[i]);  // eight digits fill at most 32 bits
    }
    return isScalarValue(value);
}

// Takes the escape at the pending backslash and reads on into next; when it is not one, a
// careful scan took nothing.
template <form F, mode M>
bool takeEscape(Node& t, pending& next, int64_t& left) {
    if constexpr (M == mode::bold) {
        return takeEscapeOn<F, M>(t, next, left);
    } else {
        Node f = t.Fork();
        f.NextRune();
        if (!takeEscapeOn<F, M>(f, next, left)) return false;
        f.Merge();
        next = t.NextRune();
        return true;
    }
}

// Takes the string's text from where it stands, as one piece of at most about pieceRunes: plain
// characters, line endings in the multi-line forms, escapes that the reader would take, one or
// two quotes that do not close a multi-line string, and the closing quotes. It stops before
// anything else, which the reader then looks at on its own. A failed scan took nothing.
template <form F, mode M>
bool scanPiece(Node& t) {
    constexpr rune quote = quoteOf(F);
    int64_t left = grammar::pieceRunes;
    // The pending rune that starts a run may be tested twice, which only shortens a piece.
    const auto plain = [&left](rune r) {
        const auto u = static_cast<uint32_t>(r);
        if (u < 0x80) {
            if (asciiKinds<F>.of[u] != kind::plain) return false;
        } else if (r == lexloom::RuneError) {
            return false;
        }
        return --left >= 0;
    };
    pending next = t.NextRune();
    auto& [r, err] = next;
    while (err == nullptr && left > 0) {
        if (isPlain<F>(r)) {
            std::tie(r, err) = t.AcceptWhile(plain);
            continue;
        }
        if (r == quote) {
            t.Accept();
            if constexpr (!isMultiLine(F)) return true;
            // The first three in a row close the string; one or two are text.
            std::tie(r, err) = t.NextRune();
            if (err != nullptr || r != quote) continue;
            t.Accept();
            std::tie(r, err) = t.NextRune();
            if (err != nullptr || r != quote) continue;
            t.Accept();
            return true;
        }
        bool taken = false;
        if (isMultiLine(F) && r == '\r') {
            taken = takeCRLF<M>(t, next);
        } else if (isBasic(F) && r == '\\') {
            taken = takeEscape<F, M>(t, next, left);
        } else {
            break;
        }
        if (!taken) {
            if constexpr (M == mode::bold) return false;
            break;
        }
        left -= 2;
    }
    return t.Result().RuneCount() > 0;
}

// --- Decoding: the text that the runes of a scanned piece stand for ---

char* putRune(char* out, uint32_t u) {
    if (u < 0x80) {
        *out++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<char>(0xC0 | (u >> 6));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (u >> 18));
        *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// The character of the short escape \e.
char escapedChar(rune e) {
    switch (e) {
        case 'b':
            return '\b';
        case 't':
            return '\t';
        case 'n':
            return '\n';
        case 'f':
            return '\f';
        case 'r':
            return '\r';
        default:
            return static_cast<char>(e);  // " and \ stand for themselves
    }
}

// Copies the ASCII runes at the start of in[0..n) that are text as they stand to out, one byte
// each, and returns their number: eight at a time while they last, where the vector unit
// tests and narrows them at once.
template <form F>
size_t copyASCIIText(const rune* in, size_t n, char* out) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i notASCII = _mm_set1_epi32(~0x7F);
    const __m128i quote = _mm_set1_epi32(quoteOf(F));
    const __m128i backslash = _mm_set1_epi32(isBasic(F) ? '\\' : quoteOf(F));
    const __m128i cr = _mm_set1_epi32(isMultiLine(F) ? '\r' : quoteOf(F));
    for (; i + 8 <= n; i += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
        __m128i stop = _mm_and_si128(_mm_or_si128(lo, hi), notASCII);
        stop = _mm_or_si128(stop,
                            _mm_or_si128(_mm_cmpeq_epi32(lo, quote), _mm_cmpeq_epi32(hi, quote)));
        stop = _mm_or_si128(
            stop, _mm_or_si128(_mm_cmpeq_epi32(lo, backslash), _mm_cmpeq_epi32(hi, backslash)));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi32(lo, cr), _mm_cmpeq_epi32(hi, cr)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(stop, _mm_setzero_si128())) != 0xFFFF) break;
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < n; ++i) {
        const rune r = in[i];
        if (static_cast<uint32_t>(r) >= 0x80 || asciiKinds<F>.of[r] == kind::special) break;
        out[i] = static_cast<char>(r);
    }
    return i;
}

// How a piece ends: with the closing quotes, inside the whitespace after a line-ending
// backslash (which may go on in the input), or elsewhere in the text.
enum class pieceEnd : uint8_t { text, closed, inBackslashWhitespace };

// Appends the text of a piece that scanPiece took to out, and says how the piece ends; the
// closing quotes are not text. Every rune gives at most one byte but for non-ASCII
// characters, so the room asked for once covers a piece of ASCII.
template <form F, typename Sink>
pieceEnd decodePiece(RuneView runes, Sink& out) {
    constexpr rune quote = quoteOf(F);
    const rune* in = runes.data();
    const size_t n = runes.size();
    char* o = out.Room(n);
    char* limit = o + n;  // at least one byte of room for each rune left
    pieceEnd ending = pieceEnd::text;
    size_t i = 0;
    while (i < n) {
        const size_t run = copyASCIIText<F>(in + i, n - i, o);
        i += run;
        o += run;
        if (i == n) break;
        const rune r = in[i];
        if (static_cast<uint32_t>(r) >= 0x80) {
            if (static_cast<size_t>(limit - o) < n - i + 3) {
                out.Wrote(o);
                o = out.Room(4 * (n - i));
                limit = o + 4 * (n - i);
            }
            o = putRune(o, static_cast<uint32_t>(r));
            ++i;
            continue;
        }
        if (r == quote) {
            size_t q = 1;
            if constexpr (isMultiLine(F)) {
                while (q < 3 && i + q < n && in[i + q] == quote) ++q;
                if (q < 3) {
                    for (size_t k = 0; k < q; ++k) *o++ = static_cast<char>(quote);
                    i += q;
                    continue;
                }
            }
            ending = pieceEnd::closed;
            i += q;
            break;
        }
        if constexpr (isMultiLine(F)) {
            if (r == '\r') {  // the CR of a CR LF; the LF stands for the line ending
                ++i;
                continue;
            }
        }
        if constexpr (!isBasic(F)) {
            ++i;
            continue;
        }
        // A backslash: the scan took only escapes that are whole and valid.
        const rune e = in[i + 1];
        if (e == 'u' || e == 'U') {
            const size_t digits = e == 'u' ? 4 : 8;
            uint32_t value = 0;
            for (size_t k = 0; k < digits; ++k) value = value << 4 | hexValue(in[i + 2 + k]);
            o = putRune(o, value);
            i += 2 + digits;
        } else if (isBlank(e) || e == '\n' || e == '\r') {
            // A line-ending backslash: it and the whitespace after it vanish.
            for (++i; i < n && (isBlank(in[i]) || in[i] == '\n' || in[i] == '\r'); ++i) {
            }
            if (i == n) ending = pieceEnd::inBackslashWhitespace;
        } else {
            *o++ = escapedChar(e);
            i += 2;
        }
    }
    out.Wrote(o);
    return ending;
}

// Where the text of a quoted key part goes: the key's scratch, like the other parts, until it
// outgrows a piece; then the document's arena, where the table keeps it without a copy, as
// with a long bare part.
class keyPartSink {
public:
    keyPartSink(KeyScratch& k, ast::Arena& a) : key(k), arena(a) { key.add({}); }
    keyPartSink(const keyPartSink&) = delete;
    keyPartSink& operator=(const keyPartSink&) = delete;

    char* Room(size_t n) {
        if (builder) return builder->Room(n);
        const size_t at = key.text.size();
        if (at - begin() + n > static_cast<size_t>(grammar::pieceRunes)) {
            builder.emplace(arena);
            key.moveLastOut(*builder);
            return builder->Room(n);
        }
        key.text.resize(at + n);
        return key.text.data() + at;
    }
    void Wrote(char* end) {
        if (builder) {
            builder->Wrote(end);
            return;
        }
        key.text.resize(static_cast<size_t>(end - key.text.data()));
        key.ends.back() = key.text.size();
    }
    /// Ends the part; only once its text is whole.
    void Finish() {
        if (builder) key.finishLastOut(*builder);
    }

private:
    size_t begin() const { return key.ends.size() < 2 ? 0 : key.ends[key.ends.size() - 2]; }

    KeyScratch& key;
    ast::Arena& arena;
    std::optional<ast::TextBuilder> builder;
};

}  // namespace

namespace grammar {
namespace {

const Handler doubleQuote3 = a.Str("\"\"\"");
const Handler singleQuote3 = a.Str("'''");
const Handler validEscapeChar = a.Runes('b', 't', 'n', 'f', 'r', '"', '\\');
const Handler shortEscape = c.Seq(a.Backslash, validEscapeChar);
const Handler shortUTF8Escape = c.Seq(a.Backslash, a.Rune('u'), a.HexDigit.Times(4));
const Handler longUTF8Escape = c.Seq(a.Backslash, a.Rune('U'), a.HexDigit.Times(8));
const Handler validEscape = c.Any(shortEscape, shortUTF8Escape, longUTF8Escape);
// A line-ending backslash up to its line ending; the whitespace after it is taken in pieces.
const Handler lineEndingBackslash = c.Seq(a.Backslash, shortBlanks, newline);
// A backslash with a run of blanks behind it too long for lineEndingBackslash.
const Handler backslashAndLongBlanks = c.Seq(a.Backslash, longBlanks);

// The four openers in the order that settles "" against """: the multi-line openers also
// take one line ending right after the quotes, which is not part of the text.
const Handler multiLineBasicOpen = doubleQuote3.Then(newline.Optional());
const Handler multiLineLiteralOpen = singleQuote3.Then(newline.Optional());
const Handler stringOpen =
    c.Any(multiLineBasicOpen, a.DoubleQuote, multiLineLiteralOpen, a.SingleQuote);
const Handler closingDoubleQuote3 = m.Drop(doubleQuote3);
const Handler closingSingleQuote3 = m.Drop(singleQuote3);

const Handler basicPiece = Handler(scanPiece<form::basic, mode::bold>);
const Handler carefulBasicPiece = Handler(scanPiece<form::basic, mode::careful>);
const Handler literalPiece = Handler(scanPiece<form::literal, mode::bold>);
const Handler multiLineBasicPiece = Handler(scanPiece<form::multiLineBasic, mode::bold>);
const Handler carefulMultiLineBasicPiece = Handler(scanPiece<form::multiLineBasic, mode::careful>);
const Handler multiLineLiteralPiece = Handler(scanPiece<form::multiLineLiteral, mode::bold>);
const Handler carefulMultiLineLiteralPiece =
    Handler(scanPiece<form::multiLineLiteral, mode::careful>);

}  // namespace
}  // namespace grammar

using namespace grammar;

namespace {

// The one rune of the last Peek or Accept (a single-rune match).
rune lastRune(API& p) { return p.Result().runeList().front(); }

// Appends the character of the escape that p's last result holds; false after an error.
template <typename Sink>
bool appendEscapedRune(API& p, Sink& out) {
    // Read the escape from the matched runes: validEscape guarantees its shape.
    RuneView s = p.Result().runeList();
    if (s[1] != 'u' && s[1] != 'U') {
        char* o = out.Room(1);
        *o++ = escapedChar(s[1]);
        out.Wrote(o);
        return true;
    }
    uint32_t val = 0;
    for (size_t i = 2; i < s.size(); ++i) val = val << 4 | hexValue(s[i]);
    if (!isScalarValue(val)) {
        p.Error("invalid UTF8 escape '%s'", p.Result().String());
        return false;
    }
    char* o = out.Room(4);
    out.Wrote(putRune(o, val));
    return true;
}

// After the opening quotation mark. A piece takes text and the closing quote; what stops it is
// a backslash that starts no valid escape, a control character, an invalid rune or the end of
// the input.
template <typename Sink>
bool readBasic(std::string_view name, API& p, Sink& out) {
    for (;;) {
        // Where the bold scan fails, the careful one takes what comes before the fault.
        bool took = p.Accept(basicPiece);
        if (!took) took = p.Accept(carefulBasicPiece);
        if (took) {
            if (decodePiece<form::basic>(p.Result().runeList(), out) == pieceEnd::closed) {
                return true;
            }
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            p.Expected("closing quotation marks");
            return false;
        }
        const rune r = lastRune(p);
        if (r == '\\') {
            if (p.Accept(validEscape)) {
                if (!appendEscapedRune(p, out)) return false;
                continue;
            }
            p.Error("invalid escape sequence");
        } else if (isControl(r)) {
            p.Error("invalid character in %s: %q (must be escaped)", name, r);
        } else {
            p.Error("invalid UTF8 rune");
        }
        return false;
    }
}

// After the opening single quote. What stops a piece is a control character other than tab,
// an invalid rune or the end of the input.
template <typename Sink>
bool readLiteral(std::string_view name, API& p, Sink& out) {
    for (;;) {
        if (p.Accept(literalPiece)) {
            if (decodePiece<form::literal>(p.Result().runeList(), out) == pieceEnd::closed) {
                return true;
            }
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            p.Expected("closing single quote");
            return false;
        }
        const rune r = lastRune(p);
        if (isControl(r)) {
            p.Error("invalid character in %s: %q (no control chars allowed, except for tab)", name,
                    r);
        } else {
            p.Error("invalid UTF8 rune");
        }
        return false;
    }
}

// Takes blanks and line endings, any number, in pieces; a CR without its LF stops them.
void takeWhitespaceRun(API& p) {
    while (p.Accept(whitespacePiece) && p.Result().RuneCount() >= pieceRunes) {
    }
}

// After the opening quotes. What stops a piece is a backslash that starts neither a valid
// escape nor a line-ending backslash, a control character other than a line ending, an invalid
// rune or the end of the input.
template <typename Sink>
bool readMultiLineBasic(API& p, Sink& out) {
    for (;;) {
        // Where the bold scan fails, the careful one takes what comes before the fault.
        bool took = p.Accept(multiLineBasicPiece);
        if (!took) took = p.Accept(carefulMultiLineBasicPiece);
        if (took) {
            const pieceEnd ending = decodePiece<form::multiLineBasic>(p.Result().runeList(), out);
            if (ending == pieceEnd::closed) return true;
            if (ending == pieceEnd::inBackslashWhitespace) takeWhitespaceRun(p);
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            p.Expected("closing three quotation marks");
            return false;
        }
        const rune r = lastRune(p);
        if (r == '"') {
            if (p.Accept(closingDoubleQuote3)) return true;
            // One or two quotation marks that do not close the string are text.
            if (p.Accept(a.DoubleQuote)) {
                char* o = out.Room(1);
                *o++ = '"';
                out.Wrote(o);
                continue;
            }
        } else if (r == '\\') {
            if (p.Accept(validEscape)) {
                if (!appendEscapedRune(p, out)) return false;
                continue;
            }
            // The backslash, blanks, line ending and whitespace after it vanish.
            if (p.Accept(lineEndingBackslash)) {
                takeWhitespaceRun(p);
                continue;
            }
            // Blanks past a piece are taken in pieces; the line ending must follow them.
            if (p.Accept(backslashAndLongBlanks)) {
                while (p.Accept(blankPiece) && p.Result().RuneCount() == pieceRunes) {
                }
                if (p.Accept(newline)) {
                    takeWhitespaceRun(p);
                    continue;
                }
            }
            p.Error("invalid escape sequence");
            return false;
        } else if (isControl(r)) {
            p.Error("invalid character in multi-line basic string: %q (must be escaped)", r);
            return false;
        }
        p.Error("invalid UTF8 rune");
        return false;
    }
}

// After the opening quotes. What stops a piece is a control character other than tab or a
// line ending, an invalid rune or the end of the input.
template <typename Sink>
bool readMultiLineLiteral(API& p, Sink& out) {
    for (;;) {
        // Where the bold scan fails, the careful one takes what comes before the fault.
        bool took = p.Accept(multiLineLiteralPiece);
        if (!took) took = p.Accept(carefulMultiLineLiteralPiece);
        if (took) {
            if (decodePiece<form::multiLineLiteral>(p.Result().runeList(), out) ==
                pieceEnd::closed) {
                return true;
            }
            continue;
        }
        if (!p.Peek(a.AnyRune)) {
            p.Expected("closing three single quotes");
            return false;
        }
        const rune r = lastRune(p);
        if (r == '\'') {
            if (p.Accept(closingSingleQuote3)) return true;
            // One or two single quotes that do not close the string are text.
            if (p.Accept(a.SingleQuote)) {
                char* o = out.Room(1);
                *o++ = '\'';
                out.Wrote(o);
                continue;
            }
        } else if (isControl(r)) {
            p.Error(
                "invalid character in literal string: %q (no control chars allowed, except for "
                "tab and newline)",
                r);
            return false;
        }
        p.Error("invalid UTF8 rune");
        return false;
    }
}

}  // namespace

std::pair<ast::Value*, bool> parser::parseString(API& p) {
    if (!p.Accept(stringOpen)) {
        p.Expected("a string value");
        return {nullptr, false};
    }
    RuneView open = p.Result().runeList();
    const bool multiLine = open.size() >= 3 && open[2] == open[0];
    // The text is written straight into the document's arena, where the value keeps it.
    ast::TextBuilder text(doc.arena());
    bool ok = false;
    if (open[0] == '"') {
        ok = multiLine ? readMultiLineBasic(p, text) : readBasic("string value", p, text);
    } else {
        ok = multiLine ? readMultiLineLiteral(p, text) : readLiteral("string value", p, text);
    }
    if (!ok) return {nullptr, false};
    return {text.Finish(), true};
}

bool parser::readBasicKeyPart(API& p, KeyScratch& key) {
    keyPartSink out(key, doc.arena());
    if (!readBasic("key", p, out)) return false;
    out.Finish();
    return true;
}

bool parser::readLiteralKeyPart(API& p, KeyScratch& key) {
    keyPartSink out(key, doc.arena());
    if (!readLiteral("key", p, out)) return false;
    out.Finish();
    return true;
}

}  // namespace toml::read
