// Reading a document: views that chain through tables and arrays without failing, typed
// reads, paths like "servers[1].name" and the exception of the checked reads. Builds on ast.
#pragma once

#include <chrono>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "toml/ast/ast.hpp"

namespace toml {

namespace ast {
class View;
}  // namespace ast

/// The customization point for reading and writing a type of one's own, and the way the
/// library reads and writes containers: a specialization holds
///     static T From(const toml::View& v);   // read, throwing AccessError (through Get)
///     static toml::Value To(const T& x);    // write, for toml::ValueFrom
/// View::Get<T> calls From; View::As<T> and ValueOr call it and take an AccessError as none.
/// toml/ast/convert.hpp has those of std::vector, std::array, std::map,
/// std::unordered_map, std::optional and the owning Table, Array and Value.
template <typename T>
struct Convert;

}  // namespace toml

namespace toml::ast {

/// A "date" value; dates order by their fields, which is the calendar's order.
struct LocalDate {
    int32_t Year = 0, Month = 1, Day = 1;
    friend bool operator==(const LocalDate&, const LocalDate&) = default;
    friend auto operator<=>(const LocalDate&, const LocalDate&) = default;

    /// The date as a std::chrono date.
    std::chrono::year_month_day ToChrono() const {
        return {std::chrono::year(Year), std::chrono::month(static_cast<unsigned>(Month)),
                std::chrono::day(static_cast<unsigned>(Day))};
    }
    /// The date of a std::chrono date.
    static LocalDate FromChrono(std::chrono::year_month_day d) {
        return {static_cast<int32_t>(d.year()), static_cast<int32_t>(unsigned(d.month())),
                static_cast<int32_t>(unsigned(d.day()))};
    }
};
/// A "time" value; times order by their fields.
struct LocalTime {
    int32_t Hour = 0, Minute = 0, Second = 0, Nanosecond = 0;
    friend bool operator==(const LocalTime&, const LocalTime&) = default;
    friend auto operator<=>(const LocalTime&, const LocalTime&) = default;

    /// The time since midnight.
    std::chrono::nanoseconds SinceMidnight() const {
        return std::chrono::hours(Hour) + std::chrono::minutes(Minute) +
               std::chrono::seconds(Second) + std::chrono::nanoseconds(Nanosecond);
    }
    /// The time as a std::chrono time of day.
    std::chrono::hh_mm_ss<std::chrono::nanoseconds> ToChrono() const {
        return std::chrono::hh_mm_ss<std::chrono::nanoseconds>(SinceMidnight());
    }
    /// The time of a std::chrono time of day; its hours are taken modulo a day.
    static LocalTime FromChrono(std::chrono::hh_mm_ss<std::chrono::nanoseconds> t) {
        return {static_cast<int32_t>(t.hours().count() % 24),
                static_cast<int32_t>(t.minutes().count()),
                static_cast<int32_t>(t.seconds().count()),
                static_cast<int32_t>(t.subseconds().count())};
    }
};
/// A "datetime-local" value; these order by their fields.
struct LocalDateTime {
    LocalDate Date;
    LocalTime Time;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
    friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;

    /// The date-time as a std::chrono local time. Its nanoseconds reach from 1677 to 2262;
    /// beyond, use ToChrono<std::chrono::microseconds>() or a coarser duration.
    template <typename Duration = std::chrono::nanoseconds>
    std::chrono::local_time<Duration> ToChrono() const {
        return std::chrono::local_time<Duration>(
            std::chrono::local_days(Date.ToChrono()).time_since_epoch() +
            std::chrono::duration_cast<Duration>(Time.SinceMidnight()));
    }
    /// The date-time of a std::chrono local time.
    template <typename Duration>
    static LocalDateTime FromChrono(std::chrono::local_time<Duration> t) {
        const auto days = std::chrono::floor<std::chrono::days>(t);
        return {LocalDate::FromChrono(std::chrono::year_month_day(days)),
                LocalTime::FromChrono(std::chrono::hh_mm_ss<std::chrono::nanoseconds>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(t - days)))};
    }
};
/// A "datetime" value; Offset is in seconds east of UTC. Two of them are equal and ordered by
/// the instant they name: 07:32:00Z equals 08:32:00+01:00.
struct OffsetDateTime {
    LocalDate Date;
    LocalTime Time;
    int32_t Offset = 0;

