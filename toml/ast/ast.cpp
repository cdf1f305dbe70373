#include "toml/ast/ast.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

// --- Types and values ---

namespace {
constexpr std::string_view typeNames[] = {
    "string", "integer", "float", "bool",  "datetime",       "datetime-local",
    "date",   "time",    "array", "table", "implicit-table", "array-of-tables",
};
}  // namespace

std::string_view TypeName(ValueType type) { return typeNames[static_cast<size_t>(type)]; }

std::ostream& operator<<(std::ostream& os, ValueType type) { return os << TypeName(type); }

void Value::wrongKind() const {
    lexloom::Fatal(
        lexloom::Sprintf("Value: value of type %s read as data of another kind", TypeName(type_)));
}

void Arena::mismatch(ValueType type) {
    lexloom::Fatal(
        lexloom::Sprintf("NewValue(): a value of type %s cannot hold this data", TypeName(type)));
}

// --- Tables ---

namespace {
uint32_t hashKey(std::string_view key) {
    const size_t h = std::hash<std::string_view>{}(key);
    return static_cast<uint32_t>(h ^ (h >> 32));
}
}  // namespace

Value* Table::Get(std::string_view key) const {
    if (slots.empty()) {
        for (const Slot& e : entries) {
            if (e.key == key) return e.value;
        }
        return nullptr;
    }
    const uint32_t hash = hashKey(key);
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot s = slots[i];
        if (s.entry == 0) return nullptr;
        if (s.hash == hash && entries[s.entry - 1].key == key) return entries[s.entry - 1].value;
    }
}

void Table::Set(std::string key, Value* value) {
    uint32_t hash = 0;
    if (slots.empty()) {
        for (Slot& e : entries) {
            if (e.key == key) {
                e.value = value;
                return;
            }
        }
    } else {
        hash = hashKey(key);
        const size_t mask = slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const IndexSlot s = slots[i];
            if (s.entry == 0) break;
            if (s.hash == hash && entries[s.entry - 1].key == key) {
                entries[s.entry - 1].value = value;
                return;
            }
        }
    }
    entries.push_back(Slot{std::move(key), value});
    if (entries.size() <= linearLimit) return;
    if (slots.empty()) {
        rebuildIndex(64);
    } else {
        if (entries.size() * 2 > slots.size()) rebuildIndex(slots.size() * 2);
        index(IndexSlot{static_cast<uint32_t>(entries.size()), hash});
    }
}

void Table::index(IndexSlot slot) {
    const size_t mask = slots.size() - 1;
    size_t i = slot.hash & mask;
    while (slots[i].entry != 0) i = (i + 1) & mask;
    slots[i] = slot;
}

void Table::rebuildIndex(size_t slotCount) {
    std::vector<IndexSlot> old(slotCount);
    old.swap(slots);
    if (old.empty()) {
        // The first index: the entries so far were searched in order and have no hash yet.
        for (size_t e = 0; e < entries.size(); ++e) {
            index(IndexSlot{static_cast<uint32_t>(e + 1), hashKey(entries[e].key)});
        }
        return;
    }
    for (const IndexSlot s : old) {
        if (s.entry != 0) index(s);
    }
}

// --- Arrays ---

std::optional<Error> Array::Append(ast::Value* value) {
    if (!items.empty() && value->Type() != itemType) {
        return Error(lexloom::Sprintf("type mismatch in array of %ss: found an item of type %s",
                                      TypeName(itemType), TypeName(value->Type())));
    }
    if (items.empty()) itemType = value->Type();
    items.push_back(value);
    return std::nullopt;
}

Array* NewArray(Arena& arena) { return arena.NewArray(); }

Document NewDocument(std::shared_ptr<Arena> arena) {
    if (!arena) arena = std::make_shared<Arena>();
    return Document(std::move(arena));
}

// --- Document ---

Document::Document(std::shared_ptr<Arena> arena)
    : Root(nullptr),
      Current(nullptr),
      arena_(arena ? std::move(arena) : std::make_shared<Arena>()) {
    Root = arena_->NewTable();
    Current = Root;
}

