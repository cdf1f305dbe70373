// The writer's and the encoder's one view of the document model: the kind of a value, its
// payload, the entries of a table, the items of an array, and making new values. Everything
// else in toml/write and cmd/tessel-encoder goes through these helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "toml/ast/ast.hpp"
#include "toml/ast/tessel.hpp"
#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"

namespace toml::write::model {

/// What a value is, as far as writing it goes; a table and an implicit table are alike.
enum class Kind {
    String,
    Integer,
    Float,
    Bool,
    DateTime,
    DateTimeLocal,
    Date,
    Time,
    Array,
    Table,
    ArrayOfTables
};

inline Kind kindOf(const ast::Value& v) {
    namespace t = ast::types;
    const ast::ValueType type = v.Type;
    if (type == t::String) return Kind::String;
    if (type == t::Integer) return Kind::Integer;
    if (type == t::Float) return Kind::Float;
    if (type == t::Bool) return Kind::Bool;
    if (type == t::DateTime) return Kind::DateTime;
    if (type == t::DateTimeLocal) return Kind::DateTimeLocal;
    if (type == t::Date) return Kind::Date;
    if (type == t::Time) return Kind::Time;
    if (type == t::Array) return Kind::Array;
    if (type == t::Table || type == t::ImplicitTable) return Kind::Table;
    if (type == t::ArrayOfTables) return Kind::ArrayOfTables;
    lexloom::Fatal(lexloom::Sprintf("Unhandled data type: %s", type));
}

/// The payload of v as X; a value holding another kind is a programming fault.
template <typename X>
const X& payload(const ast::Value& v) {
    return ast::detail::payload<X>(v, "toml::write");
}

inline const ast::Table& tableOf(const ast::Value& v) { return *payload<ast::Table*>(v); }
inline const ast::Array& arrayOf(const ast::Value& v) { return *payload<ast::Array*>(v); }

/// Calls f(key, value) for every entry of t, in no particular order.
template <typename F>
void forEachEntry(const ast::Table& t, F&& f) {
    for (const auto& [key, value] : t.Entries()) f(std::string_view(key), *value);
}

/// Calls f(value) for every item of a, in order.
template <typename F>
void forEachItem(const ast::Array& a, F&& f) {
    for (const ast::ArrayItem* i = a.First; i != nullptr; i = i->Next) f(*i->Value);
}

inline bool isEmpty(const ast::Array& a) { return a.First == nullptr; }

// --- Making trees ---

inline ast::Value* newString(ast::Arena& arena, std::string s) {
    return arena.NewValue(ast::types::String, std::move(s));
}
inline ast::Value* newInteger(ast::Arena& arena, int64_t i) {
    return arena.NewValue(ast::types::Integer, i);
}
inline ast::Value* newFloat(ast::Arena& arena, double d) {
    return arena.NewValue(ast::types::Float, d);
}
inline ast::Value* newBool(ast::Arena& arena, bool b) {
    return arena.NewValue(ast::types::Bool, b);
}
/// kind is one of the four date and time kinds.
inline ast::Value* newDateTime(ast::Arena& arena, Kind kind, const ast::DateTime& dt) {
    namespace t = ast::types;
    const ast::ValueType type = kind == Kind::DateTime        ? t::DateTime
                                : kind == Kind::DateTimeLocal ? t::DateTimeLocal
                                : kind == Kind::Date          ? t::Date
                                                              : t::Time;
    return arena.NewValue(type, dt);
}

/// A new empty table and the "table" value that holds it.
inline std::pair<ast::Value*, ast::Table*> newTable(ast::Arena& arena) {
    ast::Table* t = arena.NewTable();
    return {arena.NewValue(ast::types::Table, t), t};
}
/// A new empty array and the value that holds it: an "array" or an "array-of-tables".
inline std::pair<ast::Value*, ast::Array*> newArray(ast::Arena& arena, bool ofTables) {
    ast::Array* a = arena.NewArray();
    return {arena.NewValue(ofTables ? ast::types::ArrayOfTables : ast::types::Array, a), a};
}

inline void setEntry(ast::Table& t, std::string key, ast::Value* v) { t.Set(std::move(key), v); }
inline bool hasEntry(const ast::Table& t, std::string_view key) { return t.Get(key) != nullptr; }

/// Adds v at the end of a; fails, leaving a as it was, when v's type differs from the items'.
inline std::optional<lexloom::Error> appendItem(ast::Array& a, ast::Value* v) {
    return a.Append(v);
}

}  // namespace toml::write::model
