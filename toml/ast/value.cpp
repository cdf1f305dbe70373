/*
 * Implements owning TOML arrays, tables and values, and converts them to and from the arena tree.
 * Copying, comparing, destroying and converting share one pattern: a loop takes a job off a
 * vector, handles a single level, and queues the children that need a visit. A table keeps its
 * entries in a vector for order and an index from key to position beside it, and the methods that
 * add or remove entries must update both. Jobs hold raw pointers into the trees, so a level's
 * storage has to be complete before its children are queued.
 */
#include "toml/ast/value.hpp"

#include <cmath>

#include "toml/ast/convert.hpp"
#include "toolkit/base/text.hpp"

namespace toml {

// Friend of the containers: the walks below reach their storage directly.
struct ValueAccess {
    static std::vector<Value>& items(Array& a) { return a.items_; }
    static const std::vector<Value>& items(const Array& a) { return a.items_; }
    static std::vector<Table::Entry>& entries(Table& t) { return t.entries_; }
    static const std::vector<Table::Entry>& entries(const Table& t) { return t.entries_; }
    // Whoever writes entries through this struct must fill the index as well, since key lookups
    // consult nothing else.
    static auto& index(Table& t) { return t.index_; }
};

namespace {

// An empty container counts as a leaf here, because copying or destroying it needs no further
// step.
bool holdsChildren(const Value& v) {
    if (const Table* t = v.AsTable()) return !t->empty();
    if (const Array* a = v.AsArray()) return !a->empty();
    return false;
}

// Moves the containers that hold anything out of t or a onto pending, so that destroying
// them later finds only leaves and empty containers.
void takeChildren(std::vector<Value>& pending, Value& v) {
    if (Table* t = v.AsTable()) {
        for (Table::Entry& e : ValueAccess::entries(*t)) {
            // The slot stays in place as an emptied container, so the vector being walked is not
            // resized.
            if (holdsChildren(e.second)) pending.push_back(std::move(e.second));
        }
    } else if (Array* a = v.AsArray()) {
        for (Value& item : ValueAccess::items(*a)) {
            if (holdsChildren(item)) pending.push_back(std::move(item));
        }
    }
}

// Empties the nested containers of a table's entries or an array's items one level at a
// time, with a stack of its own, so that the destructors that follow do not recurse.
template <typename Children>
void dismantle(Children& children) {
    // For [[[1]]], the item [[1]] goes to pending first. Taking it off moves [1] to pending and
    // leaves an empty shell to destroy, and then [1] goes with only a leaf inside. Each destructor
    // that runs on the way finds nothing nested, so the call depth stays constant.
    std::vector<Value> pending;
    for (auto& child : children) {
        Value* v = nullptr;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(child)>, Table::Entry>) {
            v = &child.second;
        } else {
            v = &child;
        }
        if (holdsChildren(*v)) pending.push_back(std::move(*v));
    }
    while (!pending.empty()) {
        // Taken out and popped before its children are pushed, because a push may reallocate
        // pending and would spoil a reference to its last element.
        Value v = std::move(pending.back());
        pending.pop_back();
        takeChildren(pending, v);
    }
}

// A copy of from's children into to, which is empty; nested containers are copied with a
// stack of their own. Children are made in full before any is pushed, so that the places
// pushed stay put.
struct CopyJob {
    const Value* from;
    Value* to;
};

Value shallowCopy(const Value& v);

void copyChildren(const Table& from, Table& to, std::vector<CopyJob>& jobs) {
    const auto& in = ValueAccess::entries(from);
    auto& out = ValueAccess::entries(to);
    out.reserve(in.size());
    // Nested containers arrive empty here, so this loop does not descend.
    for (const Table::Entry& e : in) out.emplace_back(e.first, shallowCopy(e.second));
    auto& index = ValueAccess::index(to);
    index.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // The index stores positions: for {a = 1, b = [2]} it becomes a to 0 and b to 1, and b
        // alone is queued, since 1 is already complete.
        index.emplace(out[i].first, i);
        if (holdsChildren(in[i].second)) jobs.push_back(CopyJob{&in[i].second, &out[i].second});
    }
}

