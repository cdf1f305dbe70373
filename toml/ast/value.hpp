// Documents as values: tables, arrays and values that own what they hold, that a program
// builds, changes, copies and compares. The parser's arena model stays the fast path for
// reading; these are made from it on request and turned back into it for writing. Builds on
// ast and access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "toml/ast/access.hpp"
#include "toml/ast/ast.hpp"

namespace toml {

using ast::LocalDate;
using ast::LocalDateTime;
using ast::LocalTime;
using ast::OffsetDateTime;
using ast::ValueType;

class Value;
class Table;

/// A list of values that the array owns; items may be of any type while it is built (a
/// writer refuses an array that mixes item types, which this dialect does not read).
class Array {
public:
    using iterator = std::vector<Value>::iterator;
    using const_iterator = std::vector<Value>::const_iterator;

    Array();
    /// An array of the given items: toml::Array{1, 2, 3}, toml::Array{"x", "y"}.
    Array(std::initializer_list<Value> items);
    Array(const Array& other);
    Array(Array&& other) noexcept;
    Array& operator=(const Array& other);
    Array& operator=(Array&& other) noexcept;
    ~Array();

    size_t size() const;
    bool empty() const;
    /// The item at i < size().
    Value& operator[](size_t i);
    const Value& operator[](size_t i) const;
    /// The item at i, or null beyond the end.
    Value* Find(size_t i);
    const Value* Find(size_t i) const;

    /// Adds an item at the end and returns it.
    Value& push_back(Value v);
    /// Makes an item at the end from args and returns it.
    template <typename... Args>
    Value& emplace_back(Args&&... args);
    /// Adds an item before index at <= size() and returns it.
    Value& Insert(size_t at, Value v);
    /// Removes the item at index at < size().
    void Erase(size_t at);
    void clear();

    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    /// Deep equality: the same items in the same order.
    friend bool operator==(const Array& a, const Array& b);

private:
    friend class Value;
    friend class Table;
    friend struct ValueAccess;
    std::vector<Value> items_;
};

/// A map from keys to values that keeps its keys in the order they were added, and owns its
/// values. Insert and Emplace never replace what a key holds (as TOML never lets a key be
/// defined twice); Assign replaces on purpose.
class Table {
public:
    /// One entry: its key and its value.
    using Entry = std::pair<std::string, Value>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    Table();
    /// A table of the given entries in their order: toml::Table{{"name", "a"}, {"port", 80}}.
    /// A key given twice throws std::invalid_argument.
    Table(std::initializer_list<Entry> entries);
    Table(const Table& other);
    Table(Table&& other) noexcept;
    Table& operator=(const Table& other);
    Table& operator=(Table&& other) noexcept;
    ~Table();

    size_t size() const;
    bool empty() const;
    /// True when key holds a value.
    bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    /// The value under key, or null.
    Value* Find(std::string_view key);
    const Value* Find(std::string_view key) const;
    /// The value under key; when there is none, a new empty table there (the way a dotted
    /// key implies the tables on its way).
    Value& operator[](std::string_view key);

    /// Adds v under key at the end when key holds nothing. Returns the value under key and
    /// whether it is v: an existing value, a table included, is never replaced.
    std::pair<Value&, bool> Insert(std::string key, Value v);
    /// Insert of a value made from args.
    template <typename... Args>
    std::pair<Value&, bool> Emplace(std::string key, Args&&... args);
    /// Puts v under key, replacing what was there in its place, or at the end.
    Value& Assign(std::string key, Value v);
    /// Removes key and its value; false when there was none. Later entries keep their order.
    bool Erase(std::string_view key);
    void clear();

    /// The entries in the order their keys were added. Change values through them, not keys.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    /// Deep equality: the same keys holding equal values, in any order.
    friend bool operator==(const Table& a, const Table& b);

private:
    friend class Value;
    friend struct ValueAccess;
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void reindexFrom(size_t first);

    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;
};

namespace detail {
template <typename X>
inline constexpr bool isIntegral = ast::detail::isIntegral<X>;
}  // namespace detail

/// One TOML value of any type, owning what it holds: a string, an integer, a float, a bool, a
/// date or time, an array or a table. Copies are deep; copying, comparing and destroying walk
/// nested values with a stack of their own, so no depth reaches the call stack.
class Value {
public:
    using Data = std::variant<std::string, int64_t, double, bool, OffsetDateTime, LocalDateTime,
                              LocalDate, LocalTime, Array, Table>;

