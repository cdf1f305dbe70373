/*
 * Builds a document in memory: an arena hands out room, tables and arrays grow in it, and the
 * document places parsed keys into nested tables. A header call moves Current to the table it
 * opens, and key/value pairs that follow are placed from there, so the order of calls decides
 * where a pair lands. Both kinds of call walk the leading key parts through makeTablePath, which
 * adds the missing tables, and then look up the last part themselves. Misplaced keys and mixed
 * arrays come back as a PlacementError, while misuse by the calling code goes to Fatal. Tables and
 * arrays hold pointers into the arena, so they depend on it staying alive.
 */
#include "toml/ast/ast.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

// --- Types and values ---

namespace {
// Indexed by the numeric value of ValueType, so the names must stand in the order of the
// enumerators; a new type needs its name at the same place.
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

// --- Arena ---

void* Arena::allocateSlow(size_t bytes, size_t align) {
    // Blocks grow with the document, so a small one stays small and a large one takes few
    // blocks; a request larger than a quarter block gets a block of its own.
    const size_t need = bytes + align;
    // The extra align bytes in need leave room to round the address up: with align 8, an address
    // ending in 0x03 moves on to 0x08, and bytes still fit behind it.
    if (need > blockSize / 4) {
        blocks.push_back(std::make_unique_for_overwrite<char[]>(need));
        auto at = reinterpret_cast<uintptr_t>(blocks.back().get());
        at = (at + align - 1) & ~(uintptr_t{align} - 1);
        // The current block stays the one to fill: the large one is full.
        return reinterpret_cast<char*>(at);
    }
    // What remains of the current block is given up. The retry fits, because need is at most a
    // quarter of the block just made.
    newBlock();
    return Allocate(bytes, align);
}

void Arena::newBlock() {
    blocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
    next = blocks.back().get();
    end = next + blockSize;
    // Doubled after the allocation, so the new size counts for the next block and not for this
    // one.
    if (blockSize < largestBlock) blockSize *= 2;
}

// Stores a text as its length in a size_t followed by the bytes, without a terminator, and returns
// the address of the length. TextBuilder writes the same layout, so a change here must be made
// there too.
const char* Arena::storeText(std::string_view text) {
    char* at = static_cast<char*>(Allocate(sizeof(size_t) + text.size(), alignof(size_t)));
    new (at) size_t(text.size());
    if (!text.empty()) std::memcpy(at + sizeof(size_t), text.data(), text.size());
    return at;
}

// Takes the address of a length header, as storeText and TextBuilder::Finish produce it, and keeps
// that pointer without copying the text.
Value* Arena::newTextValue(const char* stored) {
    Value* v = new (Allocate(sizeof(Value), alignof(Value))) Value(ValueType::String);
    v->data_.text = stored;
    return v;
}

// --- Text built in place ---

namespace {
constexpr size_t textHeader = sizeof(size_t);

// Moves up to the next address fit for a size_t: with 8-byte alignment, an address ending in 13
// has misalignment 5 and moves 3 bytes to 16. The result can lie past the end of the block, which
// the caller has to check.
char* alignedForHeader(char* at) {
    const auto misalignment = reinterpret_cast<uintptr_t>(at) % alignof(size_t);
    return misalignment == 0 ? at : at + (alignof(size_t) - misalignment);
}
}  // namespace

// Resizes a text block that may move, so a caller must read its address again afterwards. A block
// still null is allocated anew, as realloc does with null.
void Arena::resizeTextBlock(size_t index, size_t bytes) {
    std::unique_ptr<char, FreeBlock>& block = textBlocks[index];
    // On failure the old block is untouched and still owned. On success realloc has already dealt
    // with the old address, so the owner must let go of it without freeing it before it takes the
    // new one.
    void* resized = std::realloc(block.get(), bytes);
    if (resized == nullptr) throw std::bad_alloc();
    (void)block.release();
    block.reset(static_cast<char*>(resized));
}

// Makes room for n more bytes behind the text built so far and returns where to write them; the
// text is carried along, and end_ does not yet count the new bytes. Earlier pointers into the text
// may be stale afterwards.
char* TextBuilder::grow(size_t n) {
    Arena& arena = *arena_;
    const size_t used = head_ == nullptr ? 0 : static_cast<size_t>(end_ - head_) - textHeader;
    // Bounds the sum well below SIZE_MAX, so that neither adding the header nor the doubling
    // further down can wrap around.
    if (n > SIZE_MAX / 4 - used) throw std::bad_alloc();
    const size_t need = textHeader + used + n;
    // own_ is the number of the text's own block counted from one; 0 means that the text stands in
    // the arena's current block.
    if (own_ != 0) {
        // Doubling keeps the reallocations few; for large blocks they remap instead of copy.
        const size_t room = std::max(need, 2 * static_cast<size_t>(limit_ - head_));
        arena.resizeTextBlock(own_ - 1, room);
        head_ = arena.textBlocks[own_ - 1].get();
        end_ = head_ + textHeader + used;
        limit_ = head_ + room;
        return end_;
    }
    char* from = head_;
    // With blockSize at 4096 and 8-byte alignment, a need of 1016 bytes stays in the shared block
    // and 1017 moves out. The same bound ensures that a fresh shared block has room after
    // alignment.
    if (need + alignof(size_t) > arena.blockSize / 4) {
        // A large text moves to a block of its own; what it took of the current block is
        // free again when nothing came after it.
        const size_t room = std::max(need, 2 * (textHeader + used));
        arena.textBlocks.emplace_back();
        own_ = arena.textBlocks.size();
        arena.resizeTextBlock(own_ - 1, room);
        // The old bytes stay readable through from: nothing is allocated between this line and the
        // copy below.
        if (from != nullptr && arena.next == end_) arena.next = from;
        head_ = arena.textBlocks.back().get();
        limit_ = head_ + room;
    } else {
        char* at = arena.next == nullptr ? nullptr : alignedForHeader(arena.next);
        // Alignment may have carried at past the end, and the subtraction would then turn into a
        // huge size, so that case is tested first.
        if (at == nullptr || at > arena.end || need > static_cast<size_t>(arena.end - at)) {
            arena.newBlock();
            at = alignedForHeader(arena.next);
        }
        head_ = at;
        // The text may grow up to the end of the block without coming back here.
        limit_ = arena.end;
    }
    // Only the text is copied; the header has no content until Finish writes the length.
    if (used != 0) std::memcpy(head_ + textHeader, from + textHeader, used);
    end_ = head_ + textHeader + used;
    // Marks the header and the text so far as taken, so that the next allocation starts behind
    // them.
    if (own_ == 0) arena.next = end_;
    return end_;
}

// Ends the text, writes its length in front and wraps it in a string value. The builder is then
// back in its empty state and can start another text.
Value* TextBuilder::Finish() {
    // A text to which nothing was added still needs a header to hold its length of 0.
    if (head_ == nullptr) grow(0);
    const size_t used = static_cast<size_t>(end_ - head_) - textHeader;
    if (own_ != 0) {
        // Give back what the doubling left over.
        arena_->resizeTextBlock(own_ - 1, textHeader + used);
        // Shrinking may move the block too, so the address is read again before the header is
        // written.
        head_ = arena_->textBlocks[own_ - 1].get();
    }
    new (head_) size_t(used);
    const char* stored = head_;
    head_ = end_ = limit_ = nullptr;
    own_ = 0;
    return arena_->newTextValue(stored);
}

std::string_view Arena::Text(std::string_view text) {
    if (text.empty()) return {};
    // The latest text of a block of its own, a large one, is kept as it stands: a key built
    // in place.
    if (!textBlocks.empty() && text.data() == textBlocks.back().get() + textHeader) return text;
    // Keys need no alignment and carry no length header, since the returned view holds the length.
    // The copy frees the table from the lifetime of the caller's text.
    char* at = static_cast<char*>(Allocate(text.size(), 1));
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

// Hands out room that GiveBack collected, or fresh room. Only the first entry of the list is
// tried, and it must match the size exactly, so the lookup takes constant time.
void* Arena::Take(size_t bytes, size_t align) {
    if (bytes < sizeof(FreeRoom)) return Allocate(bytes, align);
    FreeRoom*& list = freeList(bytes);
    if (list != nullptr && list->bytes == bytes &&
        (reinterpret_cast<uintptr_t>(list) & (align - 1)) == 0) {
        FreeRoom* room = list;
        list = room->next;
        return room;
    }
    // Aligned at least for a FreeRoom, because GiveBack may later write one into this room.
    return Allocate(bytes, std::max(align, alignof(FreeRoom)));
}

// The list's link is written into the room itself, so its old content must have been copied out
// before. Pieces too small for a link are left unused in the arena, and null is accepted.
void Arena::GiveBack(void* room, size_t bytes) {
    if (room == nullptr || bytes < sizeof(FreeRoom)) return;
    FreeRoom*& list = freeList(bytes);
    list = new (room) FreeRoom{list, bytes};
}

// Grows a room that is to have a block of its own. Such a block starts with its index in
// roomBlocks, which is how the room's address leads back to its owner; oldBytes must be the true
// old size, since it alone tells whether that header exists.
void* Arena::regrowLarge(void* room, size_t oldBytes, size_t bytes, size_t kept) {
    static_assert(largeHeader >= sizeof(size_t) && largeHeader % alignof(std::max_align_t) == 0);
    if (oldBytes >= largeRoom) {
        // A block of its own already: it grows in place, or the system moves it.
        char* block = static_cast<char*>(room) - largeHeader;
        const size_t index = *reinterpret_cast<size_t*>(block);
        if (kept == 0) {
            // With nothing to keep, the old block is freed first, so that old and new need not
            // exist at the same time.
            roomBlocks[index].reset();
            roomBlocks[index].reset(static_cast<char*>(std::malloc(largeHeader + bytes)));
        } else {
            void* resized = std::realloc(block, largeHeader + bytes);
            if (resized == nullptr) throw std::bad_alloc();
            (void)roomBlocks[index].release();
            roomBlocks[index].reset(static_cast<char*>(resized));
        }
        if (roomBlocks[index] == nullptr) throw std::bad_alloc();
        *reinterpret_cast<size_t*>(roomBlocks[index].get()) = index;
        return roomBlocks[index].get() + largeHeader;
    }
    roomBlocks.emplace_back(static_cast<char*>(std::malloc(largeHeader + bytes)));
    char* block = roomBlocks.back().get();
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = roomBlocks.size() - 1;
    // Must come before GiveBack, which overwrites the start of the old room with its link.
    if (kept != 0) std::memcpy(block + largeHeader, room, kept);
    GiveBack(room, oldBytes);
    return block + largeHeader;
}

namespace {
// Room for count objects of type T in arena, copied from the used ones of from, whose room
// (of exactly used objects) the arena takes back.
template <typename Element>
Element* grow(Arena& arena, Element* from, uint32_t used, uint32_t count) {
    // Elements are moved as plain bytes and their old room is reused without running destructors,
    // which only such types allow.
    static_assert(std::is_trivially_copyable_v<Element> &&
                  std::is_trivially_destructible_v<Element>);
    // An array's elements are pointers to values: their size is the one meant here.
    constexpr size_t size = sizeof(Element);  // NOLINT(bugprone-sizeof-expression)
    return static_cast<Element*>(
        arena.Regrow(from, size * used, size * count, size * used, alignof(Element)));
}

// Room doubles from one: a container of used items is full when used is 0 or a power of two,
// and then grows to twice as much.
bool full(uint32_t used) { return (used & (used - 1)) == 0; }
// Gives 1, 2, 4, 8 and so on. At 2^31 items the doubling would wrap to 0 in 32 bits, hence the
// stop before it.
uint32_t grown(uint32_t used) {
    if (used > UINT32_MAX / 2) lexloom::Fatal("a table or array holds more than 2^31 items");
    return used == 0 ? 1 : used * 2;
}
}  // namespace

// The lowest bit of the pointer marks an arena made by this reference itself; an Arena's alignment
// leaves that bit zero in a real address. release clears it to get the address back.
void detail::ArenaRef::makeOwn() { bits = reinterpret_cast<uintptr_t>(new Arena()) | 1; }

void detail::ArenaRef::release(uintptr_t tagged) {
    delete reinterpret_cast<Arena*>(tagged & ~uintptr_t{1});
}

// --- Tables ---

namespace {
// Folds the upper half of the hash into the lower, so that all its bits have a say in the 32 that
// are kept.
uint32_t hashKey(std::string_view key) {
    const size_t h = std::hash<std::string_view>{}(key);
    return static_cast<uint32_t>(h ^ (h >> 32));
}
}  // namespace

// Finds the entry of key, or null. Small tables are scanned and leave hash as it was; with an
// index, hash is set for a following add. The result points into entries and goes stale when add
// moves them.
Table::Slot* Table::find(std::string_view key, uint32_t& hash) const {
    if (slotCount == 0) {
        for (Slot* e = entries; e != entries + count; ++e) {
            if (e->key == key) return e;
        }
        return nullptr;
    }
    hash = hashKey(key);
    // slotCount is a power of two, so a slot can hold the entry's number, counted from one, in the
    // low bits and the rest of the hash above. With 64 slots, hash 0x12345678 starts at slot 56,
    // and the third entry is stored as 0x12345643.
    const uint32_t mask = slotCount - 1;
    const uint32_t tag = hash & ~mask;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot s = slots[i];
        // An empty slot ends the probe: index would have put the key here at the latest. add keeps
        // part of the slots empty, so the loop comes to an end.
        if (s == 0) return nullptr;
        if ((s & ~mask) == tag && entries[(s & mask) - 1].key == key) {
            return &entries[(s & mask) - 1];
        }
    }
}

Value* Table::Get(std::string_view key) const {
    uint32_t hash = 0;
    const Slot* e = find(key, hash);
    return e != nullptr ? e->value : nullptr;
}

// Replacing a value keeps the entry's place in the order and its stored key; a new key is copied
// into the arena and goes last.
void Table::Set(std::string_view key, Value* value) {
    uint32_t hash = 0;
    if (Slot* e = find(key, hash)) {
        e->value = value;
        return;
    }
    add(arena.get().Text(key), value, hash);
}

// Appends without looking for a duplicate, so the caller must have had find report the key absent.
// The key's text must live as long as the arena. hash matters only if an index already exists,
// which is just when find fills it in.
void Table::add(std::string_view key, Value* value, uint32_t hash) {
    if (full(count)) entries = grow(arena.get(), entries, count, grown(count));
    entries[count++] = Slot{key, value};
    if (count <= linearLimit) return;
    if (slotCount == 0) {
        rebuildIndex(64);
    } else if (count > slotCount / 2) {
        // At most half the slots are used: with 64 slots the 33rd entry brings 128. This keeps
        // probes short and the entry's number within the low bits.
        rebuildIndex(slotCount * 2);
    } else {
        index(count, hash);
    }
}

// Takes the entry's number counted from one, since a slot value of 0 means empty.
void Table::index(uint32_t entry, uint32_t hash) {
    const uint32_t mask = slotCount - 1;
    uint32_t i = hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = (hash & ~mask) | entry;
}

// The index holds only part of each hash, so the keys are hashed again; the index is left
// behind whole, so its old room is not copied.
void Table::rebuildIndex(uint32_t newCount) {
    const size_t oldBytes = sizeof(IndexSlot) * slotCount;
    slots = static_cast<IndexSlot*>(
        arena.get().Regrow(slots, oldBytes, sizeof(IndexSlot) * newCount, 0, alignof(IndexSlot)));
    // The room comes with arbitrary content, and a leftover nonzero slot would be taken for an
    // entry.
    std::fill(slots, slots + newCount, IndexSlot{});
    slotCount = newCount;
    for (uint32_t e = 0; e < count; ++e) index(e + 1, hashKey(entries[e].key));
}

// --- Arrays ---

namespace {
// Where a parse placed value; none for a value made outside one.
std::optional<Position> placedAt(const Value& value) {
    if (value.Where().Line == 0) return std::nullopt;
    return value.Where();
}
}  // namespace

// Lets the first item fix the type and refuses others, leaving the array unchanged. For 1 followed
// by "a" the message says "array of integers: found an item of type string". Only the outer type
// counts, so arrays of integers and arrays of strings may stand side by side.
std::optional<PlacementError> Array::Append(ast::Value* value) {
    if (count != 0 && value->Type() != itemType) {
        return PlacementError(
            lexloom::Sprintf("type mismatch in array of %ss: found an item of type %s",
                             TypeName(itemType), TypeName(value->Type())),
            {}, placedAt(*items[0]));
    }
    if (count == 0) itemType = value->Type();
    if (full(count)) items = grow(arena.get(), items, count, grown(count));
    items[count++] = value;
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
    // Pairs that come before the first header belong to the root, so Current starts there.
    Root = arena_->NewTable();
    Current = Root;
}

namespace {
// The error of a path's step, told as the error of the operation that took the path.
PlacementError prefixed(std::string_view operation, const PlacementError& step) {
    return PlacementError(std::string(operation) + step.Message(), step.KeyPath(),
                          step.FirstDefined());
}

// Views of the parts of key, for the forms that take a Key.
std::vector<std::string_view> viewsOf(const Key& key) {
    // The views point into key's strings, so key must outlive the result.
    return std::vector<std::string_view>(key.begin(), key.end());
}
}  // namespace

// Walks from Current through all parts but the last and returns the table reached with the last
// part, which is not looked up. For a.b.c that is the table of b and "c". Missing tables are added
// as implied ones. An error can only arise before the first of them is made, so it leaves the
// document unchanged.
Document::TablePath Document::makeTablePath(KeyView key, Position at) {
    if (key.empty()) {
        lexloom::Fatal(
            "makeTablePath(): empty key provided; a key must have at least one key part");
    }
    Table* table = Current;
    const size_t last = key.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        uint32_t hash = 0;
        Table::Slot* slot = table->find(key[i], hash);
        if (slot == nullptr) {
            // An implied table and its value are two small pieces of the arena. The parts after
            // the first absent one go into tables made here, empty until then: nothing to look
            // up, and no index to hash for.
            for (; i < last; ++i) {
                Table* inner = arena_->NewTable();
                Value* implied = arena_->NewValue(ValueType::ImplicitTable, inner);
                implied->SetWhere(at);
                // For the first absent part, hash comes from the failed find in a table that may
                // have an index; the tables made here have none, so 0 serves for the later parts.
                table->add(arena_->Text(key[i]), implied, hash);
                table = inner;
                hash = 0;
            }
            break;
        }
        Value* v = slot->value;
        if (v->IsTable()) {
            table = v->TableData();
        } else if (v->Type() == ValueType::ArrayOfTables) {
            // A path through an array of tables goes on in the table added last.
            table = v->ArrayData()->Last()->TableData();
        } else {
            return {nullptr,
                    {},
                    PlacementError(lexloom::Sprintf("%s value already exists at key %s",
                                                    TypeName(v->Type()), formatKeyPath(key, i)),
                                   keyPath(key, i), placedAt(*v))};
        }
    }
    return {table, key[last], std::nullopt};
}

