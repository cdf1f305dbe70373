// The TOML writer: a document tree as TOML text that both this project's decoder and any
// TOML 1.0 reader read back to the same tree. Builds on toml/ast.
#pragma once

#include <optional>
#include <string>

#include "toml/ast/ast.hpp"
#include "toolkit/base/error.hpp"

namespace toml::write {

/// Appends the TOML text of the document whose root table is root.
///
/// Keys are sorted by their bytes; a table's plain pairs come before its [table] and
/// [[array of tables]] sections, and inline tables appear only inside arrays. Fails, leaving
/// out as it was, for a tree that no TOML text reads back to: text that is not UTF-8, a date
/// or time out of range, an offset that is not whole minutes or beyond 23:59, an empty array
/// of tables, or an array of tables inside an array. The message names the key path.
std::optional<lexloom::Error> Document(std::string& out, const ast::Table& root);

}  // namespace toml::write
