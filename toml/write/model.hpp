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
    using T = ast::ValueType;
    switch (v.Type()) {
        case T::String:
            return Kind::String;
        case T::Integer:
            return Kind::Integer;
        case T::Float:
            return Kind::Float;
        case T::Bool:
            return Kind::Bool;
        case T::DateTime:
            return Kind::DateTime;
        case T::DateTimeLocal:
            return Kind::DateTimeLocal;
        case T::Date:
            return Kind::Date;
        case T::Time:
            return Kind::Time;
        case T::Array:
            return Kind::Array;
        case T::Table:
        case T::ImplicitTable:
            return Kind::Table;
        case T::ArrayOfTables:
            return Kind::ArrayOfTables;
    }
    lexloom::Fatal(lexloom::Sprintf("Unhandled data type: %d", static_cast<int>(v.Type())));
}

// The data of a value, read as the kind its type holds; another kind ends the program.
inline std::string_view stringOf(const ast::Value& v) { return v.StringData(); }
inline int64_t integerOf(const ast::Value& v) { return v.IntegerData(); }
inline double floatOf(const ast::Value& v) { return v.FloatData(); }
inline bool boolOf(const ast::Value& v) { return v.BoolData(); }
inline const ast::DateTime& dateTimeOf(const ast::Value& v) { return v.DateTimeData(); }
inline const ast::Table& tableOf(const ast::Value& v) { return *v.TableData(); }
inline const ast::Array& arrayOf(const ast::Value& v) { return *v.ArrayData(); }

/// Calls f(key, value) for every entry of t, in no particular order.
template <typename F>
void forEachEntry(const ast::Table& t, F&& f) {
    for (const ast::TableEntry e : t) f(e.Key, *e.Value);
}

/// Calls f(value) for every item of a, in order.
template <typename F>
void forEachItem(const ast::Array& a, F&& f) {
    for (const ast::Value* v : a) f(*v);
}

inline bool isEmpty(const ast::Array& a) { return a.empty(); }

// --- Making trees ---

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
/// kind is one of the four date and time kinds.
inline ast::Value* newDateTime(ast::Arena& arena, Kind kind, const ast::DateTime& dt) {
    using T = ast::ValueType;
    const T type = kind == Kind::DateTime        ? T::DateTime
                   : kind == Kind::DateTimeLocal ? T::DateTimeLocal
                   : kind == Kind::Date          ? T::Date
                                                 : T::Time;
    return ast::NewValue(arena, type, dt);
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

inline void setEntry(ast::Table& t, std::string_view key, ast::Value* v) { t.Set(key, v); }
inline bool hasEntry(const ast::Table& t, std::string_view key) { return t.Get(key) != nullptr; }

/// Adds v at the end of a; fails, leaving a as it was, when v's type differs from the items'.
inline std::optional<lexloom::Error> appendItem(ast::Array& a, ast::Value* v) {
    return a.Append(v);
}

}  // namespace toml::write::model
