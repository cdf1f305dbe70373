// The TOML document model: typed values, tables, arrays, keys and the document with its
// placement rules. Builds on toolkit/base (errors).
#pragma once

#include <concepts>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "toolkit/base/error.hpp"

namespace toml::ast {

using lexloom::Error;

/// The type of a value; TypeName gives each its name.
enum class ValueType : uint8_t {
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
    ImplicitTable,
    ArrayOfTables,
};

/// The name of a type as messages show it: "string", "datetime-local", "array-of-tables", ...
std::string_view TypeName(ValueType type);
std::ostream& operator<<(std::ostream& os, ValueType type);

/// A ValueType known at compile time; converts to the ValueType it names.
template <ValueType Type>
struct TypeTag {
    constexpr operator ValueType() const noexcept { return Type; }
};

namespace types {
inline constexpr TypeTag<ValueType::String> String{};
inline constexpr TypeTag<ValueType::Integer> Integer{};
inline constexpr TypeTag<ValueType::Float> Float{};
inline constexpr TypeTag<ValueType::Bool> Bool{};
inline constexpr TypeTag<ValueType::DateTime> DateTime{};
inline constexpr TypeTag<ValueType::DateTimeLocal> DateTimeLocal{};
inline constexpr TypeTag<ValueType::Date> Date{};
inline constexpr TypeTag<ValueType::Time> Time{};
inline constexpr TypeTag<ValueType::Array> Array{};
inline constexpr TypeTag<ValueType::Table> Table{};
inline constexpr TypeTag<ValueType::ImplicitTable> ImplicitTable{};
inline constexpr TypeTag<ValueType::ArrayOfTables> ArrayOfTables{};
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

/// Where a value was defined: line and column counted from one, columns in runes. Both are 0
/// for a value that no parse placed.
struct Position {
    uint32_t Line = 0;
    uint32_t Column = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

class Table;
class Array;
class Value;
class Arena;
class Document;

/// The kind of data each type holds: text, integer, float, bool, date-time, table or array.
template <ValueType Type>
struct DataOf;
template <>
struct DataOf<ValueType::String> {
    using type = std::string;
};
template <>
struct DataOf<ValueType::Integer> {
    using type = int64_t;
};
template <>
struct DataOf<ValueType::Float> {
    using type = double;
};
template <>
struct DataOf<ValueType::Bool> {
    using type = bool;
};
template <>
struct DataOf<ValueType::DateTime> {
    using type = ast::DateTime;
};
template <>
struct DataOf<ValueType::DateTimeLocal> {
    using type = ast::DateTime;
};
template <>
struct DataOf<ValueType::Date> {
    using type = ast::DateTime;
};
template <>
struct DataOf<ValueType::Time> {
    using type = ast::DateTime;
};
template <>
struct DataOf<ValueType::Array> {
    using type = ast::Array*;
};
template <>
struct DataOf<ValueType::ArrayOfTables> {
    using type = ast::Array*;
};
template <>
struct DataOf<ValueType::Table> {
    using type = ast::Table*;
};
template <>
struct DataOf<ValueType::ImplicitTable> {
    using type = ast::Table*;
};

/// True when X is the data kind of a value of type Type.
template <ValueType Type, typename X>
inline constexpr bool HoldsData =
    std::is_same_v<std::remove_cvref_t<X>, typename DataOf<Type>::type>;

/// True when X is the data kind of some type.
template <typename X>
inline constexpr bool IsData =
    std::is_same_v<X, std::string> || std::is_same_v<X, int64_t> || std::is_same_v<X, double> ||
    std::is_same_v<X, bool> || std::is_same_v<X, ast::DateTime> || std::is_same_v<X, Table*> ||
    std::is_same_v<X, Array*>;

/// True when values of type hold data of kind X.
template <typename X>
constexpr bool TypeHolds(ValueType type) {
    if constexpr (std::is_same_v<X, std::string>) {
        return type == ValueType::String;
    } else if constexpr (std::is_same_v<X, int64_t>) {
        return type == ValueType::Integer;
    } else if constexpr (std::is_same_v<X, double>) {
        return type == ValueType::Float;
    } else if constexpr (std::is_same_v<X, bool>) {
        return type == ValueType::Bool;
    } else if constexpr (std::is_same_v<X, ast::DateTime>) {
        return type == ValueType::DateTime || type == ValueType::DateTimeLocal ||
               type == ValueType::Date || type == ValueType::Time;
    } else if constexpr (std::is_same_v<X, Table*>) {
        return type == ValueType::Table || type == ValueType::ImplicitTable;
    } else {
        static_assert(std::is_same_v<X, Array*>);
        return type == ValueType::Array || type == ValueType::ArrayOfTables;
    }
}

/// A typed value, shared by reference. Its type and data always agree: the only ways to make
/// one check that they do.
class Value {
    // Only an Arena makes values: it checks the type against the data first.
    class Made {
        friend class Arena;
        Made() = default;
    };

public:
    template <typename X>
    Value(Made, ValueType type, X&& data)
        : type_(type), data_(std::in_place_type<std::remove_cvref_t<X>>, std::forward<X>(data)) {}

