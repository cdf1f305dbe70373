// The tagged JSON writer: the decoder's output form of a document tree. Builds on ast.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "toml/ast/ast.hpp"

namespace toml::ast {

/// Takes the next piece of a writer's text; false when it could not, which stops the writer.
using Write = std::function<bool(std::string_view piece)>;
/// The largest piece that the streaming writers hand to a Write.
inline constexpr size_t ChunkSize = size_t{64} * 1024;

/// Writes the tagged JSON text of a value to write, in order, in pieces of at most ChunkSize
/// bytes; the writer holds about one piece at a time, however long the text. True when every
/// piece was taken. Once write returns false nothing more is handed to it and the result is
/// false: the receiver then holds a prefix of the text, cut anywhere, which it must not take
/// for the whole.
bool WriteTessel(const Value& value, const Write& write);
/// The same for a table, wrapped in a "table" value.
bool WriteTessel(const Table& table, const Write& write);

/// The tagged JSON text of a value: the pieces of WriteTessel joined.
std::string MakeTessel(const Value& value);
/// The tagged JSON text of a table, wrapped in a "table" value.
std::string MakeTessel(const Table& table);
/// The scalar object {"type": t, "value": JSON(v)}.
std::string renderValue(std::string_view t, std::string_view v);
/// s as a JSON string literal, quotation marks included.
std::string toJSON(std::string_view s);

namespace detail {

/// How the writers see a value: a leaf, or a container whose parts they visit.
enum class Node { Scalar, Table, Array, ArrayOfTables };

/// A writer's text on its way to a Write: appended to buf and handed on in pieces of
/// ChunkSize bytes whenever buf holds that much.
class Output {
public:
    explicit Output(const Write& w) : write(w) {}

    std::string buf;

    /// Hands on the whole pieces in buf; false once a piece was refused.
    bool Spill() { return ok && (buf.size() < ChunkSize || spill(false)); }
    /// Hands on everything in buf; false when any piece was refused.
    bool Finish() { return ok && (buf.empty() || spill(true)); }

private:
    bool spill(bool all);

    const Write& write;
    bool ok = true;
};

/// What differs between the tagged JSON and the text form; the tree walk is shared.
struct TreeStyle {
    Node (*classify)(const Value& value);
    void (*scalar)(Output& out, const Value& value);
    void (*key)(std::string& out, std::string_view key);
    std::string_view arrayOpen, arrayClose, tablesOpen, tablesClose;
};

/// Writes the text of value through out, spilling after every part; walks nested tables and
/// arrays with a stack of its own, so the depth of the tree does not reach the call stack.
/// False as soon as out refused a piece.
bool writeTree(Output& out, const Value& value, const TreeStyle& style);
/// Same as writeTree of a "table" value that holds table.
bool writeTree(Output& out, const Table& table, const TreeStyle& style);
/// Collects the pieces of write into one text.
std::string collect(const std::function<bool(const Write&)>& write);

/// Appends the text of dt as the date/time type names it: "datetime", "datetime-local",
/// "date" or "time".
void appendDateTime(std::string& out, ValueType type, const DateTime& dt);
/// Appends s as a JSON string literal.
void appendJSON(std::string& out, std::string_view s);
/// Writes s as a JSON string literal through out in pieces, spilling between them.
void writeJSON(Output& out, std::string_view s);
/// Appends key as a JSON string literal that keeps printable characters as they are.
void appendJSONKey(std::string& out, std::string_view key);
}  // namespace detail

}  // namespace toml::ast
