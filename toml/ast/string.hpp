// The compact text form of values and tables, for display. Builds on ast and tessel.
#pragma once

#include <ostream>
#include <string>

#include "toml/ast/ast.hpp"
#include "toml/ast/tessel.hpp"

namespace toml::ast {

/// Writes the text form of a value to write in pieces of at most ChunkSize bytes, with the
/// outcomes of WriteTessel: true when every piece was taken, false once one was refused.
/// A quoted string or key is formed whole before it is handed on.
bool WriteString(const Value& value, const Write& write);
/// The same for a table, as a "table" value that holds it.
bool WriteString(const Table& table, const Write& write);

/// The text form of a value: strings quoted, arrays in brackets, tables in braces; the pieces
/// of WriteString joined.
std::string String(const Value& value);
/// The text form of a table, as a "table" value that holds it.
std::string String(const Table& table);

std::ostream& operator<<(std::ostream& os, const Value& value);
std::ostream& operator<<(std::ostream& os, const Table& table);

}  // namespace toml::ast
