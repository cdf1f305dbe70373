// The TOML document model: typed values, tables, arrays, keys and the document with its
// placement rules. Builds on toolkit/base (errors).
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

/// The parts of a dotted key path, in input order.
using Key = std::vector<std::string>;

/// A placement the model refused: its message, the key path it concerns and, for a key,
/// table or value that conflicts with one already there, where that one was defined.
class PlacementError : public Error {
public:
    explicit PlacementError(std::string message, Key keyPath = {},
                            std::optional<ast::Position> firstDefined = std::nullopt)
        : Error(std::move(message)), keyPath_(std::move(keyPath)), firstDefined_(firstDefined) {}

    /// The key path, part by part, as the message names it: from the root, or inside an
    /// inline table from that table; empty for an array's item, which knows no key.
    const Key& KeyPath() const { return keyPath_; }
    /// Where the existing key, table or value was defined (for an array's item of another
    /// type, the first item); none when no parse placed it.
    std::optional<ast::Position> FirstDefined() const { return firstDefined_; }

private:
    Key keyPath_;
    std::optional<ast::Position> firstDefined_;
};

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
/// one check that they do. A value is a few machine words: text, date-times, tables and arrays
/// live in the arena that made it, and the value points at them.
class Value {
public:
    ValueType Type() const { return type_; }
    /// Where the value was defined; zeros for a value made outside a parse.
    ast::Position Where() const { return where_; }
    /// Records where the value was defined; the parser calls it once the value is read.
    void SetWhere(ast::Position at) { where_ = at; }

    // The data, read as the kind its type holds; any other kind ends the program.
    std::string_view StringData() const {
        check<std::string>();
        return {data_.text + sizeof(size_t), *reinterpret_cast<const size_t*>(data_.text)};
    }
    int64_t IntegerData() const {
        check<int64_t>();
        return data_.integer;
    }
    double FloatData() const {
        check<double>();
        return data_.real;
    }
    bool BoolData() const {
        check<bool>();
        return data_.boolean;
    }
    const ast::DateTime& DateTimeData() const {
        check<ast::DateTime>();
        return *data_.dateTime;
    }
    ast::Table* TableData() const {
        check<ast::Table*>();
        return data_.table;
    }
    ast::Array* ArrayData() const {
        check<ast::Array*>();
        return data_.array;
    }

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

    explicit Value(ValueType type) : type_(type) {}

    template <typename X>
    void check() const {
        if (!TypeHolds<X>(type_)) wrongKind();
    }
    [[noreturn]] void wrongKind() const;

    // Text is held in the arena as its length (a size_t) followed by its bytes.
    union Data {
        int64_t integer;
        double real;
        bool boolean;
        const char* text;
        const ast::DateTime* dateTime;
        ast::Table* table;
        ast::Array* array;
    };

    ast::Position where_;
    Data data_{};
    ValueType type_;
};

// A value is its data in one word, its position and its type.
static_assert(sizeof(Value) <= 24 + sizeof(Position));
static_assert(std::is_trivially_destructible_v<Value>);

namespace detail {
// The arena a table or array grows in: the one that made it or, for one made on its own, an
// arena of its own made on first need (marked by the low bit, which an arena's address never
// has).
class ArenaRef {
public:
    ArenaRef() = default;
    explicit ArenaRef(Arena* arena) : bits(reinterpret_cast<uintptr_t>(arena)) {}
    ArenaRef(const ArenaRef&) = delete;
    ArenaRef& operator=(const ArenaRef&) = delete;
    ~ArenaRef() {
        if ((bits & 1) != 0) release(bits);
    }
    Arena& get() {
        if (bits == 0) makeOwn();
        return *reinterpret_cast<Arena*>(bits & ~uintptr_t{1});
    }

private:
    void makeOwn();
    static void release(uintptr_t tagged);
    uintptr_t bits = 0;
};
}  // namespace detail

/// One entry of a Table as iteration shows it.
struct TableEntry {
    std::string_view Key;
    ast::Value* Value;
};

