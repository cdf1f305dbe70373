// Editing TOML text without disturbing it: a lossless tree that keeps every byte of the input
// (comments, blank lines, spacing, the literal form of every key and value, line ends), read
// through the same grammar as the decoder, and edits that rewrite only what they change.
// Builds on toml/parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "toml/ast/convert.hpp"
#include "toml/ast/value.hpp"
#include "toml/parse/parse.hpp"
#include "toolkit/base/error.hpp"

namespace toml::edit {

using lexloom::Error;

/// A value to write into a document, held as its TOML text.
class Literal {
public:
    /// A boolean.
    Literal(bool value);  // NOLINT(google-explicit-constructor): a value stands for itself
    /// An integer.
    Literal(int64_t value);  // NOLINT(google-explicit-constructor)
    /// An integer.
    Literal(int value) : Literal(static_cast<int64_t>(value)) {}  // NOLINT
    /// A float, in the shortest text that reads back to it.
    Literal(double value);  // NOLINT(google-explicit-constructor)
    /// A string, written as a basic string with the escapes it needs.
    Literal(std::string_view text);  // NOLINT(google-explicit-constructor)
    /// A string, written as a basic string with the escapes it needs.
    Literal(const char* text) : Literal(std::string_view(text)) {}  // NOLINT
    /// A value given as TOML text as it is to stand: an array, an inline table, a date, a
    /// literal string; the edit refuses text that is not exactly one value.
    static Literal Raw(std::string text);

    /// An owning value, in the library writer's one-line form for the right of a pair: a
    /// table as an inline table, nested arrays and tables inline, strings as basic strings
    /// with the escapes they need. A value that no TOML text holds (an array mixing item
    /// types, text that is not UTF-8, a date out of range) makes a literal that every edit
    /// refuses with the writer's reason.
    Literal(const toml::Value& value);  // NOLINT(google-explicit-constructor)
    /// Anything toml::ValueFrom makes a value of: a toml::Table or toml::Array, a date or
    /// time, a std::vector, std::array or map of such, a program's own type through its
    /// toml::Convert<T>::To.
    template <typename X>
    requires(std::is_class_v<X> && !std::is_convertible_v<const X&, std::string_view> &&
             !std::is_same_v<X, Literal>)
        Literal(const X& x)  // NOLINT(google-explicit-constructor)
        : Literal(toml::ValueFrom(x)) {}

    /// The TOML text.
    const std::string& Text() const { return text_; }
    /// Why the text is not exactly one TOML value, as an edit would refuse it; none when it is.
    std::optional<Error> Check() const;
    /// Why the value has no TOML text; null when it has one.
    const Error* Refusal() const { return refusal_ ? &*refusal_ : nullptr; }

private:
    struct raw {};
    Literal(raw /*unused*/, std::string text) : text_(std::move(text)) {}
    std::string text_;
    std::optional<Error> refusal_;
};

/// Where a part of the document's current text stands: its bytes [Begin, End), and the line
/// and column (in runes) of Begin, counted from one.
struct Span {
    size_t Begin = 0;
    size_t End = 0;
    uint32_t Line = 0;
    uint32_t Column = 0;
};

/// Where a key and its value stand in the current text; an array item has no key (Key empty).
struct Location {
    Span Key;
    Span Value;
};

namespace detail {
struct Tree;
}

/// A TOML document as its text, ready for edits. Writing it unedited gives back the input
/// byte for byte; an edit changes only the bytes of what it touches and keeps the document
/// valid, or is refused with the reason and leaves the document as it was.
///
/// Paths are those of the reading API: keys joined by dots, indexes in brackets, quoted keys
/// as in TOML ("servers[1].port", "site.'host name'"); the empty path is the root table.
class Document {
public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    /// Reads text, keeping every byte; on invalid text the document is empty and Error() says
    /// why, as the decoder does.
    static Document Parse(std::string_view text);

    /// True when the text was read.
    bool Ok() const { return !error_; }
    /// Why the text could not be read; null when it was.
    const read::ParseError* ReadError() const { return error_ ? &*error_ : nullptr; }

