// Reading and writing whole structures: the Convert specializations for standard containers
// and the owning model, and ValueFrom, which makes an owning value of anything that has one.
// A program's own type joins in with a Convert of its own (see access.hpp). Builds on access
// and value.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toml/ast/access.hpp"
#include "toml/ast/value.hpp"

namespace toml {

using ast::AccessError;
using ast::View;

namespace detail {
[[noreturn]] void throwWrongSize(const View& view, size_t want);
}  // namespace detail

/// An owning value of x: scalars as they are, sequences as arrays, maps with string keys as
/// tables, an empty optional as an empty table's absence (see Table::Insert), any other type
/// through its Convert<T>::To.
template <typename T>
Value ValueFrom(const T& x) {
    if constexpr (std::is_constructible_v<Value, const T&> && !std::is_class_v<T>) {
        return Value(x);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                         std::is_same_v<T, Value> || std::is_same_v<T, Table> ||
                         std::is_same_v<T, Array> || std::is_same_v<T, LocalDate> ||
                         std::is_same_v<T, LocalTime> || std::is_same_v<T, LocalDateTime> ||
                         std::is_same_v<T, OffsetDateTime>) {
        return Value(x);
    } else {
        return Convert<T>::To(x);
    }
}

/// Puts x under key in table unless x is an empty optional: the way a struct's optional
/// member is written.
template <typename T>
void InsertIfPresent(Table& table, std::string_view key, const std::optional<T>& x) {
    if (x) table.Insert(std::string(key), ValueFrom(*x));
}

template <typename T, typename A>
struct Convert<std::vector<T, A>> {
    static std::vector<T, A> From(const View& v) {
        v.GetArray();
        std::vector<T, A> out;
        out.reserve(v.Size());
        for (size_t i = 0; i < v.Size(); ++i) out.push_back(v[i].template Get<T>());
        return out;
    }
    static Value To(const std::vector<T, A>& xs) {
        Array out;
        for (const T& x : xs) out.push_back(ValueFrom(x));
        return out;
    }
};

/// A std::array reads from an array of exactly N items.
template <typename T, size_t N>
struct Convert<std::array<T, N>> {
    static std::array<T, N> From(const View& v) {
        v.GetArray();
        if (v.Size() != N) detail::throwWrongSize(v, N);
        return fill(v, std::make_index_sequence<N>());
    }
    static Value To(const std::array<T, N>& xs) {
        Array out;
        for (const T& x : xs) out.push_back(ValueFrom(x));
        return out;
    }

private:
    template <size_t... I>
    static std::array<T, N> fill(const View& v, std::index_sequence<I...>) {
        return {v[I].template Get<T>()...};
    }
};

namespace detail {
template <typename Map>
Map mapFrom(const View& v) {
    v.GetTable();
    Map out;
    for (const auto& [key, value] : v) {
        out.emplace(std::string(key), value.template Get<typename Map::mapped_type>());
    }
    return out;
}
template <typename Map>
Value mapTo(const Map& m) {
    Table out;
    for (const auto& [key, value] : m) out.Insert(key, ValueFrom(value));
    return out;
}
}  // namespace detail

/// A map reads from a table; it writes in the map's order.
template <typename T, typename C, typename A>
struct Convert<std::map<std::string, T, C, A>> {
    static std::map<std::string, T, C, A> From(const View& v) {
        return detail::mapFrom<std::map<std::string, T, C, A>>(v);
    }
    static Value To(const std::map<std::string, T, C, A>& m) { return detail::mapTo(m); }
};

template <typename T, typename H, typename E, typename A>
struct Convert<std::unordered_map<std::string, T, H, E, A>> {
    static std::unordered_map<std::string, T, H, E, A> From(const View& v) {
        return detail::mapFrom<std::unordered_map<std::string, T, H, E, A>>(v);
    }
    static Value To(const std::unordered_map<std::string, T, H, E, A>& m) {
        return detail::mapTo(m);
    }
};

/// An optional reads as empty where nothing is; a value of another type is still an error.
template <typename T>
struct Convert<std::optional<T>> {
    static std::optional<T> From(const View& v) {
        if (!v) return std::nullopt;
        return v.template Get<T>();
    }
};

/// The owning model reads a copy of what the view shows.
template <>
struct Convert<Table> {
    static Table From(const View& v) { return ToTable(*v.GetTable().Raw()->TableData()); }
};
template <>
struct Convert<Array> {
    static Array From(const View& v) { return std::move(*ToValue(*v.GetArray().Raw()).AsArray()); }
};
template <>
struct Convert<Value> {
    static Value From(const View& v) {
        if (!v) v.GetTable();  // names the path and says nothing is there
        return ToValue(*v.Raw());
    }
};

}  // namespace toml