    /// The instant as a std::chrono system time. Its nanoseconds reach from 1677 to 2262;
    /// beyond, use ToChrono<std::chrono::microseconds>() or a coarser duration.
    template <typename Duration = std::chrono::nanoseconds>
    std::chrono::sys_time<Duration> ToChrono() const {
        return std::chrono::sys_time<Duration>(
            std::chrono::sys_days(Date.ToChrono()).time_since_epoch() +
            std::chrono::duration_cast<Duration>(Time.SinceMidnight() -
                                                 std::chrono::seconds(Offset)));
    }
    /// The date-time of an instant as seen at offset east of UTC.
    template <typename Duration>
    static OffsetDateTime FromChrono(std::chrono::sys_time<Duration> t,
                                     std::chrono::seconds offset = std::chrono::seconds(0)) {
        const LocalDateTime local = LocalDateTime::FromChrono(
            std::chrono::local_time<Duration>(t.time_since_epoch() + offset));
        return {local.Date, local.Time, static_cast<int32_t>(offset.count())};
    }

    friend bool operator==(const OffsetDateTime& a, const OffsetDateTime& b) {
        return a.instant() == b.instant();
    }
    friend std::strong_ordering operator<=>(const OffsetDateTime& a, const OffsetDateTime& b) {
        return a.instant() <=> b.instant();
    }

private:
    // Seconds since the epoch and nanoseconds, which no TOML date overflows.
    std::pair<int64_t, int32_t> instant() const {
        const int64_t days = std::chrono::sys_days(Date.ToChrono()).time_since_epoch().count();
        return {days * 86400 + int64_t{Time.Hour} * 3600 + int64_t{Time.Minute} * 60 + Time.Second -
                    Offset,
                Time.Nanosecond};
    }
};

/// The TOML text of a date or time: 1979-05-27, 07:32:00.5, 1979-05-27 07:32:00,
/// 1979-05-27T07:32:00-08:00.
std::ostream& operator<<(std::ostream& os, const LocalDate& d);
std::ostream& operator<<(std::ostream& os, const LocalTime& t);
std::ostream& operator<<(std::ostream& os, const LocalDateTime& dt);
std::ostream& operator<<(std::ostream& os, const OffsetDateTime& dt);

/// What a checked read throws: the path read, where its value stands, what was asked for
/// and what was there.
class AccessError : public std::runtime_error {
public:
    AccessError(std::string path, Position where, std::string expected, std::string found);

    /// The path of the value read, such as servers[1].port.
    std::string Path;
    /// Where the value was defined; zeros when there is none or it came from no parse.
    Position Where;
    /// What the read asked for: a type name, or an integer range.
    std::string Expected;
    /// What stood there: a type name, an integer out of range, or "nothing".
    std::string Found;
};

class View;
class ViewIterator;

namespace detail {

std::optional<int64_t> integerOf(const Value* v);
std::optional<double> floatOf(const Value* v);
std::optional<bool> boolOf(const Value* v);
std::optional<std::string_view> stringOf(const Value* v);
std::optional<DateTime> dateTimeOf(const Value* v, ValueType type);
[[noreturn]] void throwMismatch(const View& view, std::string_view expected);
[[noreturn]] void throwOutOfRange(const View& view, int64_t low, uint64_t high);

template <typename X>
inline constexpr bool isIntegral =
    std::is_integral_v<X> && !std::is_same_v<X, bool> && !std::is_same_v<X, char> &&
    !std::is_same_v<X, char8_t> && !std::is_same_v<X, char16_t> && !std::is_same_v<X, char32_t> &&
    !std::is_same_v<X, wchar_t>;

/// True for the types a view reads itself, without a Convert.
template <typename X>
inline constexpr bool isScalar =
    std::is_same_v<X, bool> || isIntegral<X> || std::is_floating_point_v<X> ||
    std::is_same_v<X, std::string> || std::is_same_v<X, std::string_view> ||
    std::is_same_v<X, LocalDate> || std::is_same_v<X, LocalTime> ||
    std::is_same_v<X, LocalDateTime> || std::is_same_v<X, OffsetDateTime>;

/// X when the value of v converts to it exactly: a float within X's range (nan and the
/// infinities included), or an integer that X holds without rounding.
template <typename X>
std::optional<X> floatingOf(const Value* v) {
    if (const std::optional<double> d = floatOf(v)) {
        if constexpr (sizeof(X) < sizeof(double)) {
            if (std::isfinite(*d) &&
                std::fabs(*d) > static_cast<double>(std::numeric_limits<X>::max()))
                return std::nullopt;
        }
        return static_cast<X>(*d);
    }
    const std::optional<int64_t> i = integerOf(v);
    if (!i) return std::nullopt;
    const auto x = static_cast<X>(*i);
    // Exact when it converts back; 2^63 is one beyond int64_t and would not.
    if (x >= static_cast<X>(9223372036854775808.0) || static_cast<int64_t>(x) != *i) {
        return std::nullopt;
    }
    return x;
}
[[noreturn]] void throwFloatRange(const View& view, long double low, long double high);

/// The TOML type a read of X asks for.
template <typename X>
constexpr ValueType typeFor() {
    if constexpr (std::is_same_v<X, bool>) {
        return ValueType::Bool;
    } else if constexpr (isIntegral<X>) {
        return ValueType::Integer;
    } else if constexpr (std::is_floating_point_v<X>) {
        return ValueType::Float;
    } else if constexpr (std::is_same_v<X, std::string> || std::is_same_v<X, std::string_view>) {
        return ValueType::String;
    } else if constexpr (std::is_same_v<X, LocalDate>) {
        return ValueType::Date;
    } else if constexpr (std::is_same_v<X, LocalTime>) {
        return ValueType::Time;
    } else if constexpr (std::is_same_v<X, LocalDateTime>) {
        return ValueType::DateTimeLocal;
    } else {
        static_assert(std::is_same_v<X, OffsetDateTime>,
                      "As<X>: X is bool, an integer or floating type, std::string, "
                      "std::string_view, a date or time type, or a type with a toml::Convert");
        return ValueType::DateTime;
    }
}

}  // namespace detail