void copyChildren(const Array& from, Array& to, std::vector<CopyJob>& jobs) {
    auto& out = ValueAccess::items(to);
    out.reserve(from.size());
    for (const Value& item : from) out.push_back(shallowCopy(item));
    // A second loop rather than part of the first, so that out has its final size before an
    // address in it is taken.
    for (size_t i = 0; i < out.size(); ++i) {
        if (holdsChildren(from[i])) jobs.push_back(CopyJob{&from[i], &out[i]});
    }
}

// v itself, or for a container an empty one of its kind, which a job fills later.
Value shallowCopy(const Value& v) {
    if (v.IsTable()) return Value(Table());
    if (v.IsArray()) return Value(Array());
    // Only leaves get here, so this copy constructor call does not start another walk.
    return Value(v);
}

void runCopies(std::vector<CopyJob>& jobs) {
    while (!jobs.empty()) {
        // Copied out because copyChildren pushes onto the same vector and may move its storage.
        const CopyJob job = jobs.back();
        jobs.pop_back();
        if (const Table* t = job.from->AsTable()) {
            // The target can be dereferenced unchecked: shallowCopy made it a container of the
            // same kind as the source.
            copyChildren(*t, *job.to->AsTable(), jobs);
        } else {
            copyChildren(*job.from->AsArray(), *job.to->AsArray(), jobs);
        }
    }
}

// --- Equality ---

struct ComparePair {
    // Both pointers lead into the trees under comparison, which must not change while pairs are
    // pending.
    const Value* a;
    const Value* b;
};

// Compares two leaves, or for two containers their sizes, queuing their children.
bool compareStep(const Value& a, const Value& b, std::vector<ComparePair>& pending) {
    // Types must match before contents count, so the integer 1 and the float 1.0 are unequal. The
    // unchecked dereferences of b below rely on this test.
    if (a.data().index() != b.data().index()) return false;
    if (const Table* ta = a.AsTable()) {
        const Table& tb = *b.AsTable();
        // With equal sizes and unique keys, finding each key of a in b proves that the key sets
        // are the same, so no search the other way is needed.
        if (ta->size() != tb.size()) return false;
        for (const Table::Entry& e : *ta) {
            const Value* other = tb.Find(e.first);
            if (other == nullptr) return false;
            // A true result for a container is provisional: it stands only if the queued pairs
            // also match.
            pending.push_back(ComparePair{&e.second, other});
        }
        return true;
    }
    if (const Array* aa = a.AsArray()) {
        const Array& ab = *b.AsArray();
        if (aa->size() != ab.size()) return false;
        for (size_t i = 0; i < aa->size(); ++i) pending.push_back(ComparePair{&(*aa)[i], &ab[i]});
        return true;
    }
    // Plain equality would make nan differ from itself, and a table holding nan would then differ
    // from its own copy. 0.0 and -0.0 still compare equal.
    if (const double* da = a.GetIf<double>()) {
        const double db = *b.GetIf<double>();
        return *da == db || (std::isnan(*da) && std::isnan(db));
    }
    if (const OffsetDateTime* oa = a.GetIf<OffsetDateTime>()) {
        return *oa == *b.GetIf<OffsetDateTime>();  // the same instant
    }
    // Containers have returned above, so the variant's own comparison sees leaves only and cannot
    // recurse through operator==.
    return a.data() == b.data();
}

bool runCompares(std::vector<ComparePair>& pending) {
    while (!pending.empty()) {
        const ComparePair p = pending.back();
        pending.pop_back();
        // The first mismatch decides the result, and the pairs still queued are dropped.
        if (!compareStep(*p.a, *p.b, pending)) return false;
    }
    return true;
}

bool deepEqual(const Value& a, const Value& b) {
    std::vector<ComparePair> pending;
    // The first step compares the roots and queues their children; the loop runs only if the roots
    // agree.
    return compareStep(a, b, pending) && runCompares(pending);
}

}  // namespace

// --- Array ---

