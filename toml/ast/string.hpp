// The compact text form of values and tables, for display. Builds on ast and tessel.
#pragma once

#include <ostream>
#include <string>

#include "toml/ast/ast.hpp"

namespace toml::ast {

/// The text form of a value: strings quoted, arrays in brackets, tables in braces.
std::string String(const Value& value);
/// The text form of a table, as a "table" value that holds it.
std::string String(const Table& table);

std::ostream& operator<<(std::ostream& os, const Value& value);
std::ostream& operator<<(std::ostream& os, const Table& table);

}  // namespace toml::ast
