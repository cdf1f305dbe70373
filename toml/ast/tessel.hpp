// The tagged JSON writer: the decoder's output form of a document tree. Builds on ast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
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

/// A writer's text on its way to a Write: made in a buffer of ChunkSize bytes and a little
/// more, and handed on in pieces of ChunkSize bytes as the buffer fills. Once a piece is
/// refused, the text after it is dropped.
class Output {
public:
    /// The most bytes that one Room may ask for.
    static constexpr size_t Slack = 512;

    explicit Output(const Write& w);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    /// Room for n <= Slack bytes at the end of the text; Commit says how many were written.
    char* Room(size_t n) {
        if (static_cast<size_t>(limit - at) < n) makeRoom();
        return at;
    }
    /// Ends the text at end, a place within the last Room.
    void Commit(char* end) { at = end; }
    void Put(char c) {
        *Room(1) = c;
        ++at;
    }
    /// Appends text of any length.
    void Append(std::string_view s) {
        if (s.size() <= static_cast<size_t>(limit - at)) {
            std::memcpy(at, s.data(), s.size());
            at += s.size();
            return;
        }
        appendLong(s);
    }
    /// False once a piece was refused.
    bool Ok() const { return ok; }
    /// Hands on the rest of the text; false when any piece was refused.
    bool Finish();

private:
    void makeRoom();
    void appendLong(std::string_view s);

    const Write& write;
    std::unique_ptr<char[]> buf;
    char* at;
    char* limit;
    bool ok = true;
};

/// What differs between the tagged JSON and the text form; the tree walk is shared.
struct TreeStyle {
    void (*scalar)(Output& out, const Value& value);
    /// Writes the key of a table's member and the colon and space after it.
    void (*member)(Output& out, std::string_view key);
    std::string_view arrayOpen, arrayClose, tablesOpen, tablesClose;
};

/// Writes the text of value through out; walks nested tables and arrays with a stack of its
/// own, so the depth of the tree does not reach the call stack. False as soon as out refused
/// a piece.
bool writeTree(Output& out, const Value& value, const TreeStyle& style);
/// Same as writeTree of a "table" value that holds table.
bool writeTree(Output& out, const Table& table, const TreeStyle& style);
/// Collects the pieces of write into one text.
std::string collect(const std::function<bool(const Write&)>& write);

/// The most bytes writeDateTime writes.
inline constexpr size_t DateTimeMax = 128;
/// Writes the text of dt as the date/time type names it ("datetime", "datetime-local",
/// "date" or "time") at out, which has room for DateTimeMax bytes; returns its end.
char* writeDateTime(char* out, ValueType type, const DateTime& dt);
/// Appends the text of dt as writeDateTime makes it.
void appendDateTime(std::string& out, ValueType type, const DateTime& dt);
/// The most bytes writeInteger writes.
inline constexpr size_t IntegerMax = 20;
/// Writes the decimal digits of i, with a "-" when negative; returns their end.
char* writeInteger(char* out, int64_t i);
/// Writes s as a JSON string literal through out.
void writeJSON(Output& out, std::string_view s);
/// Writes key as a JSON string literal that keeps printable characters as they are, then a
/// colon and a space.
void writeJSONMember(Output& out, std::string_view key);
}  // namespace detail

}  // namespace toml::ast