Array::Array() = default;
Array::Array(std::initializer_list<Value> items) : items_(items) {}
Array::Array(const Array& other) {
    std::vector<CopyJob> jobs;
    copyChildren(other, *this, jobs);
    runCopies(jobs);
}
// The clear guarantees that the source is empty afterwards, so its destructor has nothing to
// dismantle.
Array::Array(Array&& other) noexcept : items_(std::move(other.items_)) { other.items_.clear(); }
Array& Array::operator=(const Array& other) {
    // The copy is finished before this array changes, so a copy that throws leaves it as it was,
    // and other may be an item somewhere inside it.
    if (this != &other) *this = Array(other);
    return *this;
}
Array& Array::operator=(Array&& other) noexcept {
    if (this != &other) {
        // The old items are parked in a local until the end of the function. In a =
        // std::move(*a[0].AsArray()) the source lives inside those items, and it must outlast the
        // move below.
        Array old(std::move(*this));
        items_ = std::move(other.items_);
        other.items_.clear();
    }
    return *this;
}
// Nested containers are emptied first; the vector's own destructor then meets only leaves and
// empty containers.
Array::~Array() { dismantle(items_); }

Value& Array::push_back(Value v) { return items_.emplace_back(std::move(v)); }
// Later items shift up by one and the storage may grow, so references to items taken earlier must
// not be used afterwards.
Value& Array::Insert(size_t at, Value v) {
    return *items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(v));
}
void Array::Erase(size_t at) {
    // Held in a local so that the removed value is destroyed on return, once the array is whole
    // again.
    Value gone = std::move(items_[at]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
}
void Array::clear() {
    dismantle(items_);
    items_.clear();
}

bool operator==(const Array& a, const Array& b) {
    // Compared first because the loop indexes b by positions of a.
    if (a.size() != b.size()) return false;
    std::vector<ComparePair> pending;
    for (size_t i = 0; i < a.size(); ++i) pending.push_back(ComparePair{&a[i], &b[i]});
    return runCompares(pending);
}

// --- Table ---

Table::Table() = default;
Table::Table(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    for (const Entry& e : entries) {
        // Insert leaves an existing key alone and reports false, which is how a repeated key is
        // noticed.
        if (!Insert(e.first, e.second).second) {
            throw std::invalid_argument("toml::Table: key given twice: " +
                                        ast::FormatPathKey(e.first));
        }
    }
}
Table::Table(const Table& other) {
    std::vector<CopyJob> jobs;
    copyChildren(other, *this, jobs);
    runCopies(jobs);
}
// Vector and index move together, and both are cleared in the source, so that it is a consistent
// empty table that can be used again.
Table::Table(Table&& other) noexcept
    : entries_(std::move(other.entries_)), index_(std::move(other.index_)) {
    other.entries_.clear();
    other.index_.clear();
}
Table& Table::operator=(const Table& other) {
    if (this != &other) *this = Table(other);
    return *this;
}
Table& Table::operator=(Table&& other) noexcept {
    if (this != &other) {
        // Keeps the old entries alive until return, since other may be a table nested inside them.
        Table old(std::move(*this));
        entries_ = std::move(other.entries_);
        index_ = std::move(other.index_);
        other.entries_.clear();
        other.index_.clear();
    }
    return *this;
}
Table::~Table() { dismantle(entries_); }

Value* Table::Find(std::string_view key) {
    // The transparent hash lets a string_view be looked up without building a string. The index
    // yields a position rather than a pointer, so it stays right when the entries vector
    // reallocates.
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}
const Value* Table::Find(std::string_view key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}
Value& Table::operator[](std::string_view key) {
    if (Value* v = Find(key)) return *v;
    // The new value is an empty table, so a chained lookup such as t["a"]["b"] can add b beneath
    // it.
    return Insert(std::string(key), Value()).first;
}
std::pair<Value&, bool> Table::Insert(std::string key, Value v) {
    if (Value* there = Find(key)) return {*there, false};
    // The size before the append is the new entry's position. The key is copied into the index
    // here because the next line moves it away.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(v));
    // The reference points into the entries vector, so a later insertion or removal may invalidate
    // it.
    return {entries_.back().second, true};
}
Value& Table::Assign(std::string key, Value v) {
    // An existing entry keeps its position, so the index needs no change on this path.
    if (Value* there = Find(key)) {
        *there = std::move(v);
        return *there;
    }
    return Insert(std::move(key), std::move(v)).first;
}
bool Table::Erase(std::string_view key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    const size_t at = it->second;
    // The position was read first, because erasing makes the iterator invalid.
    index_.erase(it);
    Value gone = std::move(entries_[at].second);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Removing b from a, b, c moves c from 2 to 1, and its index entry must follow. Entries before
    // the removed one keep their positions.
    reindexFrom(at);
    return true;
}
void Table::clear() {
    dismantle(entries_);
    entries_.clear();
    index_.clear();
}
void Table::reindexFrom(size_t first) {
    // The keys are already in the index, so this overwrites positions and adds nothing.
    for (size_t i = first; i < entries_.size(); ++i) index_[entries_[i].first] = i;
}

bool operator==(const Table& a, const Table& b) {
    if (a.size() != b.size()) return false;
    std::vector<ComparePair> pending;
    for (const Table::Entry& e : a) {
        // Lookup by key makes the order of entries irrelevant, unlike the comparison of arrays.
        const Value* other = b.Find(e.first);
        if (other == nullptr) return false;
        pending.push_back(ComparePair{&e.second, other});
    }
    return runCompares(pending);
}

// --- Value ---

Value::Value() : data_(Table()) {}
Value::Value(Array a) : data_(std::move(a)) {}
Value::Value(Table t) : data_(std::move(t)) {}
// A held container is copied by its own copy constructor, which runs the job loop.
Value::Value(const Value& other) : data_(other.data_) {}
// Being noexcept matters: a growing vector of values then moves its elements instead of
// deep-copying them.
Value::Value(Value&& other) noexcept : data_(std::move(other.data_)) {}
Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // Copied in full first, so that other may be nested inside this value and a failed copy
        // changes nothing.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}
Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // Moved out first, so that other may be part of what this held.
        Data taken = std::move(other.data_);
        // The previous contents, which may include other itself, are destroyed when this local
        // goes out of scope, after the new data is in place.
        Data old = std::move(data_);
        data_ = std::move(taken);
    }
    return *this;
}
Value::~Value() = default;

