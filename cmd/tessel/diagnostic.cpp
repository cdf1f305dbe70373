#include "cmd/tessel/diagnostic.hpp"

#include <cstring>
#include <utility>

#include "toolkit/base/text.hpp"

namespace tessel::cmd {

namespace {

using toml::ast::Position;

// A source line is shown whole up to this many runes; a longer one as a window around the
// column, so that a minified file does not fill the screen.
constexpr size_t lineWindow = 160;
constexpr size_t leadBeforeColumn = 60;

struct Paint {
    bool on;
    std::string_view operator()(std::string_view code) const { return on ? code : ""; }
};
constexpr std::string_view bold = "\x1b[1m";
constexpr std::string_view red = "\x1b[1;31m";
constexpr std::string_view green = "\x1b[1;32m";
constexpr std::string_view cyan = "\x1b[1;36m";
constexpr std::string_view reset = "\x1b[0m";

// The text of line (counted from one) without its line break; empty past the end.
std::string_view lineOf(std::string_view text, uint32_t line) {
    size_t at = 0;
    for (uint32_t l = 1; l < line; ++l) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) return {};
        at = nl + 1;
    }
    std::string_view rest = text.substr(at);
    rest = rest.substr(0, rest.find('\n'));
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    return rest;
}

// Appends the source line and a caret under column (in runes, from one): control characters
// and bytes that are not UTF-8 show as U+FFFD, each one column wide as the parser counts them.
void appendSnippet(std::string& out, std::string_view source, Position at, const Paint& paint) {
    const std::string number = std::to_string(at.Line);
    const std::string gutter(number.size(), ' ');
    const size_t column = at.Column > 0 ? at.Column - 1 : 0;  // runes before the caret
    const size_t from = column > lineWindow - leadBeforeColumn ? column - leadBeforeColumn : 0;
    std::string shown, pad;
    size_t index = 0;
    bool cut = false;
    while (!source.empty()) {
        if (index == from + lineWindow) {
            cut = true;
            break;
        }
        int size = 0;
        lexloom::rune r = lexloom::DecodeRune(source, size);
        source.remove_prefix(static_cast<size_t>(size));
        if (index++ < from) continue;
        const bool tab = r == '\t';
        if ((r < 0x20 && !tab) || r == 0x7F) r = lexloom::RuneError;
        lexloom::AppendRune(shown, r);
        if (index <= column) pad += tab ? '\t' : ' ';
    }
    // The caret may stand past the end: an error at the end of the line or of the file.
    const size_t shownRunes = index - std::min(index, from);
    for (size_t i = from + shownRunes; i < column; ++i) pad += ' ';
    out += " " + number + " | " + (from > 0 ? "..." : "") + shown + (cut ? "..." : "") + '\n';
    out += " " + gutter + " | " + (from > 0 ? "   " : "") + pad;
    out += paint(green);
    out += '^';
    out += paint(reset);
    out += '\n';
}

void appendLocation(std::string& out, std::string_view name, Position at, const Paint& paint) {
    out += paint(bold);
    out += name;
    if (at.Line != 0) out += ":" + std::to_string(at.Line) + ":" + std::to_string(at.Column);
    out += ':';
    out += paint(reset);
    out += ' ';
}

}  // namespace

Parsed ParseText(std::string_view text) { return Parsed{toml::Parse(text)}; }

std::optional<Position> FirstDefinition(const toml::ParseError& err) {
    // An array's item of another type conflicts with the first item, which defined nothing.
    if (!err.KeyPath) return std::nullopt;
    return err.FirstDefined;
}

std::string DescribeError(std::string_view name, std::string_view text, const Parsed& parsed,
                          Colour colour) {
    const toml::ParseError& err = *parsed.Result.Error();
    const Paint paint{colour == Colour::On};
    // An error "at start of file" stands before the first character.
    const Position at = err.Line != 0 ? Position{err.Line, err.Column} : Position{1, 1};
    std::string out;
    appendLocation(out, name, at, paint);
    out += paint(red);
    out += err.Message;
    out += paint(reset);
    out += '\n';
    appendSnippet(out, lineOf(text, at.Line), at, paint);
    if (const auto first = FirstDefinition(err)) {
        appendLocation(out, name, *first, paint);
        out += paint(cyan);
        out += "note:";
        out += paint(reset);
        out += " first defined here\n";
        appendSnippet(out, lineOf(text, first->Line), *first, paint);
    }
    return out;
}

}  // namespace tessel::cmd
