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

}  // namespace toml::ast