ValueType Value::Type() const {
    // The order must match the alternatives of Data, since the variant's index selects the entry:
    // index 2 is double and gives Float. An alternative added or moved there needs the same change
    // here.
    constexpr ValueType types[] = {ValueType::String, ValueType::Integer,  ValueType::Float,
                                   ValueType::Bool,   ValueType::DateTime, ValueType::DateTimeLocal,
                                   ValueType::Date,   ValueType::Time,     ValueType::Array,
                                   ValueType::Table};
    return types[data_.index()];
}

bool operator==(const Value& a, const Value& b) { return deepEqual(a, b); }

Value& Value::operator[](std::string_view key) {
    Table* t = AsTable();
    if (t == nullptr) {
        throw std::invalid_argument(lexloom::Sprintf(
            "toml::Value: no key %s under a %s", ast::FormatPathKey(key), ast::TypeName(Type())));
    }
    // Goes through the table's operator, so a missing key is created rather than reported.
    return (*t)[key];
}

Value& Value::operator[](size_t index) {
    Array* a = AsArray();
    // Arrays do not grow through indexing: an index equal to the size already throws.
    if (a == nullptr || index >= a->size()) {
        throw std::out_of_range(
            lexloom::Sprintf("toml::Value: no item %d in a %s", index, ast::TypeName(Type())));
    }
    return (*a)[index];
}

const Value* Value::Find(std::string_view key) const {
    const Table* t = AsTable();
    return t != nullptr ? t->Find(key) : nullptr;
}

// --- From the arena model ---

