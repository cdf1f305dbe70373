// Making document trees, for the encoder and the writer's tests: a value of each kind in a
// word, and a new table or array together with the value that holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "toml/ast/ast.hpp"

namespace toml::write::model {

inline ast::Value* newString(ast::Arena& arena, std::string s) {
    return ast::NewValue(arena, ast::types::String, std::move(s));
}
inline ast::Value* newInteger(ast::Arena& arena, int64_t i) {
    return ast::NewValue(arena, ast::types::Integer, i);
}
inline ast::Value* newFloat(ast::Arena& arena, double d) {
    return ast::NewValue(arena, ast::types::Float, d);
}
inline ast::Value* newBool(ast::Arena& arena, bool b) {
    return ast::NewValue(arena, ast::types::Bool, b);
}
/// A new empty table and the "table" value that holds it.
inline std::pair<ast::Value*, ast::Table*> newTable(ast::Arena& arena) {
    ast::Table* t = arena.NewTable();
    return {ast::NewValue(arena, ast::types::Table, t), t};
}
/// A new empty array and the value that holds it: an "array" or an "array-of-tables".
inline std::pair<ast::Value*, ast::Array*> newArray(ast::Arena& arena, bool ofTables) {
    ast::Array* a = arena.NewArray();
    return {
        ast::NewValue(arena, ofTables ? ast::ValueType::ArrayOfTables : ast::ValueType::Array, a),
        a};
}

}  // namespace toml::write::model