    ValueType Type() const { return type_; }
    /// Where the value was defined; zeros for a value made outside a parse.
    ast::Position Where() const { return where_; }
    /// Records where the value was defined; the parser calls it once the value is read.
    void SetWhere(ast::Position at) { where_ = at; }

    // The data, read as the kind its type holds; any other kind ends the program.
    std::string_view StringData() const { return data<std::string>(); }
    int64_t IntegerData() const { return data<int64_t>(); }
    double FloatData() const { return data<double>(); }
    bool BoolData() const { return data<bool>(); }
    const ast::DateTime& DateTimeData() const { return data<ast::DateTime>(); }
    ast::Table* TableData() const { return data<ast::Table*>(); }
    ast::Array* ArrayData() const { return data<ast::Array*>(); }

    /// True for "table" and "implicit-table".
    bool IsTable() const { return type_ == ValueType::Table || type_ == ValueType::ImplicitTable; }
    /// True for "array" and "array-of-tables".
    bool IsArray() const { return type_ == ValueType::Array || type_ == ValueType::ArrayOfTables; }
    /// True for the four date and time types.
    bool IsDateTime() const {
        return type_ == ValueType::DateTime || type_ == ValueType::DateTimeLocal ||
               type_ == ValueType::Date || type_ == ValueType::Time;
    }

private:
    friend class Arena;
    friend class Document;  // a header turns an implicit table into a defined one in place

    using Data =
        std::variant<std::string, int64_t, double, bool, ast::DateTime, ast::Table*, ast::Array*>;

    template <typename X>
    const X& data() const {
        const X* x = std::get_if<X>(&data_);
        if (x == nullptr) wrongKind();
        return *x;
    }
    [[noreturn]] void wrongKind() const;

    ValueType type_;
    ast::Position where_;
    Data data_;
};

/// One entry of a Table as iteration shows it.
struct TableEntry {
    std::string_view Key;
    ast::Value* Value;
};

/// A map from key text to a shared value that keeps its keys in the order they were added.
class Table {
    struct Slot {
        std::string key;
        ast::Value* value;
    };

public:
    /// The value stored under key, or null.
    Value* Get(std::string_view key) const;
    /// Stores value under key: in place when the key is there, at the end otherwise.
    void Set(std::string key, Value* value);
    size_t Size() const { return entries.size(); }
    /// The entry at i < Size(), counted in the order the keys were added.
    TableEntry EntryAt(size_t i) const { return TableEntry{entries[i].key, entries[i].value}; }

    /// Walks the entries in order; shows each as a TableEntry.
    class Iterator {
    public:
        using value_type = TableEntry;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        TableEntry operator*() const { return TableEntry{at->key, at->value}; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++at;
            return old;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        friend class Table;
        explicit Iterator(const Slot* s) : at(s) {}
        const Slot* at = nullptr;
    };

    /// The entries in the order their keys were first added.
    Iterator begin() const { return Iterator(entries.data()); }
    Iterator end() const { return Iterator(entries.data() + entries.size()); }
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

private:
    // Small tables are searched in order; beyond this many keys a hash index is kept.
    static constexpr size_t linearLimit = 8;

    // One place of the index: the entry number plus one (0 for a free place) and the key's
    // hash, so that a probe compares text only on a likely match and growing hashes nothing.
    struct IndexSlot {
        uint32_t entry = 0;
        uint32_t hash = 0;
    };
    void index(IndexSlot slot);
    void rebuildIndex(size_t slotCount);