Document::TablePath Document::makeTablePath(const Key& key, Position at) {
    return makeTablePath(KeyView(viewsOf(key)), at);
}

// Adds value below the open table and never overwrites: a key already present is an error that
// names the earlier value's position. at is given only to tables implied by the key; the value's
// own position is not touched.
std::optional<PlacementError> Document::SetKeyValuePair(KeyView key, Value* value, Position at) {
    TablePath path = makeTablePath(key, at);
    if (path.err) return prefixed("invalid key/value pair: ", *path.err);
    uint32_t hash = 0;
    if (const Table::Slot* existing = path.table->find(path.part, hash)) {
        return PlacementError(
            lexloom::Sprintf("invalid key/value pair: %s value already exists at key %s",
                             TypeName(existing->value->Type()), formatKeyPath(key, key.size() - 1)),
            keyPath(key, key.size() - 1), placedAt(*existing->value));
    }
    path.table->add(arena_->Text(path.part), value, hash);
    return std::nullopt;
}

std::optional<PlacementError> Document::SetKeyValuePair(const Key& key, Value* value, Position at) {
    return SetKeyValuePair(KeyView(viewsOf(key)), value, at);
}

// Opens the table of a header such as [a.b]. Header keys count from the root, so Current and
// CurrentKey are reset before the walk, which starts at one and puts the other into messages.
// After an error both stay reset, and later pairs go to the root.
std::optional<PlacementError> Document::OpenTable(KeyView key, Position at) {
    CurrentKey.clear();
    Current = Root;
    TablePath path = makeTablePath(key, at);
    if (path.err) return prefixed("invalid table: ", *path.err);
    Table* open = nullptr;
    uint32_t hash = 0;
    if (const Table::Slot* slot = path.table->find(path.part, hash)) {
        Value* existing = slot->value;
        // After [a.b], a is only implied and [a] may still define it; a second [a] then finds a
        // defined table and is refused.
        if (existing->Type() != ValueType::ImplicitTable) {
            return PlacementError(
                lexloom::Sprintf("invalid table: %s value already exists at key %s",
                                 TypeName(existing->Type()), formatKeyPath(key, key.size() - 1)),
                keyPath(key, key.size() - 1), placedAt(*existing));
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
        path.table->add(arena_->Text(path.part), defined, hash);
    }
    Current = open;
    // Lets messages about later pairs show their full path from the root.
    CurrentKey.assign(key.begin(), key.end());
    return std::nullopt;
}

std::optional<PlacementError> Document::OpenTable(const Key& key, Position at) {
    const std::vector<std::string_view> views = viewsOf(key);
    return OpenTable(KeyView(views), at);
}

// Opens a new table for each header such as [[servers]]: the first makes the array, later ones
// append to it. A following [servers.tls] then lands in the latest table, since makeTablePath goes
// on in the last item.
std::optional<PlacementError> Document::OpenArrayOfTables(KeyView key, Position at) {
    CurrentKey.clear();
    Current = Root;
    TablePath path = makeTablePath(key, at);
    if (path.err) return prefixed("invalid table array: ", *path.err);
    uint32_t hash = 0;
    const Table::Slot* slot = path.table->find(path.part, hash);
    Value* existing = slot != nullptr ? slot->value : nullptr;
    // An array written as a value, such as servers = [], has another type and cannot be extended
    // by a header.
    if (existing != nullptr && existing->Type() != ValueType::ArrayOfTables) {
        return PlacementError(
            lexloom::Sprintf("invalid table array: %s value already exists at key %s",
                             TypeName(existing->Type()), formatKeyPath(key, key.size() - 1)),
            keyPath(key, key.size() - 1), placedAt(*existing));
    }
    Table* open = arena_->NewTable();
    Value* table = arena_->NewValue(ValueType::Table, open);
    table->SetWhere(at);
    // The result can be ignored: the items added here are all of type Table, so the type check in
    // Append holds.
    if (existing != nullptr) {
        (void)existing->ArrayData()->Append(table);
    } else {
        Array* tables = arena_->NewArray();
        (void)tables->Append(table);
        Value* array = arena_->NewValue(ValueType::ArrayOfTables, tables);
        // The array keeps the position of its first header; each table in it has its own.
        array->SetWhere(at);
        path.table->add(arena_->Text(path.part), array, hash);
    }
    Current = open;
    CurrentKey.assign(key.begin(), key.end());
    return std::nullopt;
}

std::optional<PlacementError> Document::OpenArrayOfTables(const Key& key, Position at) {
    const std::vector<std::string_view> views = viewsOf(key);
    return OpenArrayOfTables(KeyView(views), at);
}

// --- Key paths in messages ---

Key Document::keyPath(KeyView key, size_t end) const {
    // end is the index of the last part to include: with CurrentKey a and key b.c, end 0 gives a,
    // b and end 1 gives a, b, c.
    Key path = CurrentKey;
    for (size_t i = 0; i <= end && i < key.size(); ++i) path.emplace_back(key[i]);
    return path;
}

// Writes that path for a message, as in [a->b->c].
std::string Document::formatKeyPath(KeyView key, size_t end) const {
    std::string out = "[";
    bool first = true;
    for (const std::string& part : keyPath(key, end)) {
        if (!first) out += "->";
        first = false;
        out += formatKeyName(part);
    }
    out += ']';
    return out;
}

std::string Document::formatKeyPath(const Key& key, size_t end) const {
    return formatKeyPath(KeyView(viewsOf(key)), end);
}

// Here a dash does not count as a plain character, so host-name comes out quoted, while isBareKey
// accepts it. An empty part is quoted too, so that it stays visible.
std::string formatKeyName(std::string_view part) {
    auto isWord = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_';
    };
    bool bare = !part.empty();
    for (char ch : part) bare = bare && isWord(ch);
    return bare ? std::string(part) : lexloom::Quote(part);
}

// Accepts ASCII letters, digits, underscore and dash only; an empty key or one with other bytes is
// not bare.
bool detail::isBareKey(std::string_view key) {
    if (key.empty()) return false;
    for (const char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// month must be from 1 to 12, since it indexes the table directly. Centuries are leap years only
// when divisible by 400: February has 29 days in 2000 and 28 in 1900.
int32_t detail::daysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace toml::ast
