// The tagged JSON writer: the decoder's output form of a document tree. Builds on ast.
#pragma once

#include <string>
#include <string_view>

#include "toml/ast/ast.hpp"

namespace toml::ast {

/// The tagged JSON text of a value.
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

/// What differs between the tagged JSON and the text form; the tree walk is shared.
struct TreeStyle {
    Node (*classify)(const Value& value);
    void (*scalar)(std::string& out, const Value& value);
    void (*key)(std::string& out, std::string_view key);
    std::string_view arrayOpen, arrayClose, tablesOpen, tablesClose;
};

/// Appends the text of value; walks nested tables and arrays with a stack of its own, so
/// the depth of the tree does not reach the call stack.
void writeTree(std::string& out, const Value& value, const TreeStyle& style);
/// Same as writeTree of a "table" value that holds table.
void writeTree(std::string& out, const Table& table, const TreeStyle& style);

/// Appends the text of dt as the date/time type names it: "datetime", "datetime-local",
/// "date" or "time".
void appendDateTime(std::string& out, ValueType type, const DateTime& dt);
/// Appends s as a JSON string literal.
void appendJSON(std::string& out, std::string_view s);
/// Appends key as a JSON string literal that keeps printable characters as they are.
void appendJSONKey(std::string& out, std::string_view key);
}  // namespace detail

}  // namespace toml::ast