/// A map from key text to a shared value that keeps its keys in the order they were added.
/// Its entries and their key text live in the arena that made it (a table made on its own
/// keeps an arena of its own).
class Table {
    struct Slot {
        std::string_view key;
        ast::Value* value;
    };

public:
    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    /// The value stored under key, or null.
    Value* Get(std::string_view key) const;
    /// Stores value under key: in place when the key is there, at the end otherwise, with a
    /// copy of the key's text.
    void Set(std::string_view key, Value* value);
    size_t Size() const { return count; }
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
    Iterator begin() const { return Iterator(entries); }
    Iterator end() const { return Iterator(entries + count); }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }

private:
    friend class Arena;
    friend class Document;
    explicit Table(Arena* a) : arena(a) {}

    // Small tables are searched in order; beyond this many keys a hash index is kept.
    static constexpr uint32_t linearLimit = 8;

    // One place of the index, in 32 bits: the entry number plus one in the bits that number
    // places in the index (0 for a free place), and the key hash's bits above those in the
    // rest, so that a probe compares text only on a likely match. The index has room for
    // twice the entries, so the entry number always fits.
    using IndexSlot = uint32_t;
    // The entry under key, or null; hash is set when the table keeps an index.
    Slot* find(std::string_view key, uint32_t& hash) const;
    // Adds an entry whose key text already lives in the arena; key is not in the table.
    void add(std::string_view key, Value* value, uint32_t hash);
    void index(uint32_t entry, uint32_t hash);
    void rebuildIndex(uint32_t newCount);

    detail::ArenaRef arena;
    // Room for the entries doubles from one, so it is count rounded up to a power of two.
    Slot* entries = nullptr;
    // Open addressing over the entries; a power of two in size, at most half full.
    IndexSlot* slots = nullptr;
    uint32_t count = 0;
    uint32_t slotCount = 0;
};

/// An array of values of one type.
class Array {
public:
    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    /// Adds value at the end; fails, leaving the array as it was, when its type differs.
    std::optional<PlacementError> Append(ast::Value* value);

    /// The type of every item; none while the array is empty.
    std::optional<ValueType> ItemType() const {
        if (count == 0) return std::nullopt;
        return itemType;
    }
    size_t Size() const { return count; }
    /// The item at index i < Size().
    ast::Value* operator[](size_t i) const { return items[i]; }
    ast::Value* Last() const { return items[count - 1]; }

    using Iterator = ast::Value* const*;
    Iterator begin() const { return items; }
    Iterator end() const { return items + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }

private:
    friend class Arena;
    explicit Array(Arena* a) : arena(a) {}

    detail::ArenaRef arena;
    // Room for the items doubles from one, so it is count rounded up to a power of two.
    ast::Value** items = nullptr;
    uint32_t count = 0;
    ValueType itemType = ValueType::String;
};

static_assert(sizeof(Table) <= 32 && sizeof(Array) <= 24);

/// A key path as views of its parts; the document copies what it keeps.
using KeyView = std::span<const std::string_view>;

