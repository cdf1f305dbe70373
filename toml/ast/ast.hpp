// The TOML document model: typed values, tables, arrays, keys and the document with its
// placement rules. Builds on toolkit/base (errors).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "toolkit/base/error.hpp"

namespace toml::ast {

using lexloom::Error;

/// The name of a value's type, compared as exact text. Refers to static text.
using ValueType = std::string_view;

namespace types {
inline constexpr ValueType String = "string";
inline constexpr ValueType Integer = "integer";
inline constexpr ValueType Float = "float";
inline constexpr ValueType Bool = "bool";
inline constexpr ValueType DateTime = "datetime";
inline constexpr ValueType DateTimeLocal = "datetime-local";
inline constexpr ValueType Date = "date";
inline constexpr ValueType Time = "time";
inline constexpr ValueType Array = "array";
inline constexpr ValueType Table = "table";
inline constexpr ValueType ImplicitTable = "implicit-table";
inline constexpr ValueType ArrayOfTables = "array-of-tables";
}  // namespace types

/// A calendar date, a clock time with nanoseconds and an offset from UTC in seconds.
struct DateTime {
    int32_t Year = 0;
    int32_t Month = 1;
    int32_t Day = 1;
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
    int32_t Nanosecond = 0;
    int32_t Offset = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Table;
struct Array;
struct Value;
class Arena;

/// The one data item of a value, of the kind its type name fixes.
using Item =
    std::variant<std::monostate, std::string, int64_t, double, bool, DateTime, Table*, Array*>;

/// A typed value, shared by reference.
struct Value {
    ValueType Type;
    Item Data;
};

/// A map from key text to a shared value; iteration order is not defined.
class Table {
public:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, Value*, Hash, std::equal_to<>>;

    /// The value stored under key, or null.
    Value* Get(std::string_view key) const {
        auto it = entries.find(key);
        return it == entries.end() ? nullptr : it->second;
    }
    void Set(std::string key, Value* value) { entries[std::move(key)] = value; }
    size_t Size() const { return entries.size(); }
    const Map& Entries() const { return entries; }

private:
    Map entries;
};

/// One item of an Array.
struct ArrayItem {
    ast::Value* Value = nullptr;
    ArrayItem* Next = nullptr;
};

/// An array of values of one type, held as a singly linked list.
struct Array {
    ArrayItem* First = nullptr;
    ArrayItem* Last = nullptr;
    ValueType Type;
    int64_t Length = 0;

    /// Adds value at the end; fails, leaving the array as it was, when its type differs.
    std::optional<Error> Append(ast::Value* value);

    Arena* arena = nullptr;  // where the items are made
};

/// The parts of a dotted key path, in input order.
using Key = std::vector<std::string>;

/// Owns every value, table, array and item of a parse; freeing it frees them all at once,
/// without walking the tree.
class Arena {
public:
    Value* NewValue(ValueType type, Item data) {
        values.push_back(Value{type, std::move(data)});
        return &values.back();
    }
    Table* NewTable() { return &tables.emplace_back(); }
    Array* NewArray() {
        Array& a = arrays.emplace_back();
        a.arena = this;
        return &a;
    }
    ArrayItem* NewItem(Value* value) { return &items.emplace_back(ArrayItem{value, nullptr}); }

private:
    std::deque<Value> values;
    std::deque<Table> tables;
    std::deque<Array> arrays;
    std::deque<ArrayItem> items;
};

/// The tree being built: its root, the table pairs go into and the key that opened it.
class Document {
public:
    explicit Document(std::shared_ptr<Arena> arena);

    Table* Root;
    Table* Current;
    /// The key of the header that opened Current; empty while Current is the Root.
    Key CurrentKey;

    /// Places a key/value pair relative to Current.
    std::optional<Error> SetKeyValuePair(const Key& key, Value* value);
    /// Opens the table of a [table] header, from the root.
    std::optional<Error> OpenTable(const Key& key);
    /// Adds a table to the array of an [[array of tables]] header, from the root.
    std::optional<Error> OpenArrayOfTables(const Key& key);

    Arena& arena() { return *arena_; }
    const std::shared_ptr<Arena>& sharedArena() const { return arena_; }

    struct TablePath {
        Table* table = nullptr;
        std::string_view part;
        std::optional<Error> err;
    };
    /// Walks key from Current, creating implicit tables; returns the table to hold the last part.
    TablePath makeTablePath(const Key& key);
    /// "[a->b]": CurrentKey's parts, then key's parts up to and including end.
    std::string formatKeyPath(const Key& key, size_t end) const;

private:
    std::shared_ptr<Arena> arena_;
};

/// A key part as shown in messages: unchanged when it is ASCII letters, digits and
/// underscores, quoted otherwise.
std::string formatKeyName(std::string_view part);

/// A new value in arena.
Value* NewValue(Arena& arena, ValueType type, Item data);
/// A new empty array in arena.
Array* NewArray(Arena& arena);
/// A new document with a new arena (or the given one) whose Root and Current are one table.
Document NewDocument(std::shared_ptr<Arena> arena = nullptr);

}  // namespace toml::ast