    /// The current text: the input with the edits made.
    std::string Write() const;
    /// Appends the current text to out.
    void WriteTo(std::string& out) const;
    /// The value of the current text, read by the ordinary parser (a pass over the whole text).
    read::ParseResult Value() const;
    /// An owning copy of the value at path (the empty path for the root table), or none when
    /// path names nothing. A key's value or an array item is read from its own text, at the
    /// cost of its size; a table, whose keys may stand anywhere in the file, through a parse
    /// of the whole current text.
    std::optional<toml::Value> ValueAt(std::string_view path) const;

    /// Whether path names a key, an array item or a table of the document.
    bool Contains(std::string_view path) const;
    /// Where the key and the value at path stand in the current text (a pass over the text
    /// for the lines and columns). For a table with a header, Key is the key in its header and
    /// Value the header's line; none when path names nothing, or a table with no header of its
    /// own.
    std::optional<Location> Locate(std::string_view path) const;

    /// Replaces the value at path (a key's value or an array item), keeping the spacing
    /// around it and the comment behind it; a key that is not there yet is inserted into the
    /// table that path's last dot leads to, as Insert does, the way toml::Table::Assign
    /// replaces or adds. A table is not replaced whole: its keys may stand in sections
    /// across the file, so edit them, or Erase it and add the new one.
    std::optional<Error> Assign(std::string_view path, const Literal& value);
    /// Adds key with value to the table at table (the root, a header's table, an entry of
    /// an array of tables or an inline table), in the layout of the keys already there:
    /// their indentation and the column of their =. Like toml::Table::Insert it never
    /// replaces: a key already there is refused (use Assign to replace).
    std::optional<Error> Insert(std::string_view table, std::string_view key, const Literal& value);
    /// Assigns value at path when path names a value; otherwise adds it as a new key of the
    /// table the rest of path names, as Insert does (refused with Insert's reason).
    std::optional<Error> Set(std::string_view path, const Literal& value);
    /// Removes the key/value pair, the array item, or the [table] or array-of-tables entry
    /// with its keys at path (refused while tables under headers of their own lie below it);
    /// a pair or a header goes with the comment lines right above it. A path that names
    /// nothing is an error that says so, where toml::Table::Erase answers false.
    std::optional<Error> Erase(std::string_view path);
    /// Renames the key at path (its last part) to key.
    std::optional<Error> Rename(std::string_view path, std::string_view key);
    /// Adds value as the last item of the array at path, single-line or one item a line as
    /// the array is written, with a trailing comma when the array has one.
    std::optional<Error> Append(std::string_view path, const Literal& value);
    /// Adds an empty [table] header for path, after the tables of its parent.
    std::optional<Error> AddTable(std::string_view path);
    /// Adds an entry to the array of tables at path (or starts one), after its last entry.
    std::optional<Error> AddArrayOfTablesEntry(std::string_view path);
    /// Turns the [table] at path, which holds only keys and no comments, into an inline
    /// table: a key of its parent's section, in the layout of the keys there.
    std::optional<Error> ToInlineTable(std::string_view path);
    /// Turns the inline table at path into a [table] of its own after its section, one pair
    /// a line as written; the comments of its line go with it.
    std::optional<Error> ToTable(std::string_view path);

    /// Rewrites the text in one layout, keeping every comment, the order of everything and
    /// the text of every value: no indentation; one space around = and before a comment behind
    /// a value; key parts bare where they may be, others as written, joined by bare dots; headers
    /// as [a.b] and [[a.b]]; no blanks at the ends of lines; at most one blank line in a row and
    /// none at the start or the end; every line ended by the document's line end (that of its
    /// first line). On the later lines of a multi-line array or inline table, outside its
    /// strings, the same holds for blanks and line ends, and the indentation its key lost is
    /// taken off. The document's value does not change, and a second Format changes nothing.
    void Format();

private:
    std::unique_ptr<detail::Tree> tree_;
    std::optional<read::ParseError> error_;
};

}  // namespace toml::edit