/// Owns every value, table, array and text of a parse in a few large blocks; freeing it
/// frees them all at once, without walking the tree.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    /// A new value of type holding data; type must be one that holds data of kind X.
    template <typename X>
    requires IsData<X> Value* NewValue(ValueType type, X data) {
        if (!TypeHolds<X>(type)) mismatch(type);
        Value* v = new (Allocate(sizeof(Value), alignof(Value))) Value(type);
        if constexpr (std::is_same_v<X, std::string>) {
            v->data_.text = storeText(data);
        } else if constexpr (std::is_same_v<X, int64_t>) {
            v->data_.integer = data;
        } else if constexpr (std::is_same_v<X, double>) {
            v->data_.real = data;
        } else if constexpr (std::is_same_v<X, bool>) {
            v->data_.boolean = data;
        } else if constexpr (std::is_same_v<X, ast::DateTime>) {
            v->data_.dateTime =
                new (Allocate(sizeof data, alignof(ast::DateTime))) ast::DateTime(data);
        } else if constexpr (std::is_same_v<X, Table*>) {
            v->data_.table = data;
        } else {
            v->data_.array = data;
        }
        return v;
    }
    Table* NewTable() { return new (Allocate(sizeof(Table), alignof(Table))) Table(this); }
    Array* NewArray() { return new (Allocate(sizeof(Array), alignof(Array))) Array(this); }
    /// A copy of text that lives as long as the arena; text that a TextBuilder of this arena
    /// made last in a block of its own is kept as it stands.
    std::string_view Text(std::string_view text);

    /// Room for bytes at the given alignment, alive as long as the arena.
    void* Allocate(size_t bytes, size_t align) {
        auto at = reinterpret_cast<uintptr_t>(next);
        at = (at + align - 1) & ~(uintptr_t{align} - 1);
        if (next == nullptr || bytes > static_cast<size_t>(end - reinterpret_cast<char*>(at))) {
            return allocateSlow(bytes, align);
        }
        next = reinterpret_cast<char*>(at) + bytes;
        return reinterpret_cast<char*>(at);
    }

    /// Room for bytes that the arena may hand out again after GiveBack: the storage of tables
    /// and arrays, which moves as they grow.
    void* Take(size_t bytes, size_t align);
    /// Returns room of bytes from Take, to serve a later Take of the same size.
    void GiveBack(void* room, size_t bytes);
    /// Room for the storage of a table or array that grows from room of oldBytes (from Take
    /// or Regrow, or null) to bytes, holding the first kept bytes of the old room. Large
    /// storage lives in blocks of its own that grow in place and are freed when left, so a
    /// large container never leaves the rooms of its smaller sizes behind.
    void* Regrow(void* room, size_t oldBytes, size_t bytes, size_t kept, size_t align) {
        if (bytes >= largeRoom) return regrowLarge(room, oldBytes, bytes, kept);
        void* to = Take(bytes, align);
        if (kept != 0) std::memcpy(to, room, kept);
        GiveBack(room, oldBytes);
        return to;
    }

private:
    friend class TextBuilder;

    [[noreturn]] static void mismatch(ValueType type);
    void* regrowLarge(void* room, size_t oldBytes, size_t bytes, size_t kept);
    void* allocateSlow(size_t bytes, size_t align);
    // Makes a new block of blockSize the one to fill, and lets the next one be larger.
    void newBlock();
    const char* storeText(std::string_view text);
    // A string value whose text is stored (its length, then its bytes) at stored.
    Value* newTextValue(const char* stored);
    // Reallocates text block index to bytes, keeping what it holds up to that size.
    void resizeTextBlock(size_t index, size_t bytes);

    // Room given back, one list per size: sizes that are powers of two, and those that are
    // not (three times a power of two for table entries), by bit width. A list holds one size
    // as long as every size of a kind has its own width, which those two kinds do.
    struct FreeRoom {
        FreeRoom* next;
        size_t bytes;
    };
    FreeRoom*& freeList(size_t bytes) {
        return freeRooms[(bytes & (bytes - 1)) == 0 ? 0 : 1][std::bit_width(bytes) - 1];
    }
    FreeRoom* freeRooms[2][64] = {};

    // Only trivially destructible objects are placed here (tables and arrays of the arena
    // own nothing outside it), so freeing the blocks is all the clean-up there is.
    std::vector<std::unique_ptr<char[]>> blocks;
    char* next = nullptr;
    char* end = nullptr;
    size_t blockSize = 1024;
    static constexpr size_t largestBlock = size_t{1} << 20;
    // Blocks of one large text each, which grow by reallocation while the text is built.
    struct FreeBlock {
        void operator()(char* block) const { std::free(block); }
    };
    std::vector<std::unique_ptr<char, FreeBlock>> textBlocks;
    // Blocks of one large container's storage each, their number kept in front of the room.
    static constexpr size_t largeRoom = size_t{1} << 16;
    static constexpr size_t largeHeader = 16;
    std::vector<std::unique_ptr<char, FreeBlock>> roomBlocks;
};