    std::vector<Slot> entries;
    // Open addressing over the entries; a power of two in size, at most half full.
    std::vector<IndexSlot> slots;
};

/// An array of values of one type.
class Array {
public:
    /// Adds value at the end; fails, leaving the array as it was, when its type differs.
    std::optional<Error> Append(ast::Value* value);

    /// The type of every item; none while the array is empty.
    std::optional<ValueType> ItemType() const {
        if (items.empty()) return std::nullopt;
        return itemType;
    }
    size_t Size() const { return items.size(); }
    /// The item at index i < Size().
    ast::Value* operator[](size_t i) const { return items[i]; }
    ast::Value* Last() const { return items.back(); }

    using Iterator = std::vector<ast::Value*>::const_iterator;
    Iterator begin() const { return items.begin(); }
    Iterator end() const { return items.end(); }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }

private:
    std::vector<ast::Value*> items;
    ValueType itemType = ValueType::String;
};

/// The parts of a dotted key path, in input order.
using Key = std::vector<std::string>;

/// Owns every value, table and array of a parse; freeing it frees them all at once, without
/// walking the tree.
class Arena {
public:
    /// A new value of type holding data; type must be one that holds data of kind X.
    template <typename X>
    requires IsData<X> Value* NewValue(ValueType type, X data) {
        if (!TypeHolds<X>(type)) mismatch(type);
        return &values.emplace_back(Value::Made(), type, std::move(data));
    }
    Table* NewTable() { return &tables.emplace_back(); }
    Array* NewArray() { return &arrays.emplace_back(); }

private:
    [[noreturn]] static void mismatch(ValueType type);

    std::deque<Value> values;
    std::deque<Table> tables;
    std::deque<Array> arrays;
};

/// A new value in arena whose data is of the kind its type holds, checked when compiled.
template <ValueType Type, typename X>
requires HoldsData<Type, X> Value* NewValue(Arena& arena, TypeTag<Type>, X&& data) {
    return arena.NewValue<typename DataOf<Type>::type>(Type, std::forward<X>(data));
}
/// Data of another kind than the type holds does not compile.
template <ValueType Type, typename X>
Value* NewValue(Arena& arena, TypeTag<Type>, X&& data) = delete;
/// A new value whose type is known only at run time; data of another kind ends the program.
template <typename X>
requires IsData<std::remove_cvref_t<X>> Value* NewValue(Arena& arena, ValueType type, X&& data) {
    return arena.NewValue<std::remove_cvref_t<X>>(type, std::forward<X>(data));
}

/// The tree being built: its root, the table pairs go into and the key that opened it.
class Document {
public:
    explicit Document(std::shared_ptr<Arena> arena);

    Table* Root;
    Table* Current;
    /// The key of the header that opened Current; empty while Current is the Root.
    Key CurrentKey;

    /// Places a key/value pair relative to Current; tables implied on the way are defined at.
    std::optional<Error> SetKeyValuePair(const Key& key, Value* value, Position at = {});
    /// Opens the table of a [table] header, from the root; the header stands at at.
    std::optional<Error> OpenTable(const Key& key, Position at = {});
    /// Adds a table to the array of an [[array of tables]] header, from the root.
    std::optional<Error> OpenArrayOfTables(const Key& key, Position at = {});

    Arena& arena() { return *arena_; }
    const std::shared_ptr<Arena>& sharedArena() const { return arena_; }

    struct TablePath {
        Table* table = nullptr;
        std::string_view part;
        std::optional<Error> err;
    };
    /// Walks key from Current, creating implicit tables; returns the table to hold the last part.
    TablePath makeTablePath(const Key& key, Position at = {});
    /// "[a->b]": CurrentKey's parts, then key's parts up to and including end.
    std::string formatKeyPath(const Key& key, size_t end) const;

private:
    std::shared_ptr<Arena> arena_;
};

/// A key part as shown in messages: unchanged when it is ASCII letters, digits and
/// underscores, quoted otherwise.
std::string formatKeyName(std::string_view part);

/// A new empty array in arena.
Array* NewArray(Arena& arena);
/// A new document with a new arena (or the given one) whose Root and Current are one table.
Document NewDocument(std::shared_ptr<Arena> arena = nullptr);

}  // namespace toml::ast