namespace {

// Converts one node without its contents: containers come back empty for a job to fill. The
// arena's extra kinds collapse here, ArrayOfTables into an array and ImplicitTable into a table.
Value leafOf(const ast::Value& v) {
    switch (v.Type()) {
        case ValueType::String:
            return Value(v.StringData());
        case ValueType::Integer:
            return Value(v.IntegerData());
        case ValueType::Float:
            return Value(v.FloatData());
        case ValueType::Bool:
            return Value(v.BoolData());
        case ValueType::DateTime:
        case ValueType::DateTimeLocal:
        case ValueType::Date:
        case ValueType::Time: {
            const ast::View view(&v);
            // Each As asks for exactly the type just tested, so its result is dereferenced without
            // a check.
            if (v.Type() == ValueType::DateTime) return Value(*view.As<OffsetDateTime>());
            if (v.Type() == ValueType::DateTimeLocal) return Value(*view.As<LocalDateTime>());
            if (v.Type() == ValueType::Date) return Value(*view.As<LocalDate>());
            return Value(*view.As<LocalTime>());
        }
        case ValueType::Array:
        case ValueType::ArrayOfTables:
            return Value(Array());
        case ValueType::Table:
        case ValueType::ImplicitTable:
            return Value(Table());
    }
    // Reached only for a type that no case lists, which yields an empty table.
    return Value();
}

struct FromJob {
    const ast::Value* from;
    Value* to;
};

void fillFrom(const ast::Table& from, Table& to, std::vector<FromJob>& jobs) {
    auto& out = ValueAccess::entries(to);
    out.reserve(from.Size());
    for (const ast::TableEntry e : from) out.emplace_back(std::string(e.Key), leafOf(*e.Value));
    auto& index = ValueAccess::index(to);
    index.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        index.emplace(out[i].first, i);
        // Entries were appended in iteration order, so position i names the same entry in both
        // tables.
        const ast::Value* v = from.EntryAt(i).Value;
        // Addresses in out are taken only now that it has stopped growing. Empty containers are
        // queued too, and their jobs simply add nothing.
        if (v->IsTable() || v->IsArray()) jobs.push_back(FromJob{v, &out[i].second});
    }
}

void fillFrom(const ast::Array& from, Array& to, std::vector<FromJob>& jobs) {
    auto& out = ValueAccess::items(to);
    out.reserve(from.Size());
    for (const ast::Value* item : from) out.push_back(leafOf(*item));
    for (size_t i = 0; i < out.size(); ++i) {
        if (from[i]->IsTable() || from[i]->IsArray()) jobs.push_back(FromJob{from[i], &out[i]});
    }
}

void runFrom(std::vector<FromJob>& jobs) {
    while (!jobs.empty()) {
        // A copy, because fillFrom pushes onto jobs while this one is in use.
        const FromJob job = jobs.back();
        jobs.pop_back();
        if (job.from->IsTable()) {
            fillFrom(*job.from->TableData(), *job.to->AsTable(), jobs);
        } else {
            fillFrom(*job.from->ArrayData(), *job.to->AsArray(), jobs);
        }
    }
}

}  // namespace

Table ToTable(const ast::Table& table) {
    Table out;
    std::vector<FromJob> jobs;
    fillFrom(table, out, jobs);
    runFrom(jobs);
    return out;
}

Value ToValue(const ast::Value& value) {
    Value out = leafOf(value);
    std::vector<FromJob> jobs;
    // The job points at the local out, which stays put until runFrom has finished. A leaf queues
    // nothing, so the loop ends at once.
    if (value.IsTable() || value.IsArray()) jobs.push_back(FromJob{&value, &out});
    runFrom(jobs);
    return out;
}

// --- To the arena model ---