/// Builds the text of one string value in place in an arena, piece by piece: the bytes are
/// written where the value keeps them, so the text is never held twice. A text grows at the
/// end of the arena's current block; one that outgrows the room left moves to a new block, and
/// one larger than a quarter of a block to a block of its own, which grows by reallocation (for
/// large blocks the system remaps pages instead of copying them). Other allocations from the
/// arena may come between the calls; the text then moves on its next growth.
class TextBuilder {
public:
    explicit TextBuilder(Arena& arena) : arena_(&arena) {}
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    /// Room for at least n more bytes after those written, valid until Wrote or the next use
    /// of the arena.
    char* Room(size_t n) {
        if (n <= static_cast<size_t>(limit_ - end_) && (own_ != 0 || arena_->next == end_)) {
            return end_;
        }
        return grow(n);
    }
    /// Marks the bytes from the last Room up to end as written.
    void Wrote(char* end) {
        end_ = end;
        if (own_ == 0) arena_->next = end;
    }
    /// A new string value holding the text; the builder starts a new, empty text.
    Value* Finish();

private:
    char* grow(size_t n);

    Arena* arena_;
    char* head_ = nullptr;  // where the length goes, followed by the bytes
    char* end_ = nullptr;
    char* limit_ = nullptr;  // the end of the room the text may fill in place
    size_t own_ = 0;         // one more than the index of its block of its own, or none: 0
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

namespace detail {
struct DocumentAccess;
}  // namespace detail

/// The tree being built: its root, the table pairs go into and the key that opened it.
class Document {
public:
    explicit Document(std::shared_ptr<Arena> arena);

    Table* Root;
    Table* Current;
    /// The key of the header that opened Current; empty while Current is the Root.
    Key CurrentKey;

    /// Places a key/value pair relative to Current; tables implied on the way are defined at.
    std::optional<PlacementError> SetKeyValuePair(KeyView key, Value* value, Position at = {});
    std::optional<PlacementError> SetKeyValuePair(const Key& key, Value* value, Position at = {});
    /// Opens the table of a [table] header, from the root; the header stands at at.
    std::optional<PlacementError> OpenTable(KeyView key, Position at = {});
    std::optional<PlacementError> OpenTable(const Key& key, Position at = {});
    /// Adds a table to the array of an [[array of tables]] header, from the root.
    std::optional<PlacementError> OpenArrayOfTables(KeyView key, Position at = {});
    std::optional<PlacementError> OpenArrayOfTables(const Key& key, Position at = {});

    Arena& arena() { return *arena_; }
    const std::shared_ptr<Arena>& sharedArena() const { return arena_; }

private:
    friend struct detail::DocumentAccess;

    struct TablePath {
        Table* table = nullptr;
        std::string_view part;
        std::optional<PlacementError> err;
    };
    /// Walks key from Current, creating implicit tables; returns the table to hold the last part.
    TablePath makeTablePath(KeyView key, Position at = {});
    TablePath makeTablePath(const Key& key, Position at = {});
    /// CurrentKey's parts, then key's parts up to and including end.
    Key keyPath(KeyView key, size_t end) const;
    /// "[a->b]": the parts of keyPath(key, end).
    std::string formatKeyPath(KeyView key, size_t end) const;
    std::string formatKeyPath(const Key& key, size_t end) const;

    std::shared_ptr<Arena> arena_;
};

namespace detail {
/// The document's inner steps, for this library's own code and tests; not for users.
struct DocumentAccess {
    static auto makeTablePath(Document& doc, const Key& key, Position at = {}) {
        return doc.makeTablePath(key, at);
    }
    static std::string formatKeyPath(const Document& doc, const Key& key, size_t end) {
        return doc.formatKeyPath(key, end);
    }
};

/// Whether key is written bare in TOML: not empty, and only ASCII letters, digits, _ and -.
bool isBareKey(std::string_view key);
/// The days of month (1 to 12) in year, with February's 29th in the Gregorian leap years.
int32_t daysInMonth(int32_t year, int32_t month);
}  // namespace detail

/// A key part as shown in messages: unchanged when it is ASCII letters, digits and
/// underscores, quoted otherwise.
std::string formatKeyName(std::string_view part);

/// A new empty array in arena.
Array* NewArray(Arena& arena);
/// A new document with a new arena (or the given one) whose Root and Current are one table.
Document NewDocument(std::shared_ptr<Arena> arena = nullptr);

}  // namespace toml::ast