Document::TablePath Document::makeTablePath(const Key& key, Position at) {
    if (key.empty()) {
        lexloom::Fatal(
            "makeTablePath(): empty key provided; a key must have at least one key part");
    }
    Table* table = Current;
    const size_t last = key.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        Value* v = table->Get(key[i]);
        if (v == nullptr) {
            Table* inner = arena_->NewTable();
            Value* implied = arena_->NewValue(ValueType::ImplicitTable, inner);
            implied->SetWhere(at);
            table->Set(key[i], implied);
            table = inner;
        } else if (v->IsTable()) {
            table = v->TableData();
        } else if (v->Type() == ValueType::ArrayOfTables) {
            // A path through an array of tables goes on in the table added last.
            table = v->ArrayData()->Last()->TableData();
        } else {
            return {nullptr,
                    {},
                    Error(lexloom::Sprintf("%s value already exists at key %s", TypeName(v->Type()),
                                           formatKeyPath(key, i)))};
        }
    }
    return {table, key[last], std::nullopt};
}

std::optional<Error> Document::SetKeyValuePair(const Key& key, Value* value, Position at) {
    TablePath path = makeTablePath(key, at);
    if (path.err) return Error("invalid key/value pair: " + path.err->Message());
    if (const Value* existing = path.table->Get(path.part)) {
        return Error(lexloom::Sprintf("invalid key/value pair: %s value already exists at key %s",
                                      TypeName(existing->Type()),
                                      formatKeyPath(key, key.size() - 1)));
    }
    path.table->Set(std::string(path.part), value);
    return std::nullopt;
}

std::optional<Error> Document::OpenTable(const Key& key, Position at) {
    CurrentKey.clear();
    Current = Root;
    TablePath path = makeTablePath(key, at);
    if (path.err) return Error("invalid table: " + path.err->Message());
    Table* open = nullptr;
    if (Value* existing = path.table->Get(path.part)) {
        if (existing->Type() != ValueType::ImplicitTable) {
            return Error(lexloom::Sprintf("invalid table: %s value already exists at key %s",
                                          TypeName(existing->Type()),
                                          formatKeyPath(key, key.size() - 1)));
        }
        // Defining a table that was only implied keeps what it already holds; it is defined
        // where its header stands.
        existing->type_ = ValueType::Table;
        existing->SetWhere(at);
        open = existing->TableData();
    } else {
        open = arena_->NewTable();
        Value* defined = arena_->NewValue(ValueType::Table, open);
        defined->SetWhere(at);
        path.table->Set(std::string(path.part), defined);
    }
    Current = open;
    CurrentKey = key;
    return std::nullopt;
}

std::optional<Error> Document::OpenArrayOfTables(const Key& key, Position at) {
    CurrentKey.clear();
    Current = Root;
    TablePath path = makeTablePath(key, at);
    if (path.err) return Error("invalid table array: " + path.err->Message());
    Value* existing = path.table->Get(path.part);
    if (existing != nullptr && existing->Type() != ValueType::ArrayOfTables) {
        return Error(lexloom::Sprintf("invalid table array: %s value already exists at key %s",
                                      TypeName(existing->Type()),
                                      formatKeyPath(key, key.size() - 1)));
    }
    Table* open = arena_->NewTable();
    Value* table = arena_->NewValue(ValueType::Table, open);
    table->SetWhere(at);
    if (existing != nullptr) {
        (void)existing->ArrayData()->Append(table);
    } else {
        Array* tables = arena_->NewArray();
        (void)tables->Append(table);
        Value* array = arena_->NewValue(ValueType::ArrayOfTables, tables);
        array->SetWhere(at);
        path.table->Set(std::string(path.part), array);
    }
    Current = open;
    CurrentKey = key;
    return std::nullopt;
}

// --- Key paths in messages ---

std::string Document::formatKeyPath(const Key& key, size_t end) const {
    std::string out = "[";
    bool first = true;
    auto add = [&](std::string_view part) {
        if (!first) out += "->";
        first = false;
        out += formatKeyName(part);
    };
    for (const std::string& part : CurrentKey) add(part);
    for (size_t i = 0; i <= end && i < key.size(); ++i) add(key[i]);
    out += ']';
    return out;
}

std::string formatKeyName(std::string_view part) {
    auto isWord = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_';
    };
    bool bare = !part.empty();
    for (char ch : part) bare = bare && isWord(ch);
    return bare ? std::string(part) : lexloom::Quote(part);
}

}  // namespace toml::ast
