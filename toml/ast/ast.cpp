#include "toml/ast/ast.hpp"

#include <utility>

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

// --- Values and arrays ---

std::optional<Error> Array::Append(ast::Value* value) {
    if (Length > 0 && value->Type != Type) {
        return Error(lexloom::Sprintf("type mismatch in array of %ss: found an item of type %s",
                                      Type, value->Type));
    }
    if (arena == nullptr) lexloom::Fatal("Array.Append(): the array was not made by an Arena");
    ArrayItem* item = arena->NewItem(value);
    if (Length == 0) {
        Type = value->Type;
        First = item;
    } else {
        Last->Next = item;
    }
    Last = item;
    ++Length;
    return std::nullopt;
}

Value* NewValue(Arena& arena, ValueType type, Item data) {
    return arena.NewValue(type, std::move(data));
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

namespace {
bool isTable(const Value& v) { return v.Type == types::Table || v.Type == types::ImplicitTable; }
}  // namespace

Document::TablePath Document::makeTablePath(const Key& key) {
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
            table->Set(key[i], arena_->NewValue(types::ImplicitTable, inner));
            table = inner;
        } else if (isTable(*v)) {
            table = std::get<Table*>(v->Data);
        } else if (v->Type == types::ArrayOfTables) {
            // A path through an array of tables goes on in the table added last.
            table = std::get<Table*>(std::get<Array*>(v->Data)->Last->Value->Data);
        } else {
            return {nullptr,
                    {},
                    Error(lexloom::Sprintf("%s value already exists at key %s", v->Type,
                                           formatKeyPath(key, i)))};
        }
    }
    return {table, key[last], std::nullopt};
}

std::optional<Error> Document::SetKeyValuePair(const Key& key, Value* value) {
    TablePath path = makeTablePath(key);
    if (path.err) return Error("invalid key/value pair: " + path.err->Message());
    if (const Value* existing = path.table->Get(path.part)) {
        return Error(lexloom::Sprintf("invalid key/value pair: %s value already exists at key %s",
                                      existing->Type, formatKeyPath(key, key.size() - 1)));
    }
    path.table->Set(std::string(path.part), value);
    return std::nullopt;
}

std::optional<Error> Document::OpenTable(const Key& key) {
    CurrentKey.clear();
    Current = Root;
    TablePath path = makeTablePath(key);
    if (path.err) return Error("invalid table: " + path.err->Message());
    Table* open = nullptr;
    if (Value* existing = path.table->Get(path.part)) {
        if (existing->Type != types::ImplicitTable) {
            return Error(lexloom::Sprintf("invalid table: %s value already exists at key %s",
                                          existing->Type, formatKeyPath(key, key.size() - 1)));
        }
        // Defining a table that was only implied keeps what it already holds.
        existing->Type = types::Table;
        open = std::get<Table*>(existing->Data);
    } else {
        open = arena_->NewTable();
        path.table->Set(std::string(path.part), arena_->NewValue(types::Table, open));
    }
    Current = open;
    CurrentKey = key;
    return std::nullopt;
}

std::optional<Error> Document::OpenArrayOfTables(const Key& key) {
    CurrentKey.clear();
    Current = Root;
    TablePath path = makeTablePath(key);
    if (path.err) return Error("invalid table array: " + path.err->Message());
    Value* existing = path.table->Get(path.part);
    if (existing != nullptr && existing->Type != types::ArrayOfTables) {
        return Error(lexloom::Sprintf("invalid table array: %s value already exists at key %s",
                                      existing->Type, formatKeyPath(key, key.size() - 1)));
    }
    Table* open = arena_->NewTable();
    Value* table = arena_->NewValue(types::Table, open);
    if (existing != nullptr) {
        std::get<Array*>(existing->Data)->Append(table);
    } else {
        Array* tables = arena_->NewArray();
        tables->Append(table);
        path.table->Set(std::string(path.part), arena_->NewValue(types::ArrayOfTables, tables));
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
