// Plain JSON for the tessel command: a document tree as the JSON that people and tools such
// as jq read, and such JSON read back into a tree for the TOML writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toml/ast/ast.hpp"
#include "toml/ast/tessel.hpp"

namespace tessel::cmd {

/// Integers up to this size in magnitude are JSON numbers; larger ones are strings, since
/// most JSON readers hold numbers as doubles, which are exact only up to 2^53.
inline constexpr int64_t ExactJSONInteger = int64_t{1} << 53;

/// Writes value as plain JSON to write: tables as objects with their keys in byte order,
/// arrays as arrays, strings and booleans as themselves, integers as numbers (strings beyond
/// ExactJSONInteger), floats as numbers with a fraction or an exponent ("inf", "-inf" and
/// "nan" as strings), dates and times as strings in RFC 3339 form. True when every piece was
/// taken.
bool WritePlainJSON(const toml::ast::Value& value, const toml::ast::Write& write);
/// The same for a table.
bool WritePlainJSON(const toml::ast::Table& table, const toml::ast::Write& write);

/// A problem with JSON input: the message and, for text that is not JSON, the line and
/// column (from one) where it was found, or for JSON that has no TOML form the JSON pointer
/// of the value.
struct JSONProblem {
    std::string Message;
    uint32_t Line = 0;
    uint32_t Column = 0;
    std::string Pointer;
};

/// Reads plain JSON text into root, a table of arena: objects become tables, arrays of
/// objects arrays of tables (inline tables inside other arrays), other arrays arrays (numbers
/// all floats when any is one), numbers with a fraction or an exponent floats and other
/// numbers integers, strings strings. The top level must be an object; null, an integer
/// beyond 64 bits and an array that mixes other kinds of values are refused.
std::optional<JSONProblem> ReadPlainJSON(std::string_view text, toml::ast::Arena& arena,
                                         toml::ast::Table& root);

}  // namespace tessel::cmd
