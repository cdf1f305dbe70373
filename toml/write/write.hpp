// The TOML writer: a document tree as TOML text that both this project's decoder and any
// TOML 1.0 reader read back to the same tree. Builds on toml/ast.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "toml/ast/ast.hpp"
#include "toml/ast/value.hpp"
#include "toolkit/base/error.hpp"

namespace toml::write {

/// How a document is laid out. Whatever the layout, the text reads back to the same tree.
struct Options {
    enum class KeyOrder {
        /// Keys by their bytes: the same text for the same tree however it was built.
        Sorted,
        /// Keys in the order the table holds them: document order for a parsed document.
        Document,
    };
    KeyOrder Order = KeyOrder::Document;
    /// Every table that has an inline form goes inline among its parent's pairs
    /// (server = { host = "h", port = 80 }); a table holding an array of tables, and the
    /// tables of an array of tables, stay sections.
    bool InlineTables = false;
    /// With InlineTables off, a table goes inline when its inline form is at most this many
    /// bytes; 0 for never.
    size_t InlineWidth = 0;
    /// Written before the pairs of a section once per key part of its header, and before a
    /// header once less: "  " indents [a.b]'s pairs by four spaces.
    std::string Indent;
    /// The items of an array that is a pair's value go one a line, one Indent deeper than
    /// the pair (or not indented when Indent is empty), with a trailing comma.
    bool ArrayItemsOnLines = false;
};

/// What takes the text of a document in pieces (in order, each up to about ChunkSize bytes);
/// returning false stops the writing with an error.
using Sink = std::function<bool(std::string_view piece)>;
/// The size of the pieces a Sink is handed.
inline constexpr size_t ChunkSize = 65536;

/// Appends the TOML text of the document whose root table is root.
///
/// Keys are sorted by their bytes; a table's plain pairs come before its [table] and
/// [[array of tables]] sections, and inline tables appear only inside arrays. Fails, leaving
/// out as it was, for a tree that no TOML text reads back to: text that is not UTF-8, a date
/// or time out of range, an offset that is not whole minutes or beyond 23:59, an empty array
/// of tables, or an array of tables inside an array. The message names the key path.
std::optional<lexloom::Error> Document(std::string& out, const ast::Table& root);
/// Appends the TOML text of the document in the layout options asks for; fails as above.
std::optional<lexloom::Error> Document(std::string& out, const ast::Table& root,
                                       const Options& options);
/// Hands the text of the document to sink in pieces. A failure found part way leaves the
/// pieces handed before it handed.
std::optional<lexloom::Error> Document(const Sink& sink, const ast::Table& root,
                                       const Options& options = {});

/// The TOML text of an owning document, by default in its order; fails as above, and for an
/// array that mixes item types, which this dialect does not read.
std::optional<lexloom::Error> Document(std::string& out, const toml::Table& root,
                                       const Options& options = {});
std::optional<lexloom::Error> Document(const Sink& sink, const toml::Table& root,
                                       const Options& options = {});
/// Writes the text to os in pieces; a failed stream is an error.
std::optional<lexloom::Error> Document(std::ostream& os, const toml::Table& root,
                                       const Options& options = {});
/// The text of an owning document; throws std::invalid_argument where Document fails.
std::string ToString(const toml::Table& root, const Options& options = {});

/// Appends the text of one value as it stands on the right of a pair: 8080, "text",
/// [1, 2], { a = 1 }; a table and its tables are written inline.
std::optional<lexloom::Error> Value(std::string& out, const ast::Value& value,
                                    const Options& options = {});
std::optional<lexloom::Error> Value(std::string& out, const toml::Value& value,
                                    const Options& options = {});

}  // namespace toml::write

namespace toml {
/// Writes the table as a TOML document in its own order; sets failbit when it has no TOML
/// form (see write::Document).
std::ostream& operator<<(std::ostream& os, const Table& table);
/// Writes the value as it stands on the right of a pair.
std::ostream& operator<<(std::ostream& os, const Value& value);
}  // namespace toml