    /// An empty table.
    Value();
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    /// An integer; one beyond int64_t throws std::out_of_range.
    template <typename I>
    requires detail::isIntegral<I> Value(I i) : data_(checkedInteger(i)) {}
    Value(double d) : data_(d) {}
    Value(float f) : data_(static_cast<double>(f)) {}
    Value(bool b) : data_(b) {}
    Value(OffsetDateTime dt) : data_(dt) {}
    Value(LocalDateTime dt) : data_(dt) {}
    Value(LocalDate d) : data_(d) {}
    Value(LocalTime t) : data_(t) {}
    Value(Array a);
    Value(Table t);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    /// The value's type: one of string, integer, float, bool, datetime, datetime-local, date,
    /// time, array and table.
    ValueType Type() const;
    bool IsTable() const { return std::holds_alternative<Table>(data_); }
    bool IsArray() const { return std::holds_alternative<Array>(data_); }
    /// The table or array held, or null.
    Table* AsTable() { return std::get_if<Table>(&data_); }
    const Table* AsTable() const { return std::get_if<Table>(&data_); }
    Array* AsArray() { return std::get_if<Array>(&data_); }
    const Array* AsArray() const { return std::get_if<Array>(&data_); }
    /// The data held as X when it is that alternative, or null.
    template <typename X>
    X* GetIf() {
        return std::get_if<X>(&data_);
    }
    template <typename X>
    const X* GetIf() const {
        return std::get_if<X>(&data_);
    }
    const Data& data() const { return data_; }
    Data& data() { return data_; }

    /// The value under key of this table, a new empty table when there is none; throws
    /// std::invalid_argument when this is not a table (no key goes under a string or an
    /// array), so that t["server"]["port"] = 8080 builds what it says or fails.
    Value& operator[](std::string_view key);
    /// The item at index of this array; throws std::out_of_range when this is no array or
    /// the index is beyond its end.
    Value& operator[](size_t index);
    /// The value under key when this is a table holding it, or null.
    const Value* Find(std::string_view key) const;

    /// Deep equality: the same type and equal data. Floats compare as numbers, except that nan
    /// equals nan, so that a value equals its copy; date-times with an offset compare by the
    /// instant they name.
    friend bool operator==(const Value& a, const Value& b);

private:
    template <typename I>
    static int64_t checkedInteger(I i) {
        if (!std::in_range<int64_t>(i)) {
            throw std::out_of_range("toml::Value: integer beyond the range of int64_t");
        }
        return static_cast<int64_t>(i);
    }

    Data data_;
};

/// Calls visitor with the data of v as its own type: std::string, int64_t, double, bool, one of
/// the four date and time types, Array or Table.
template <typename Visitor>
decltype(auto) Visit(Visitor&& visitor, const Value& v) {
    return std::visit(std::forward<Visitor>(visitor), v.data());
}
template <typename Visitor>
decltype(auto) Visit(Visitor&& visitor, Value& v) {
    return std::visit(std::forward<Visitor>(visitor), v.data());
}

// The containers' small members, defined once Value is complete.
inline size_t Array::size() const { return items_.size(); }
inline bool Array::empty() const { return items_.empty(); }
inline Value& Array::operator[](size_t i) { return items_[i]; }
inline const Value& Array::operator[](size_t i) const { return items_[i]; }
inline Value* Array::Find(size_t i) { return i < items_.size() ? &items_[i] : nullptr; }
inline const Value* Array::Find(size_t i) const { return i < items_.size() ? &items_[i] : nullptr; }
inline Array::iterator Array::begin() { return items_.begin(); }
inline Array::iterator Array::end() { return items_.end(); }
inline Array::const_iterator Array::begin() const { return items_.begin(); }
inline Array::const_iterator Array::end() const { return items_.end(); }
inline size_t Table::size() const { return entries_.size(); }
inline bool Table::empty() const { return entries_.empty(); }
inline Table::iterator Table::begin() { return entries_.begin(); }
inline Table::iterator Table::end() { return entries_.end(); }
inline Table::const_iterator Table::begin() const { return entries_.begin(); }
inline Table::const_iterator Table::end() const { return entries_.end(); }

template <typename... Args>
Value& Array::emplace_back(Args&&... args) {
    return push_back(Value(std::forward<Args>(args)...));
}

template <typename... Args>
std::pair<Value&, bool> Table::Emplace(std::string key, Args&&... args) {
    if (Value* there = Find(key)) return {*there, false};
    return Insert(std::move(key), Value(std::forward<Args>(args)...));
}

/// An owning copy of a parsed table and all it holds, in document order; a table implied by
/// a dotted key and an array of tables become a plain table and a plain array.
Table ToTable(const ast::Table& table);
/// An owning copy of a parsed value.
Value ToValue(const ast::Value& value);

/// The arena tree of table in arena, for the writers: arrays of tables where an array's
/// items are all tables, keys in the table's order. Fails, naming the key, for an array that
/// mixes item types.
std::optional<lexloom::Error> ToArena(const Table& table, ast::Arena& arena, ast::Table*& out);

}  // namespace toml