/// A look at one value of a document, or at nothing: looking up a key or an index that is
/// not there gives an empty view, never a failure. A view remembers its path for messages.
/// It refers into the document, which must outlive it.
class View {
public:
    /// An empty view.
    View() = default;
    /// A view of value (or of nothing when it is null) reached by path.
    explicit View(const Value* value, std::string path = {})
        : value_(value), path_(std::move(path)) {}

    /// True when the view shows a value.
    explicit operator bool() const { return value_ != nullptr; }
    /// The value shown, or null.
    const Value* Raw() const { return value_; }
    /// The value's type; none for an empty view. A table that was only implied by a longer
    /// key (a in a.b = 1) is a table like any other.
    std::optional<ValueType> Type() const;
    /// Where the value was defined; zeros for an empty view.
    Position Where() const { return value_ != nullptr ? value_->Where() : Position{}; }
    /// The path that led here: keys joined with dots, indexes in brackets, keys that are not
    /// bare in quotes (servers[1].name, site."host name").
    const std::string& Path() const { return path_; }

    /// The value under key when this is a table; an empty view otherwise.
    View operator[](std::string_view key) const;
    /// The item at index when this is an array; an empty view otherwise.
    View operator[](size_t index) const;
    /// The value at a path of keys and indexes from here: "servers[1].name", "a.'b.c'".
    /// Keys follow the rules of TOML keys (bare, basic or literal quoted, blanks around dots);
    /// a path that breaks them gives an empty view.
    View At(std::string_view path) const;

    /// The number of items of an array or entries of a table; 0 for anything else.
    size_t Size() const;

    /// The value as X when it is of the type X stands for, and for integer types when it
    /// fits; none otherwise. X: bool, an integer type, float, double or long double (a float
    /// within range, or an integer the type holds exactly), std::string, std::string_view,
    /// LocalDate, LocalTime, LocalDateTime, OffsetDateTime, or any type with a Convert
    /// (containers, the owning Table, Array and Value, a program's own types).
    template <typename X>
    std::optional<X> As() const {
        using detail::typeFor;
        if constexpr (!detail::isScalar<X>) {
            try {
                return toml::Convert<X>::From(*this);
            } catch (const AccessError&) {
                return std::nullopt;
            }
        } else if constexpr (std::is_same_v<X, bool>) {
            return detail::boolOf(value_);
        } else if constexpr (detail::isIntegral<X>) {
            const std::optional<int64_t> i = detail::integerOf(value_);
            if (!i || !std::in_range<X>(*i)) return std::nullopt;
            return static_cast<X>(*i);
        } else if constexpr (std::is_floating_point_v<X>) {
            return detail::floatingOf<X>(value_);
        } else if constexpr (std::is_same_v<X, std::string_view>) {
            return detail::stringOf(value_);
        } else if constexpr (std::is_same_v<X, std::string>) {
            const auto s = detail::stringOf(value_);
            if (!s) return std::nullopt;
            return std::string(*s);
        } else {
            const std::optional<DateTime> dt = detail::dateTimeOf(value_, typeFor<X>());
            if (!dt) return std::nullopt;
            const LocalDate date{dt->Year, dt->Month, dt->Day};
            const LocalTime time{dt->Hour, dt->Minute, dt->Second, dt->Nanosecond};
            if constexpr (std::is_same_v<X, LocalDate>) {
                return date;
            } else if constexpr (std::is_same_v<X, LocalTime>) {
                return time;
            } else if constexpr (std::is_same_v<X, LocalDateTime>) {
                return LocalDateTime{date, time};
            } else {
                return OffsetDateTime{date, time, dt->Offset};
            }
        }
    }