namespace {

// Fills only the parts that the held type has; the others keep what ast::DateTime starts with. The
// value type passed beside it in arenaLeaf says which kind it is.
ast::DateTime dateTimeOf(const Value& v) {
    ast::DateTime dt;
    auto setDate = [&dt](const LocalDate& d) {
        dt.Year = d.Year;
        dt.Month = d.Month;
        dt.Day = d.Day;
    };
    auto setTime = [&dt](const LocalTime& t) {
        dt.Hour = t.Hour;
        dt.Minute = t.Minute;
        dt.Second = t.Second;
        dt.Nanosecond = t.Nanosecond;
    };
    if (const auto* o = v.GetIf<OffsetDateTime>()) {
        setDate(o->Date);
        setTime(o->Time);
        dt.Offset = o->Offset;
    } else if (const auto* l = v.GetIf<LocalDateTime>()) {
        setDate(l->Date);
        setTime(l->Time);
    } else if (const auto* d = v.GetIf<LocalDate>()) {
        setDate(*d);
    } else if (const auto* t = v.GetIf<LocalTime>()) {
        setTime(*t);
    }
    return dt;
}

bool allTables(const Array& a) {
    // An empty array has no tables to write as sections, so it stays a plain array.
    if (a.empty()) return false;
    for (const Value& item : a) {
        if (!item.IsTable()) return false;
    }
    return true;
}

struct ToJob {
    // Both pointers must stay good until the job runs: the source table may not change during the
    // conversion, and the target belongs to the arena.
    const Value* from;
    ast::Value* to;
    std::string path;  // for messages
    bool section;      // a table written as a section, or an array of them; else inline
};

// The arena value of v; a container comes empty and a job fills it. An array of tables only
// in a section: inside an inline value, arrays stay arrays.
ast::Value* arenaLeaf(const Value& v, ast::Arena& arena, bool underTable) {
    switch (v.Type()) {
        case ValueType::String:
            return ast::NewValue(arena, ast::types::String, *v.GetIf<std::string>());
        case ValueType::Integer:
            return ast::NewValue(arena, ast::types::Integer, *v.GetIf<int64_t>());
        case ValueType::Float:
            return ast::NewValue(arena, ast::types::Float, *v.GetIf<double>());
        case ValueType::Bool:
            return ast::NewValue(arena, ast::types::Bool, *v.GetIf<bool>());
        case ValueType::Array: {
            // With underTable true, [{x = 1}, {x = 2}] becomes an ArrayOfTables, while [{x = 1},
            // 2] and [] remain an Array.
            const bool tables = underTable && allTables(*v.AsArray());
            return ast::NewValue(arena, tables ? ValueType::ArrayOfTables : ValueType::Array,
                                 arena.NewArray());
        }
        case ValueType::Table:
            return ast::NewValue(arena, ast::types::Table, arena.NewTable());
        default:
            // The remaining types are the four date and time kinds, which share one arena struct
            // and differ by the type given here.
            return ast::NewValue(arena, v.Type(), dateTimeOf(v));
    }
}

std::string childPath(const std::string& parent, std::string_view key) {
    std::string p = parent;
    // The root's path is empty and gets no dot: "" and a give a, then a and b give a.b.
    if (!p.empty()) p += '.';
    p += ast::FormatPathKey(key);
    return p;
}

}  // namespace

std::optional<lexloom::Error> ToArena(const Table& table, ast::Arena& arena, ast::Table*& out) {
    out = arena.NewTable();
    std::vector<ToJob> jobs;
    auto fillTable = [&](const Table& from, ast::Table& to, const std::string& path, bool section) {
        for (const Table::Entry& e : from) {
            // The section flag decides whether arrays directly in this table may become arrays of
            // tables. It is passed on to the children, so everything below an inline table stays
            // inline.
            ast::Value* v = arenaLeaf(e.second, arena, section);
            to.Set(e.first, v);
            if (e.second.IsTable() || e.second.IsArray()) {
                jobs.push_back(ToJob{&e.second, v, childPath(path, e.first), section});
            }
        }
    };
    fillTable(table, *out, "", true);
    while (!jobs.empty()) {
        // Moved into a local before the pop, because fillTable reads job.path by reference while
        // it pushes onto jobs.
        const ToJob job = std::move(jobs.back());
        jobs.pop_back();
        if (const Table* t = job.from->AsTable()) {
            fillTable(*t, *job.to->TableData(), job.path, job.section);
            continue;
        }
        const Array& from = *job.from->AsArray();
        ast::Array& to = *job.to->ArrayData();
        // The tables of an array of tables are sections; any other array's items are inline.
        const bool sections = job.to->Type() == ValueType::ArrayOfTables;
        for (size_t i = 0; i < from.size(); ++i) {
            // False here means that an array directly inside another array is never made an array
            // of tables.
            ast::Value* v = arenaLeaf(from[i], arena, false);
            // The item is appended while still empty, so a refusal comes before its contents are
            // converted. On this error out already points to a partly built tree.
            if (to.Append(v)) {
                return lexloom::Error(lexloom::Sprintf(
                    "an array mixing item types has no TOML form in this dialect at key %s",
                    job.path));
            }
            if (from[i].IsTable() || from[i].IsArray()) {
                // Item 0 of a gets the path a[0], and a key b inside it a[0].b, which is what an
                // error message then names.
                jobs.push_back(
                    ToJob{&from[i], v, job.path + "[" + std::to_string(i) + "]", sections});
            }
        }
    }
    return std::nullopt;
}

void detail::throwWrongSize(const View& view, size_t want) {
    // Gives the wanted size first and the actual one second, together with the view's path and
    // place in the document.
    throw AccessError(view.Path(), view.Where(), lexloom::Sprintf("array of %d items", want),
                      lexloom::Sprintf("array of %d items", view.Size()));
}

}  // namespace toml