    /// As<X>(), or fallback when that is none.
    template <typename X>
    X ValueOr(X fallback) const {
        std::optional<X> x = As<X>();
        return x ? std::move(*x) : std::move(fallback);
    }
    /// Same as ValueOr(std::string(fallback)), so that a text literal serves as fallback.
    std::string ValueOr(const char* fallback) const { return ValueOr(std::string(fallback)); }

    /// As<X>(), or an AccessError naming the path, where the value stands, what was expected
    /// and what was found: "server.port (line 4, column 8): expected integer, found string".
    template <typename X>
    X Get() const {
        if constexpr (!detail::isScalar<X>) {
            return toml::Convert<X>::From(*this);
        } else {
            return getScalar<X>();
        }
    }

    /// This view when it shows a table (or an array), else an AccessError: a checked step
    /// for code that walks a document's structure.
    const View& GetTable() const;
    const View& GetArray() const;

    /// The items of an array or the entries of a table in document order; nothing for any
    /// other view. The view must outlive the loop.
    ViewIterator begin() const;
    ViewIterator end() const;

    /// For an empty view reached through a value that holds no keys or items (a string
    /// looked into by key, say): that value, and the view of it; an empty view otherwise.
    View Blocker() const;

private:
    template <typename X>
    X getScalar() const {
        if (std::optional<X> x = As<X>()) return std::move(*x);
        if constexpr (std::is_floating_point_v<X>) {
            if (detail::floatOf(value_)) {
                detail::throwFloatRange(*this,
                                        -static_cast<long double>(std::numeric_limits<X>::max()),
                                        static_cast<long double>(std::numeric_limits<X>::max()));
            }
        }
        if constexpr (detail::isIntegral<X>) {
            if (detail::integerOf(value_)) {
                detail::throwOutOfRange(*this, static_cast<int64_t>(std::numeric_limits<X>::min()),
                                        static_cast<uint64_t>(std::numeric_limits<X>::max()));
            }
        }
        detail::throwMismatch(*this, TypeName(detail::typeFor<X>()));
    }

    friend class ViewIterator;
    // The steps of a lookup, appending to path_ in place so that a long path costs its length.
    void stepKey(std::string_view key);
    void stepIndex(size_t index);

    const Value* value_ = nullptr;
    std::string path_;
    // What stood in the way of an empty view's lookup, and the length of its path in path_.
    const Value* blocker_ = nullptr;
    size_t blockerPath_ = 0;
};

/// One item of an array, or one entry of a table, as a view.
struct ViewEntry {
    std::string_view Key;  // empty for array items
    View Value;
};

/// Walks the items or entries of a view by index: a forward iterator whose items are made
/// as they are read (so its legacy category is input).
class ViewIterator {
public:
    using value_type = ViewEntry;
    using reference = ViewEntry;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::input_iterator_tag;
    ViewIterator() = default;
    ViewEntry operator*() const;
    ViewIterator& operator++() {
        ++index;
        return *this;
    }
    ViewIterator operator++(int) {
        ViewIterator old = *this;
        ++index;
        return old;
    }
    friend bool operator==(const ViewIterator& a, const ViewIterator& b) {
        return a.index == b.index;
    }

private:
    friend class View;
    ViewIterator(const View* v, size_t i) : of(v), index(i) {}
    const View* of = nullptr;
    size_t index = 0;
};

inline ViewIterator View::begin() const { return ViewIterator(this, 0); }
inline ViewIterator View::end() const { return ViewIterator(this, Size()); }

/// How a key part is written in a path: bare when it is letters, digits, - and _, else as a
/// TOML basic string, so that At reads the path back.
std::string FormatPathKey(std::string_view key);

}  // namespace toml::ast
