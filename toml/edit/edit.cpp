// The lossless tree and its edits. The text is kept as a list of items, each a run of whole
// lines: a key/value pair or a header with the blank and comment lines above it, and what
// follows the last one. Writing joins them; an edit rewrites one item (or links in a new
// one) and reads that item again through the grammar, so its cost is the item's size.
// Beside the items, a tree of the document's tables and keys answers where a key goes and
// whether it may.
#include "toml/edit/edit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toml/ast/ast.hpp"
#include "toml/ast/path.hpp"
#include "toml/parse/parser.hpp"
#include "toml/write/write.hpp"
#include "toolkit/base/text.hpp"

namespace toml::edit {

// --- Literals ---

Literal::Literal(bool value) : text_(value ? "true" : "false") {}

Literal::Literal(int64_t value) : text_(std::to_string(value)) {}

Literal::Literal(double value) {
    if (std::isnan(value)) {
        text_ = "nan";
        return;
    }
    if (std::isinf(value)) {
        text_ = value < 0 ? "-inf" : "inf";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    text_.assign(buf, r.ptr);
    // A float's text needs a fraction or an exponent, or it reads back as an integer.
    if (text_.find_first_of(".eEn") == std::string::npos) text_ += ".0";
}

namespace {

// text as a TOML basic string.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    constexpr std::string_view hex = "0123456789ABCDEF";
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

// A key part as TOML writes it: bare when it may be, quoted otherwise.
std::string formatKey(std::string_view part) {
    return ast::detail::isBareKey(part) ? std::string(part) : quoted(part);
}

}  // namespace

Literal::Literal(std::string_view text) : text_(quoted(text)) {}

Literal Literal::Raw(std::string text) { return {raw{}, std::move(text)}; }

Literal::Literal(const toml::Value& value) {
    if (auto err = write::Value(text_, value)) {
        text_.clear();
        refusal_ = Error("no TOML text holds the value: " + err->Message());
    }
}

// --- The tree ---

namespace detail {

namespace {

constexpr uint32_t none = UINT32_MAX;

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The reader skips a byte order mark at the start, and the parser's offsets count from after
// it: what to add to them for offsets into the text.
size_t originOf(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

// Where the line that holds offset at starts.
size_t lineStart(std::string_view text, size_t at) {
    const size_t lf = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
}

}  // namespace

enum class ItemKind : uint8_t { Trivia, Pair, Header };
enum class TableKind : uint8_t { Root, Header, Implicit, Dotted, Leaf, ArrayOfTables };

struct TableNode;

struct Item {
    ItemKind kind = ItemKind::Trivia;
    uint32_t prev = none;
    uint32_t next = none;
    std::string_view text;  // into the input, or into own once edited
    std::string own;
    // Offsets into text: where the item's own line starts (after the lines above it), its key
    // as written and, for a pair, its value.
    size_t lineBegin = 0;
    size_t keyBegin = 0;
    size_t keyEnd = 0;
    size_t valueBegin = 0;
    size_t valueEnd = 0;
    TableNode* node = nullptr;     // a pair's key, a header's table
    TableNode* section = nullptr;  // the table a pair's section belongs to

    void setText(std::string s) {
        own = std::move(s);
        text = own;
    }
};

// A table, or a key with its value, as the document defines it.
struct TableNode {
    TableKind kind = TableKind::Implicit;
    TableNode* parent = nullptr;
    std::string name;
    std::vector<std::unique_ptr<TableNode>> entries;  // an array of tables' tables
    uint32_t item = none;                             // a key's pair, a table's header
    uint32_t lastItem = none;                         // the last pair of a section, or its header
    uint32_t lastSection = none;  // the header of the last section below, in text order

    TableNode* kid(std::string_view key) const {
        if (!kids) return nullptr;
        auto it = kids->find(key);
        return it == kids->end() ? nullptr : it->second.get();
    }
    TableNode* addKid(std::string_view key, TableKind k) {
        auto node = std::make_unique<TableNode>();
        node->kind = k;
        node->parent = this;
        node->name = key;
        return adopt(std::move(node));
    }
    TableNode* adopt(std::unique_ptr<TableNode> node) {
        if (!kids) kids = std::make_unique<KidMap>();
        TableNode* n = node.get();
        n->parent = this;
        kids->emplace(std::string_view(n->name), std::move(node));
        return n;
    }
    std::unique_ptr<TableNode> release(const TableNode* node) {
        auto it = kids->find(std::string_view(node->name));
        std::unique_ptr<TableNode> held = std::move(it->second);
        kids->erase(it);
        return held;
    }
    bool hasKids() const { return kids && !kids->empty(); }
    /// Calls f with each kid.
    template <typename F>
    void eachKid(F f) const {
        if (!kids) return;
        for (const auto& entry : *kids) f(entry.second.get());
    }
    void dropKids() { kids.reset(); }

    TableNode() = default;
    TableNode(const TableNode&) = delete;
    TableNode& operator=(const TableNode&) = delete;
    // A key of many dotted parts is a chain as long: it is taken apart in a loop, not by
    // each node destroying the next.
    ~TableNode() {
        std::vector<std::unique_ptr<TableNode>> todo;
        auto takeKids = [&todo](TableNode& n) {
            if (n.kids) {
                for (auto& entry : *n.kids) todo.push_back(std::move(entry.second));
                n.kids.reset();
            }
            for (auto& entry : n.entries) todo.push_back(std::move(entry));
            n.entries.clear();
        };
        takeKids(*this);
        while (!todo.empty()) {
            std::unique_ptr<TableNode> n = std::move(todo.back());
            todo.pop_back();
            takeKids(*n);
        }
    }

private:
    // Keyed by views of the kids' own names; made on the first kid, which leaves never have.
    using KidMap = std::unordered_map<std::string_view, std::unique_ptr<TableNode>>;
    std::unique_ptr<KidMap> kids;
};

// One step of a path: a key part or an index.
using Step = ast::detail::PathStep;

// A value or a key/value pair inside one item, from the item read on its own.
struct Part {
    size_t begin = 0;
    size_t end = 0;
    bool pair = false;
    size_t keyEnd = 0;  // a pair's key as written is [begin, keyEnd)
    std::vector<std::string> key;
    std::vector<uint32_t> kids;  // a pair's value; an array's items; an inline table's pairs
};

// An item's text read alone: its parts, the one pair at its top (when there is exactly one
// and no header), and the parser's error.
struct ItemRead {
    std::vector<Part> parts;
    uint32_t top = none;
    int pairs = 0;
    int headers = 0;
    std::optional<read::ParseError> err;
};

namespace {

// Builds the parts of a text from the parser's events.
class PartsObserver final : public read::Observer {
public:
    PartsObserver(std::string_view text, ItemRead& read)
        : text_(text), read_(read), origin_(originOf(text)) {}

    void Value(int64_t begin, int64_t end) override {
        Part v;
        v.begin = at(begin);
        v.end = at(end);
        while (v.end > v.begin && isBlank(text_[v.end - 1])) --v.end;
        // The values read since this one started are its items.
        size_t first = pending_.size();
        while (first > 0 && read_.parts[pending_[first - 1]].begin >= v.begin) --first;
        v.kids.assign(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end());
        pending_.resize(first);
        push(std::move(v));
    }
    void Pair(int64_t begin, int64_t end, ast::KeyView key) override {
        Part p;
        p.pair = true;
        p.begin = at(begin);
        const uint32_t value = pending_.back();
        pending_.pop_back();
        p.end = read_.parts[value].end;
        p.kids.push_back(value);
        p.keyEnd = keyEnd(read_.parts[value].begin);
        for (const std::string_view part : key) p.key.emplace_back(part);
        push(std::move(p));
        if (end >= 0) {
            ++read_.pairs;
            read_.top = static_cast<uint32_t>(read_.parts.size() - 1);
            pending_.clear();
        }
    }
    void Header(int64_t /*begin*/, int64_t /*close*/, int64_t /*end*/, ast::KeyView /*key*/,
                bool /*arrayOfTables*/) override {
        ++read_.headers;
    }

private:
    size_t at(int64_t offset) const { return static_cast<size_t>(offset) + origin_; }
    void push(Part p) {
        read_.parts.push_back(std::move(p));
        pending_.push_back(static_cast<uint32_t>(read_.parts.size() - 1));
    }
    // The end of a key whose = and blanks end at valueBegin.
    size_t keyEnd(size_t valueBegin) const {
        size_t at = valueBegin;
        while (at > 0 && isBlank(text_[at - 1])) --at;
        if (at > 0 && text_[at - 1] == '=') --at;
        while (at > 0 && isBlank(text_[at - 1])) --at;
        return at;
    }

    std::string_view text_;
    ItemRead& read_;
    size_t origin_;
    std::vector<uint32_t> pending_;
};

ItemRead readItem(std::string_view text) {
    ItemRead read;
    PartsObserver observer(text, read);
    read::Outcome outcome = read::Run(lexloom::read::New(text), &observer);
    if (outcome.Err) {
        read.err = *read::ParseResult::FromOutcome(std::move(outcome)).Error();
    }
    if (read.pairs != 1 || read.headers != 0) read.top = none;
    return read;
}

}  // namespace

struct Tree {
    std::string source;
    std::deque<Item> items;
    uint32_t head = none;
    uint32_t tail = none;
    TableNode root;
    std::string eol = "\n";

    Tree() { root.kind = TableKind::Root; }

    // Links a new item in after at (at the start for none) and returns its number.
    uint32_t link(Item item, uint32_t at) {
        const auto n = static_cast<uint32_t>(items.size());
        item.prev = at;
        item.next = at == none ? head : items[at].next;
        items.push_back(std::move(item));
        // The text of an item that owns it moved with it.
        if (!items.back().own.empty()) items.back().text = items.back().own;
        if (items[n].next != none) {
            items[items[n].next].prev = n;
        } else {
            tail = n;
        }
        if (at != none) {
            items[at].next = n;
        } else {
            head = n;
        }
        return n;
    }
    void unlink(uint32_t n) {
        Item& it = items[n];
        if (it.prev != none) {
            items[it.prev].next = it.next;
        } else {
            head = it.next;
        }
        if (it.next != none) {
            items[it.next].prev = it.prev;
        } else {
            tail = it.prev;
        }
        it.prev = it.next = none;
        it.setText({});
    }
    // Makes sure the item ends its last line, so that another can follow it.
    void endLine(uint32_t n) {
        if (n == none) return;
        Item& it = items[n];
        // A byte order mark alone is no line.
        if (it.text.empty() || it.text.back() == '\n' || originOf(it.text) == it.text.size()) {
            return;
        }
        it.setText(std::string(it.text) + eol);
    }
    // Where an item's text starts in the whole text.
    size_t offsetOf(uint32_t n) const {
        size_t at = 0;
        for (uint32_t i = head; i != n && i != none; i = items[i].next) at += items[i].text.size();
        return at;
    }
};

namespace {

// Builds the items and the tables from the parser's events over the whole input.
class TreeObserver final : public read::Observer {
public:
    explicit TreeObserver(Tree& tree)
        : tree_(tree), current_(&tree.root), origin_(originOf(tree.source)) {
        // A byte order mark is an item of its own, so that no edit puts a line before it.
        if (origin_ > 0) {
            Item bom;
            bom.text = std::string_view(tree_.source).substr(0, origin_);
            tree_.link(std::move(bom), none);
            done_ = origin_;
        }
    }

    void Value(int64_t begin, int64_t end) override {
        valueBegin_ = at(begin);
        valueEnd_ = at(end);
    }
    void Pair(int64_t begin, int64_t end, ast::KeyView key) override {
        if (end < 0) return;  // inside an inline table: read again when an edit needs it
        const std::string_view src = tree_.source;
        while (valueEnd_ > valueBegin_ && isBlank(src[valueEnd_ - 1])) --valueEnd_;
        Item item;
        item.kind = ItemKind::Pair;
        const size_t b = at(begin);
        item.text = src.substr(done_, at(end) - done_);
        item.keyBegin = b - done_;
        item.lineBegin = lineStart(item.text, item.keyBegin);
        size_t keyEnd = valueBegin_;
        while (isBlank(src[keyEnd - 1])) --keyEnd;
        --keyEnd;  // the =
        while (isBlank(src[keyEnd - 1])) --keyEnd;
        item.keyEnd = keyEnd - done_;
        item.valueBegin = valueBegin_ - done_;
        item.valueEnd = valueEnd_ - done_;
        item.section = current_;
        done_ = at(end);
        const uint32_t n = tree_.link(std::move(item), tree_.tail);
        TableNode* t = current_;
        for (size_t i = 0; i + 1 < key.size(); ++i) {
            TableNode* next = t->kid(key[i]);
            if (next == nullptr) next = t->addKid(key[i], TableKind::Dotted);
            t = next;
        }
        TableNode* leaf = t->addKid(key.back(), TableKind::Leaf);
        leaf->item = n;
        tree_.items[n].node = leaf;
        current_->lastItem = n;
    }
    void Header(int64_t begin, int64_t close, int64_t end, ast::KeyView key,
                bool arrayOfTables) override {
        const std::string_view src = tree_.source;
        Item item;
        item.kind = ItemKind::Header;
        const size_t b = at(begin);
        item.text = src.substr(done_, at(end) - done_);
        item.lineBegin = lineStart(item.text, b - done_);
        size_t kb = b + (arrayOfTables ? 2 : 1);
        while (isBlank(src[kb])) ++kb;
        size_t ke = at(close);
        while (isBlank(src[ke - 1])) --ke;
        ke -= arrayOfTables ? 2 : 1;
        while (isBlank(src[ke - 1])) --ke;
        item.keyBegin = kb - done_;
        item.keyEnd = ke - done_;
        done_ = at(end);
        const uint32_t n = tree_.link(std::move(item), tree_.tail);
        TableNode* t = &tree_.root;
        for (size_t i = 0; i + 1 < key.size(); ++i) {
            TableNode* next = t->kid(key[i]);
            if (next == nullptr) next = t->addKid(key[i], TableKind::Implicit);
            if (next->kind == TableKind::ArrayOfTables) next = next->entries.back().get();
            t = next;
        }
        TableNode* table = t->kid(key.back());
        if (arrayOfTables) {
            if (table == nullptr) table = t->addKid(key.back(), TableKind::ArrayOfTables);
            auto entry = std::make_unique<TableNode>();
            entry->kind = TableKind::Header;
            entry->parent = table;
            table->entries.push_back(std::move(entry));
            table = table->entries.back().get();
        } else if (table == nullptr) {
            table = t->addKid(key.back(), TableKind::Header);
        } else {
            table->kind = TableKind::Header;
        }
        table->item = n;
        table->lastItem = n;
        tree_.items[n].node = table;
        for (TableNode* up = table; up != nullptr; up = up->parent) up->lastSection = n;
        current_ = table;
    }
    // What follows the last item.
    void finish() {
        if (done_ < tree_.source.size()) {
            Item item;
            item.text = std::string_view(tree_.source).substr(done_);
            tree_.link(std::move(item), tree_.tail);
        }
    }

private:
    size_t at(int64_t offset) const { return static_cast<size_t>(offset) + origin_; }

    Tree& tree_;
    TableNode* current_;
    size_t origin_;
    size_t done_ = 0;  // the input up to here is in items
    size_t valueBegin_ = 0;
    size_t valueEnd_ = 0;
};

Error fail(std::string message) { return Error(std::move(message)); }

// --- Paths ---

// The steps of a path as the views read them; blanks alone name the root table.
std::optional<std::vector<Step>> readPath(std::string_view path) {
    if (path.find_first_not_of(" \t") == std::string_view::npos) return std::vector<Step>();
    return ast::detail::ReadPath(path);
}

// What a path leads to: a table of the tree, or a value inside a pair's item (the steps
// from the pair's value on in rest).
struct Target {
    TableNode* node = nullptr;
    std::vector<Step> rest;
};

std::string describe(const std::vector<Step>& steps, size_t upTo) {
    std::string out;
    for (size_t i = 0; i < upTo && i < steps.size(); ++i) {
        if (steps[i].isIndex) {
            out += "[" + std::to_string(steps[i].index) + "]";
        } else {
            if (!out.empty()) out += '.';
            out += ast::FormatPathKey(steps[i].key);
        }
    }
    return out.empty() ? "the root table" : out;
}

std::optional<Target> resolve(const Tree& tree, const std::vector<Step>& steps, Error& err) {
    auto* n = const_cast<TableNode*>(&tree.root);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (n->kind == TableKind::Leaf) {
            return Target{
                n, std::vector<Step>(steps.begin() + static_cast<std::ptrdiff_t>(i), steps.end())};
        }
        if (n->kind == TableKind::ArrayOfTables) {
            if (!s.isIndex || s.index >= n->entries.size()) {
                err = fail(describe(steps, i) + " is an array of tables with " +
                           std::to_string(n->entries.size()) + " entries; no " +
                           describe(steps, i + 1));
                return std::nullopt;
            }
            n = n->entries[s.index].get();
            continue;
        }
        if (s.isIndex) {
            err = fail(describe(steps, i) + " is a table, not an array");
            return std::nullopt;
        }
        TableNode* next = n->kid(s.key);
        if (next == nullptr) {
            err = fail("no key " + describe(steps, i + 1));
            return std::nullopt;
        }
        n = next;
    }
    return Target{n, {}};
}

// Where a value inside a pair's item stands: the value, the pair that holds it (none for an
// array item) and the array or inline table around it (none at the item's top).
struct InItem {
    uint32_t value = none;
    uint32_t pair = none;
    uint32_t container = none;
};

std::optional<InItem> resolveInItem(const ItemRead& read, std::string_view text,
                                    const std::vector<Step>& rest, Error& err) {
    InItem at{read.parts[read.top].kids[0], read.top, none};
    size_t i = 0;
    while (i < rest.size()) {
        const Part& v = read.parts[at.value];
        const char open = text[v.begin];
        const Step& s = rest[i];
        if (s.isIndex) {
            if (open != '[' || s.index >= v.kids.size()) {
                err = fail("no item [" + std::to_string(s.index) + "] there");
                return std::nullopt;
            }
            at = InItem{v.kids[s.index], none, at.value};
            ++i;
            continue;
        }
        if (open != '{') {
            err = fail("no key " + ast::FormatPathKey(s.key) + " in a value that is no table");
            return std::nullopt;
        }
        bool found = false;
        for (const uint32_t k : v.kids) {
            const Part& p = read.parts[k];
            if (p.key[0] != s.key) continue;
            size_t m = 1;
            while (m < p.key.size() && i + m < rest.size() && !rest[i + m].isIndex &&
                   rest[i + m].key == p.key[m]) {
                ++m;
            }
            if (m < p.key.size()) {
                err = fail("the path stops inside the dotted key of an inline table");
                return std::nullopt;
            }
            at = InItem{p.kids[0], k, at.value};
            i += m;
            found = true;
            break;
        }
        if (!found) {
            err = fail("no key " + ast::FormatPathKey(s.key) + " in the inline table");
            return std::nullopt;
        }
    }
    return at;
}

}  // namespace

}  // namespace detail

using detail::Item;
using detail::ItemKind;
using detail::ItemRead;
using detail::none;
using detail::TableKind;
using detail::TableNode;
using detail::Tree;

Document::Document() : tree_(std::make_unique<Tree>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::Parse(std::string_view text) {
    Document doc;
    Tree& tree = *doc.tree_;
    tree.source = std::string(text);
    const size_t lf = tree.source.find('\n');
    if (lf != std::string::npos && lf > 0 && tree.source[lf - 1] == '\r') tree.eol = "\r\n";
    detail::TreeObserver observer(tree);
    read::Outcome outcome = read::Run(lexloom::read::New(std::string_view(tree.source)), &observer);
    if (outcome.Err) {
        doc.error_ = *read::ParseResult::FromOutcome(std::move(outcome)).Error();
        doc.tree_ = std::make_unique<Tree>();
        return doc;
    }
    observer.finish();
    return doc;
}

void Document::WriteTo(std::string& out) const {
    size_t size = 0;
    for (uint32_t i = tree_->head; i != none; i = tree_->items[i].next) {
        size += tree_->items[i].text.size();
    }
    out.reserve(out.size() + size);
    for (uint32_t i = tree_->head; i != none; i = tree_->items[i].next) {
        out.append(tree_->items[i].text);
    }
}

std::string Document::Write() const {
    std::string out;
    WriteTo(out);
    return out;
}

read::ParseResult Document::Value() const { return read::Parse(Write()); }

namespace {

using detail::InItem;
using detail::Step;

// The line and column of offset in text, counted from one.
Span spanOf(std::string_view text, size_t begin, size_t end) {
    Span s{begin, end, 1, 1};
    for (size_t i = 0; i < begin; ++i) {
        if (text[i] == '\n') {
            ++s.Line;
            s.Column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++s.Column;
        }
    }
    return s;
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Whether the text of a literal is exactly one TOML value.
std::optional<Error> checkLiteral(const Literal& value) {
    if (const Error* refused = value.Refusal()) return *refused;
    const std::string line = "v = " + value.Text();
    const ItemRead read = detail::readItem(line);
    if (read.top != none && !read.err) {
        const detail::Part& v = read.parts[read.parts[read.top].kids[0]];
        if (v.begin == 4 && v.end == line.size()) return std::nullopt;
    }
    std::string why = read.err ? " (" + read.err->Message + ")" : "";
    return Error("not one TOML value: " + value.Text() + why);
}

// Everything an edit needs, kept apart from the public class.
struct Editor {
    Tree& tree;

    std::optional<detail::Target> target(std::string_view path, Error& err) const {
        auto steps = detail::readPath(path);
        if (!steps) {
            err = Error("not a path: " + std::string(path));
            return std::nullopt;
        }
        return detail::resolve(tree, *steps, err);
    }

    // Replaces the bytes [begin, end) of a pair's item and reads it again: refused, with the
    // item as it was, unless it is still one pair with the key parts expected.
    std::optional<Error> rewrite(uint32_t n, size_t begin, size_t end, std::string_view with,
                                 const std::vector<std::string>& key, ItemRead* out = nullptr) {
        Item& it = tree.items[n];
        std::string text;
        text.reserve(it.text.size() - (end - begin) + with.size());
        text.append(it.text.substr(0, begin)).append(with).append(it.text.substr(end));
        return replace(n, std::move(text), key, out);
    }
    std::optional<Error> replace(uint32_t n, std::string text, const std::vector<std::string>& key,
                                 ItemRead* out = nullptr) {
        ItemRead read = detail::readItem(text);
        if (read.err) return Error("the edit makes the text invalid: " + read.err->Message);
        if (read.top == none) return Error("the edit makes the line hold more than one item");
        const detail::Part& pair = read.parts[read.top];
        if (pair.key != key) return Error("the edit changes the key of the line");
        Item& it = tree.items[n];
        it.setText(std::move(text));
        it.keyBegin = pair.begin;
        it.lineBegin = detail::lineStart(it.text, it.keyBegin);
        it.keyEnd = pair.keyEnd;
        it.valueBegin = read.parts[pair.kids[0]].begin;
        it.valueEnd = read.parts[pair.kids[0]].end;
        if (out != nullptr) *out = std::move(read);
        return std::nullopt;
    }
    // The key parts of a pair's item as it stands.
    std::vector<std::string> keyOf(uint32_t n) const {
        std::vector<std::string> key;
        for (const TableNode* k = tree.items[n].node; k != tree.items[n].section; k = k->parent) {
            key.push_back(k->name);
        }
        std::reverse(key.begin(), key.end());
        return key;
    }
};

}  // namespace

bool Document::Contains(std::string_view path) const {
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return false;
    if (t->rest.empty()) return true;
    const Item& it = tree_->items[t->node->item];
    const ItemRead read = detail::readItem(it.text);
    return detail::resolveInItem(read, it.text, t->rest, err).has_value();
}

std::optional<Location> Document::Locate(std::string_view path) const {
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return std::nullopt;
    const std::string text = Write();
    if (t->node->kind == TableKind::Leaf) {
        const Item& it = tree_->items[t->node->item];
        const size_t at = tree_->offsetOf(t->node->item);
        if (t->rest.empty()) {
            return Location{spanOf(text, at + it.keyBegin, at + it.keyEnd),
                            spanOf(text, at + it.valueBegin, at + it.valueEnd)};
        }
        const ItemRead read = detail::readItem(it.text);
        auto in = detail::resolveInItem(read, it.text, t->rest, err);
        if (!in) return std::nullopt;
        const detail::Part& v = read.parts[in->value];
        Location loc;
        if (in->pair != none) {
            const detail::Part& p = read.parts[in->pair];
            loc.Key = spanOf(text, at + p.begin, at + p.keyEnd);
        }
        loc.Value = spanOf(text, at + v.begin, at + v.end);
        return loc;
    }
    if (t->node->kind != TableKind::Header || t->node->item == none) return std::nullopt;
    const Item& it = tree_->items[t->node->item];
    const size_t at = tree_->offsetOf(t->node->item);
    return Location{spanOf(text, at + it.keyBegin, at + it.keyEnd),
                    spanOf(text, at + it.lineBegin, at + it.text.size())};
}

std::optional<toml::Value> Document::ValueAt(std::string_view path) const {
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return std::nullopt;
    if (t->node->kind == TableKind::Leaf) {
        const Item& it = tree_->items[t->node->item];
        size_t begin = it.valueBegin;
        size_t end = it.valueEnd;
        if (!t->rest.empty()) {
            const ItemRead read = detail::readItem(it.text);
            auto in = detail::resolveInItem(read, it.text, t->rest, err);
            if (!in) return std::nullopt;
            begin = read.parts[in->value].begin;
            end = read.parts[in->value].end;
        }
        // A value's text means the same on a line of its own.
        const read::ParseResult r =
            read::Parse("v = " + std::string(it.text.substr(begin, end - begin)));
        if (!r.Ok()) return std::nullopt;
        return toml::ToValue(*r.Table()->Get("v"));
    }
    const read::ParseResult r = Value();
    if (!r.Ok()) return std::nullopt;
    const bool root = path.find_first_not_of(" \t") == std::string_view::npos;
    const toml::View at = root ? r.Root() : r.At(path);
    if (!at) return std::nullopt;
    return toml::ToValue(*at.Raw());
}

std::optional<Error> Document::Assign(std::string_view path, const Literal& value) {
    if (auto bad = checkLiteral(value)) return bad;
    // A key not there yet joins the table before it, as toml::Table::Assign adds one; when
    // there is no such table either, the path's own error stands.
    auto addInstead = [&](Error why) -> std::optional<Error> {
        auto steps = detail::readPath(path);
        if (!steps || steps->empty() || steps->back().isIndex) return why;
        std::string table;
        for (size_t i = 0; i + 1 < steps->size(); ++i) {
            const Step& s = (*steps)[i];
            if (s.isIndex) {
                table += "[" + std::to_string(s.index) + "]";
            } else {
                if (i > 0) table += '.';
                table += formatKey(s.key);
            }
        }
        if (!Contains(table)) return why;
        return Insert(table, steps->back().key, value);
    };
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return addInstead(err);
    if (t->node->kind != TableKind::Leaf) {
        return Error(std::string(path) + " is a table; assign to its keys");
    }
    const uint32_t n = t->node->item;
    const Item& it = tree_->items[n];
    if (t->rest.empty()) return e.rewrite(n, it.valueBegin, it.valueEnd, value.Text(), e.keyOf(n));
    const ItemRead read = detail::readItem(it.text);
    auto in = detail::resolveInItem(read, it.text, t->rest, err);
    if (!in) return addInstead(err);
    const detail::Part& v = read.parts[in->value];
    return e.rewrite(n, v.begin, v.end, value.Text(), e.keyOf(n));
}

namespace {

// The blanks before the = of a pair's item and after it.
struct Gap {
    size_t keyColumn = 0;  // bytes from the line start to the key
    size_t before = 0;     // blanks between the key and =
    std::string after;     // what stands between = and the value
    std::string indent;
};

Gap gapOf(const Item& it) {
    Gap g;
    g.indent = std::string(it.text.substr(it.lineBegin, it.keyBegin - it.lineBegin));
    g.keyColumn = it.keyBegin - it.lineBegin;
    size_t at = it.keyEnd;
    while (at < it.valueBegin && isBlank(it.text[at])) ++at;
    g.before = at - it.keyEnd;
    g.after = std::string(it.text.substr(at + 1, it.valueBegin - at - 1));
    return g;
}

}  // namespace

namespace {

// The line of a new pair in the layout of the section's last pair: its indentation, the
// blanks around its =, and the column of = when the pairs line theirs up.
std::string pairText(const Tree& tree, const TableNode* section, std::string_view keyText,
                     std::string_view valueText) {
    const uint32_t anchor = section->lastItem;
    std::string text;
    if (anchor != none && tree.items[anchor].kind == ItemKind::Pair) {
        const Item& last = tree.items[anchor];
        const Gap g = gapOf(last);
        text = g.indent;
        text += keyText;
        size_t before = 1;
        bool aligned = g.before > 1;
        if (!aligned && last.prev != none) {
            const Item& prev = tree.items[last.prev];
            if (prev.kind == ItemKind::Pair && prev.section == last.section) {
                const Gap h = gapOf(prev);
                aligned = h.keyColumn + (prev.keyEnd - prev.keyBegin) + h.before ==
                              g.keyColumn + (last.keyEnd - last.keyBegin) + g.before &&
                          h.before != g.before;
            }
        }
        if (aligned) {
            const size_t column = (last.keyEnd - last.keyBegin) + g.before;
            if (column > keyText.size()) before = column - keyText.size();
        } else {
            before = g.before;
        }
        text.append(before, ' ').append("=").append(g.after);
    } else {
        text = std::string(keyText) + " = ";
    }
    text += valueText;
    text += tree.eol;
    return text;
}

// Links in after anchor a pair's item of text, which read is the reading of, as the last
// pair of section's section.
uint32_t linkPair(Tree& tree, TableNode* section, std::string text, const ItemRead& read,
                  uint32_t anchor) {
    tree.endLine(anchor);
    Item item;
    item.kind = ItemKind::Pair;
    item.setText(std::move(text));
    const detail::Part& pair = read.parts[read.top];
    item.keyBegin = pair.begin;
    item.lineBegin = detail::lineStart(item.text, item.keyBegin);
    item.keyEnd = pair.keyEnd;
    item.valueBegin = read.parts[pair.kids[0]].begin;
    item.valueEnd = read.parts[pair.kids[0]].end;
    item.section = section;
    const uint32_t n = tree.link(std::move(item), anchor);
    section->lastItem = n;
    return n;
}

// The tables a pair's dotted key makes under section, and its key; returns the key.
TableNode* placeKey(TableNode* section, const std::vector<std::string>& key, uint32_t item) {
    TableNode* t = section;
    for (size_t i = 0; i + 1 < key.size(); ++i) {
        TableNode* next = t->kid(key[i]);
        if (next == nullptr) next = t->addKid(key[i], TableKind::Dotted);
        t = next;
    }
    TableNode* leaf = t->addKid(key.back(), TableKind::Leaf);
    leaf->item = item;
    return leaf;
}

// Where the comment lines right above a pair's line start: the lines that go with it.
size_t ownCommentStart(const Item& it) {
    size_t from = it.lineBegin;
    while (from > 0) {
        const size_t start = detail::lineStart(it.text, from - 1);
        size_t c = start;
        while (c < from && isBlank(it.text[c])) ++c;
        if (c == from || it.text[c] != '#') break;
        from = start;
    }
    return from;
}

// The item a new pair of section follows: its last pair or its header. The root's first pair
// goes before the first header and the comment lines right above it, below the lines that
// open the file, with a blank line between it and what follows; none for the very start.
uint32_t anchorFor(Tree& tree, TableNode* section) {
    if (section->lastItem != none || section->kind != TableKind::Root) return section->lastItem;
    // Lines left of erased pairs come first, then the first header, if any.
    uint32_t before = none;
    uint32_t head = tree.head;
    while (head != none && tree.items[head].kind == ItemKind::Trivia) {
        before = head;
        head = tree.items[head].next;
    }
    if (head == none) return tree.tail;
    if (tree.items[head].kind != ItemKind::Header) return before;
    Item& h = tree.items[head];
    const size_t from = ownCommentStart(h);
    std::string above(h.text.substr(0, from));
    std::string rest(h.text.substr(from));
    if (!rest.starts_with(tree.eol)) rest.insert(0, tree.eol);
    const size_t shift = rest.size() - (h.text.size() - from);
    h.lineBegin = h.lineBegin - from + shift;
    h.keyBegin = h.keyBegin - from + shift;
    h.keyEnd = h.keyEnd - from + shift;
    h.setText(std::move(rest));
    if (above.empty()) return before;
    Item trivia;
    trivia.setText(std::move(above));
    return tree.link(std::move(trivia), before);
}

// Takes out a pair's item but for its first keep bytes, which stay as lines of their own;
// the section's last pair is then the one before.
void removePair(Tree& tree, uint32_t n, size_t keep) {
    Item& it = tree.items[n];
    TableNode* section = it.section;
    if (section != nullptr && section->lastItem == n) {
        uint32_t p = it.prev;
        while (p != none && tree.items[p].kind == ItemKind::Trivia) p = tree.items[p].prev;
        section->lastItem =
            (p != none && (tree.items[p].section == section || tree.items[p].node == section))
                ? p
                : none;
    }
    // Blank lines left alone before more blank lines, or at the end, only widen the gap.
    const std::string_view left = it.text.substr(0, keep);
    const bool onlyBlank = left.find_first_not_of(" \t\r\n") == std::string_view::npos;
    const std::string_view after = it.next != none ? tree.items[it.next].text : "";
    if (keep == 0 ||
        (onlyBlank && (after.empty() || after[0] == '\n' || after.starts_with("\r\n")))) {
        tree.unlink(n);
    } else {
        it.setText(std::string(left));
        it.kind = ItemKind::Trivia;
        it.node = nullptr;
        it.section = nullptr;
    }
}

}  // namespace

std::optional<Error> Document::Insert(std::string_view table, std::string_view key,
                                      const Literal& value) {
    if (auto bad = checkLiteral(value)) return bad;
    Error err("");
    Editor e{*tree_};
    auto t = e.target(table, err);
    if (!t) return err;
    TableNode* node = t->node;
    const std::string keyText = formatKey(key);
    const std::string name = table.empty() ? "the root table" : std::string(table);
    if (node->kind == TableKind::Leaf) {
        // A key of an inline table: after its last pair, spaced as the pairs before it.
        const uint32_t n = node->item;
        const Item& it = tree_->items[n];
        const ItemRead read = detail::readItem(it.text);
        auto in = detail::resolveInItem(read, it.text, t->rest, err);
        if (!in) return err;
        const detail::Part& v = read.parts[in->value];
        if (it.text[v.begin] != '{') return Error(name + " is not a table");
        for (const uint32_t k : v.kids) {
            if (read.parts[k].key[0] == key) {
                return Error(name + " already holds " + ast::FormatPathKey(key));
            }
        }
        if (v.kids.empty()) {
            return e.rewrite(n, v.begin, v.end, "{ " + keyText + " = " + value.Text() + " }",
                             e.keyOf(n));
        }
        const detail::Part& last = read.parts[v.kids.back()];
        std::string sep = ", ";
        if (v.kids.size() >= 2) {
            const detail::Part& before = read.parts[v.kids[v.kids.size() - 2]];
            sep = std::string(it.text.substr(before.end, last.begin - before.end));
        }
        const std::string assign(
            it.text.substr(last.keyEnd, read.parts[last.kids[0]].begin - last.keyEnd));
        return e.rewrite(n, last.end, last.end, sep + keyText + assign + value.Text(), e.keyOf(n));
    }
    switch (node->kind) {
        case TableKind::Root:
        case TableKind::Header:
            break;
        case TableKind::Implicit:
            return Error(name + " has no header of its own; add one with AddTable first");
        case TableKind::Dotted:
            return Error(name + " is defined by dotted keys; insert a dotted key beside them");
        case TableKind::ArrayOfTables:
            return Error(name + " is an array of tables; name one of its entries");
        case TableKind::Leaf:
            break;
    }
    if (node->kid(key) != nullptr) return Error(name + " already holds " + ast::FormatPathKey(key));
    std::string text = pairText(*tree_, node, keyText, value.Text());
    const ItemRead read = detail::readItem(text);
    if (read.err) return Error("the edit makes the text invalid: " + read.err->Message);
    if (read.top == none ||
        read.parts[read.top].key != std::vector<std::string>{std::string(key)}) {
        return Error("the key or value does not stand as one pair: " + text);
    }
    const uint32_t n = linkPair(*tree_, node, std::move(text), read, anchorFor(*tree_, node));
    TableNode* leaf = node->addKid(key, TableKind::Leaf);
    leaf->item = n;
    tree_->items[n].node = leaf;
    return std::nullopt;
}

namespace {

// The key of a table's header: the names from the root, an entry of an array of tables
// standing under its array's name.
std::vector<std::string> headerKey(const TableNode* t) {
    std::vector<std::string> key;
    for (; t != nullptr && t->kind != TableKind::Root; t = t->parent) {
        if (t->parent != nullptr && t->parent->kind == TableKind::ArrayOfTables) continue;
        key.push_back(t->name);
    }
    std::reverse(key.begin(), key.end());
    return key;
}

bool isWithin(const TableNode* t, const TableNode* table) {
    for (; t != nullptr; t = t->parent) {
        if (t == table) return true;
    }
    return false;
}

// Whether a table holds tables under headers of their own, at any depth of dotted keys.
bool hasHeaderTables(const TableNode* table) {
    std::vector<const TableNode*> todo{table};
    bool found = false;
    while (!todo.empty() && !found) {
        const TableNode* t = todo.back();
        todo.pop_back();
        t->eachKid([&](const TableNode* k) {
            if (k->kind == TableKind::Dotted) {
                todo.push_back(k);
            } else if (k->kind != TableKind::Leaf) {
                found = true;
            }
        });
    }
    return found;
}

bool hasComment(std::string_view text) { return text.find('#') != std::string_view::npos; }

// The tables from up on whose last section starts at head, which is going, take the one
// before it.
void forgetSection(Tree& tree, TableNode* up, uint32_t head) {
    std::vector<TableNode*> stale;
    for (; up != nullptr; up = up->parent) {
        if (up->lastSection == head) stale.push_back(up);
    }
    for (uint32_t i = tree.items[head].prev; i != none && !stale.empty(); i = tree.items[i].prev) {
        const Item& it = tree.items[i];
        if (it.kind != ItemKind::Header) continue;
        std::erase_if(stale, [&](TableNode* t) {
            if (!isWithin(it.node, t)) return false;
            t->lastSection = i;
            return true;
        });
    }
    for (TableNode* t : stale) t->lastSection = none;
}

}  // namespace

namespace {

// Takes out a [table] or an entry of an array of tables: its header with the comment lines
// right above it, and its pairs; other lines among them stay.
std::optional<Error> eraseTable(Tree& tree, TableNode* table, const std::string& name) {
    if (table->kind != TableKind::Header || table->item == none) {
        return Error(name + " is not a table with a header of its own");
    }
    if (hasHeaderTables(table)) return Error(name + " holds tables under headers of their own");
    const uint32_t head = table->item;
    TableNode* parent = table->parent;
    forgetSection(tree, parent, head);
    for (uint32_t i = tree.items[head].next; i != none && tree.items[i].kind != ItemKind::Header;) {
        const uint32_t next = tree.items[i].next;
        if (tree.items[i].kind == ItemKind::Pair) {
            tree.items[i].section = nullptr;
            removePair(tree, i, ownCommentStart(tree.items[i]));
        }
        i = next;
    }
    removePair(tree, head, ownCommentStart(tree.items[head]));
    // The array of tables, and tables only the header implied, go when they are left empty.
    if (parent->kind == TableKind::ArrayOfTables) {
        std::erase_if(parent->entries, [&](const auto& e) { return e.get() == table; });
        if (!parent->entries.empty()) return std::nullopt;
        table = parent;
        parent = parent->parent;
    }
    parent->release(table);
    while (parent->kind == TableKind::Implicit && !parent->hasKids()) {
        TableNode* up = parent->parent;
        up->release(parent);
        parent = up;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Error> Document::Erase(std::string_view path) {
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return err;
    TableNode* node = t->node;
    if (node->kind != TableKind::Leaf) return eraseTable(*tree_, node, std::string(path));
    const uint32_t n = node->item;
    Item& it = tree_->items[n];
    if (!t->rest.empty()) {
        const ItemRead read = detail::readItem(it.text);
        auto in = detail::resolveInItem(read, it.text, t->rest, err);
        if (!in) return err;
        const detail::Part& c = read.parts[in->container];
        const uint32_t gone = in->pair != none ? in->pair : in->value;
        const auto at =
            static_cast<size_t>(std::find(c.kids.begin(), c.kids.end(), gone) - c.kids.begin());
        const detail::Part& g = read.parts[gone];
        if (c.kids.size() == 1) {
            return e.rewrite(n, c.begin, c.end, it.text[c.begin] == '[' ? "[]" : "{}", e.keyOf(n));
        }
        if (at + 1 < c.kids.size()) {
            return e.rewrite(n, g.begin, read.parts[c.kids[at + 1]].begin, "", e.keyOf(n));
        }
        return e.rewrite(n, read.parts[c.kids[at - 1]].end, g.end, "", e.keyOf(n));
    }
    // The pair's line and the comment lines right above it; blank lines and comments set
    // apart by one stay, as lines of their own.
    removePair(*tree_, n, ownCommentStart(it));
    // Tables that only the dotted key made go with it.
    TableNode* parent = node->parent;
    parent->release(node);
    while (parent->kind == TableKind::Dotted && !parent->hasKids()) {
        TableNode* up = parent->parent;
        up->release(parent);
        parent = up;
    }
    return std::nullopt;
}

std::optional<Error> Document::Rename(std::string_view path, std::string_view key) {
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return err;
    TableNode* node = t->node;
    if (node->kind != TableKind::Leaf) {
        return Error(std::string(path) + " is a table; renaming tables is not supported");
    }
    const uint32_t n = node->item;
    const Item& it = tree_->items[n];
    const std::string keyText = formatKey(key);
    if (!t->rest.empty()) {
        const ItemRead read = detail::readItem(it.text);
        auto in = detail::resolveInItem(read, it.text, t->rest, err);
        if (!in) return err;
        if (in->pair == none) return Error(std::string(path) + " is an array item, not a key");
        const detail::Part& p = read.parts[in->pair];
        if (p.key.size() != 1) return Error("renaming a dotted key of an inline table");
        for (const uint32_t k : read.parts[in->container].kids) {
            if (read.parts[k].key[0] == key) {
                return Error("the table already holds " + ast::FormatPathKey(key));
            }
        }
        return e.rewrite(n, p.begin, p.keyEnd, keyText, e.keyOf(n));
    }
    if (node->parent->kid(key) != nullptr) {
        return Error("the table already holds " + ast::FormatPathKey(key));
    }
    std::vector<std::string> parts = e.keyOf(n);
    std::string written;
    if (parts.size() == 1) {
        written = keyText;
    } else {
        for (size_t i = 0; i + 1 < parts.size(); ++i) written += formatKey(parts[i]) + ".";
        written += keyText;
    }
    parts.back() = key;
    // Keep = in its column when blanks line it up.
    const Gap g = gapOf(it);
    const size_t oldKey = it.keyEnd - it.keyBegin;
    size_t before = g.before;
    if (g.before > 1 && oldKey + g.before > written.size() + 1) {
        before = oldKey + g.before - written.size();
    } else if (g.before > 1) {
        before = 1;
    }
    const size_t eq = it.keyEnd + g.before;
    if (auto bad = e.rewrite(n, it.keyBegin, eq, written + std::string(before, ' '), parts)) {
        return bad;
    }
    TableNode* parent = node->parent;
    std::unique_ptr<TableNode> held = parent->release(node);
    held->name = key;
    parent->adopt(std::move(held));
    return std::nullopt;
}

std::optional<Error> Document::Append(std::string_view path, const Literal& value) {
    if (auto bad = checkLiteral(value)) return bad;
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return err;
    if (t->node->kind == TableKind::ArrayOfTables) {
        return Error(std::string(path) +
                     " is an array of tables; add to it with "
                     "AddArrayOfTablesEntry");
    }
    if (t->node->kind != TableKind::Leaf) return Error(std::string(path) + " is not an array");
    const uint32_t n = t->node->item;
    const Item& it = tree_->items[n];
    const ItemRead read = detail::readItem(it.text);
    auto in = detail::resolveInItem(read, it.text, t->rest, err);
    if (!in) return err;
    const detail::Part& a = read.parts[in->value];
    const std::string_view text = it.text;
    if (text[a.begin] != '[') return Error(std::string(path) + " is not an array");
    const std::string& v = value.Text();
    if (a.kids.empty()) {
        // [ ] becomes [v]; whatever else stands inside (line ends, comments) stays behind it.
        size_t inner = a.begin + 1;
        while (inner < a.end - 1 && isBlank(text[inner])) ++inner;
        return e.rewrite(n, a.begin + 1, inner, v, e.keyOf(n));
    }
    const detail::Part& last = read.parts[a.kids.back()];
    // What follows the last item: blanks, line ends, comments, perhaps a comma.
    size_t comma = std::string_view::npos;
    size_t lineEnd = std::string_view::npos;
    for (size_t i = last.end; i < a.end - 1; ++i) {
        const char ch = text[i];
        if (ch == '#') {
            while (i < a.end - 1 && text[i] != '\n') ++i;
        }
        if (i < a.end - 1 && text[i] == '\n' && lineEnd == std::string_view::npos) lineEnd = i;
        if (ch == ',' && comma == std::string_view::npos) comma = i;
    }
    const size_t first = read.parts[a.kids.front()].begin;
    const bool multiline = text.substr(a.begin, first - a.begin).find('\n') != std::string::npos ||
                           text.substr(first, last.begin - first).find('\n') != std::string::npos;
    if (!multiline) {
        std::string sep = ", ";
        if (a.kids.size() >= 2) {
            const detail::Part& before = read.parts[a.kids[a.kids.size() - 2]];
            const std::string_view s = text.substr(before.end, last.begin - before.end);
            if (s.find('#') == std::string_view::npos) sep = std::string(s);
        }
        if (comma != std::string_view::npos) {
            std::string after = sep.substr(1);
            return e.rewrite(n, comma + 1, comma + 1, after + v + ",", e.keyOf(n));
        }
        return e.rewrite(n, last.end, last.end, sep + v, e.keyOf(n));
    }
    const size_t lineStart = text.rfind('\n', last.begin) + 1;
    std::string indent(text.substr(lineStart, last.begin - lineStart));
    if (!std::all_of(indent.begin(), indent.end(), isBlank)) indent = "    ";
    const std::string eol =
        lineEnd != std::string_view::npos && lineEnd > 0 && text[lineEnd - 1] == '\r' ? "\r\n"
                                                                                      : tree_->eol;
    if (lineEnd == std::string_view::npos) {
        // The close stands on the last item's line: the new item goes on a line of its own.
        if (comma != std::string_view::npos) {
            return e.rewrite(n, comma + 1, comma + 1, eol + indent + v + ",", e.keyOf(n));
        }
        return e.rewrite(n, last.end, last.end, "," + eol + indent + v, e.keyOf(n));
    }
    const size_t at = text[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
    if (comma != std::string_view::npos && comma < lineEnd) {
        return e.rewrite(n, lineEnd + 1, lineEnd + 1, indent + v + "," + eol, e.keyOf(n));
    }
    std::string text2(text.substr(0, last.end));
    text2 += ",";
    text2.append(text.substr(last.end, at - last.end));
    text2 += eol + indent + v;
    text2.append(text.substr(at));
    return e.replace(n, std::move(text2), e.keyOf(n));
}

namespace {

// The item after which the sections below table end: the end of its last section.
uint32_t endOfSections(const Tree& tree, const TableNode* table) {
    if (table->kind == TableKind::Root || table->lastSection == none) return tree.tail;
    uint32_t at = table->lastSection;
    while (tree.items[at].next != none &&
           tree.items[tree.items[at].next].kind != ItemKind::Header) {
        at = tree.items[at].next;
    }
    return at;
}

}  // namespace

// Adds a header for path after the sections of its parent; arrayOfTables adds an entry.
static std::optional<Error> addHeader(Tree& tree, std::string_view path, bool arrayOfTables) {
    auto steps = detail::readPath(path);
    if (!steps || steps->empty() || steps->back().isIndex) {
        return Error("not a path of a table: " + std::string(path));
    }
    std::vector<std::string> key;
    TableNode* t = &tree.root;
    // The tables on the way that are not there yet, made once the edit is known to hold.
    size_t missingFrom = steps->size();
    for (size_t i = 0; i + 1 < steps->size(); ++i) {
        const Step& s = (*steps)[i];
        if (s.isIndex) {
            if (missingFrom < i || t->kind != TableKind::ArrayOfTables ||
                s.index + 1 != t->entries.size()) {
                return Error("a header can only extend the last entry of an array of tables");
            }
            t = t->entries.back().get();
            continue;
        }
        key.push_back(s.key);
        if (missingFrom < i) continue;
        if (t->kind == TableKind::ArrayOfTables) {
            return Error(detail::describe(*steps, i) + " is an array of tables; name its entry");
        }
        TableNode* next = t->kid(s.key);
        if (next == nullptr) {
            missingFrom = i;
            continue;
        }
        if (next->kind == TableKind::Leaf) {
            return Error(detail::describe(*steps, i + 1) + " is a value, not a table");
        } else if (next->kind == TableKind::Dotted) {
            return Error(detail::describe(*steps, i + 1) +
                         " is defined by dotted keys; a header may not extend it");
        }
        t = next;
    }
    if (missingFrom < steps->size()) {
        for (size_t i = missingFrom; i + 1 < steps->size(); ++i) {
            t = t->addKid((*steps)[i].key, TableKind::Implicit);
        }
    }
    if (t->kind == TableKind::ArrayOfTables) {
        return Error(detail::describe(*steps, steps->size() - 1) +
                     " is an array of tables; name its entry");
    }
    const std::string& last = steps->back().key;
    key.push_back(last);
    TableNode* existing = t->kid(last);
    TableNode* after = t;  // the sections the new one follows
    if (arrayOfTables) {
        if (existing != nullptr && existing->kind != TableKind::ArrayOfTables) {
            return Error(std::string(path) + " is already defined, and not as an array of tables");
        }
        if (existing != nullptr) after = existing;
    } else if (existing != nullptr &&
               (existing->kind != TableKind::Implicit || existing->item != none)) {
        return Error(std::string(path) + " is already defined");
    }
    std::string text;
    for (size_t i = 0; i < key.size(); ++i) text += (i > 0 ? "." : "") + formatKey(key[i]);
    text = (arrayOfTables ? "[[" : "[") + text + (arrayOfTables ? "]]" : "]") + tree.eol;
    const uint32_t anchor = endOfSections(tree, after);
    const bool atEnd = anchor == tree.tail;
    // A blank line before the header when the one it follows has one.
    const uint32_t like = after->lastSection != none ? after->lastSection : none;
    bool blank = anchor != none;
    if (like != none) {
        const std::string_view above = tree.items[like].text;
        blank = !above.empty() && (above[0] == '\n' || above.starts_with("\r\n"));
    }
    if (blank) text = tree.eol + text;
    tree.endLine(anchor);
    Item item;
    item.kind = ItemKind::Header;
    item.setText(text);
    item.lineBegin = blank ? tree.eol.size() : 0;
    item.keyBegin = item.lineBegin + (arrayOfTables ? 2 : 1);
    item.keyEnd = text.size() - tree.eol.size() - (arrayOfTables ? 2 : 1);
    const uint32_t n = tree.link(std::move(item), anchor);
    TableNode* table = nullptr;
    if (arrayOfTables) {
        TableNode* array =
            existing != nullptr ? existing : t->addKid(last, TableKind::ArrayOfTables);
        auto entry = std::make_unique<TableNode>();
        entry->kind = TableKind::Header;
        entry->parent = array;
        array->entries.push_back(std::move(entry));
        table = array->entries.back().get();
    } else {
        table = existing != nullptr ? existing : t->addKid(last, TableKind::Header);
        table->kind = TableKind::Header;
    }
    table->item = n;
    table->lastItem = n;
    tree.items[n].node = table;
    // The new section is the last below every table whose last section it follows.
    const uint32_t before = after->lastSection;
    for (TableNode* up = table; up != nullptr; up = up->parent) {
        if (atEnd || up == table || up->lastSection == before || up->lastSection == none) {
            up->lastSection = n;
        }
    }
    return std::nullopt;
}

std::optional<Error> Document::AddTable(std::string_view path) {
    return addHeader(*tree_, path, false);
}

std::optional<Error> Document::AddArrayOfTablesEntry(std::string_view path) {
    return addHeader(*tree_, path, true);
}

std::optional<Error> Document::ToInlineTable(std::string_view path) {
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return err;
    TableNode* table = t->node;
    const std::string name(path);
    if (table->kind != TableKind::Header || table->item == none) {
        return Error(name + " is not a table with a header of its own");
    }
    TableNode* parent = table->parent;
    if (parent->kind == TableKind::ArrayOfTables) {
        return Error(name + " is an entry of an array of tables");
    }
    if (parent->kind != TableKind::Root && parent->kind != TableKind::Header) {
        return Error(name + " has no parent section to hold it as a key");
    }
    if (hasHeaderTables(table)) return Error(name + " holds tables under headers of their own");
    const uint32_t head = table->item;
    const Item& h = tree_->items[head];
    const char* const lost = " holds comments, which an inline table cannot keep";
    if (hasComment(h.text.substr(h.keyEnd))) return Error(name + lost);
    // The pairs of the section; blank lines among them stay where they are.
    std::vector<uint32_t> pairs;
    std::string value = "{";
    for (uint32_t i = h.next; i != none && tree_->items[i].kind != ItemKind::Header;
         i = tree_->items[i].next) {
        const Item& it = tree_->items[i];
        if (it.kind != ItemKind::Pair) continue;
        if (hasComment(it.text.substr(0, it.keyBegin)) || hasComment(it.text.substr(it.valueEnd))) {
            return Error(name + lost);
        }
        value += pairs.empty() ? " " : ", ";
        value.append(it.text.substr(it.keyBegin, it.keyEnd - it.keyBegin)).append(" = ");
        value.append(it.text.substr(it.valueBegin, it.valueEnd - it.valueBegin));
        pairs.push_back(i);
    }
    value += pairs.empty() ? "}" : " }";
    std::string text = pairText(*tree_, parent, formatKey(table->name), value);
    const ItemRead read = detail::readItem(text);
    if (read.err) return Error("the inline table is not valid: " + read.err->Message);
    if (read.top == none || read.parts[read.top].key != std::vector<std::string>{table->name}) {
        return Error("the inline table does not stand as one pair: " + text);
    }
    // The tables whose last section this was take the one before it.
    forgetSection(*tree_, parent, head);
    const uint32_t n = linkPair(*tree_, parent, std::move(text), read, anchorFor(*tree_, parent));
    for (const uint32_t i : pairs) tree_->unlink(i);
    // The lines above the header stay.
    Item& header = tree_->items[head];
    header.section = nullptr;
    removePair(*tree_, head, header.lineBegin);
    table->kind = TableKind::Leaf;
    table->item = n;
    table->lastItem = none;
    table->lastSection = none;
    table->dropKids();
    tree_->items[n].node = table;
    return std::nullopt;
}

std::optional<Error> Document::ToTable(std::string_view path) {
    Error err("");
    Editor e{*tree_};
    auto t = e.target(path, err);
    if (!t) return err;
    TableNode* node = t->node;
    const std::string name(path);
    if (node->kind != TableKind::Leaf || !t->rest.empty()) {
        return Error(name + " is not a key of a table with a header");
    }
    const uint32_t n = node->item;
    const Item& it = tree_->items[n];
    if (it.text[it.valueBegin] != '{') return Error(name + " is not an inline table");
    TableNode* section = it.section;
    if (node->parent != section)
        return Error(name + " is a dotted key; a header may not extend it");
    if (section->parent != nullptr && section->parent->kind == TableKind::ArrayOfTables &&
        section != section->parent->entries.back().get()) {
        return Error(name + " is in an entry of an array of tables other than the last");
    }
    // The header, with the comment lines above the pair and the comment behind it; then the
    // pairs of the inline table one a line, as they were written.
    std::vector<std::string> key = headerKey(section);
    key.push_back(node->name);
    std::string keyText;
    for (size_t i = 0; i < key.size(); ++i) keyText += (i > 0 ? "." : "") + formatKey(key[i]);
    std::string header = tree_->eol;
    const size_t from = ownCommentStart(it);
    header.append(it.text.substr(from, it.lineBegin - from));
    const size_t open = header.size();
    header.append("[").append(keyText).append("]").append(it.text.substr(it.valueEnd));
    if (header.back() != '\n') header += tree_->eol;
    const ItemRead read = detail::readItem(it.text);
    const detail::Part& v = read.parts[read.parts[read.top].kids[0]];
    std::vector<std::pair<std::string, ItemRead>> lines;
    for (const uint32_t k : v.kids) {
        const detail::Part& p = read.parts[k];
        std::string line = std::string(it.text.substr(p.begin, p.end - p.begin)) + tree_->eol;
        ItemRead pair = detail::readItem(line);
        if (pair.err || pair.top == none) return Error("a pair of " + name + " cannot stand alone");
        lines.emplace_back(std::move(line), std::move(pair));
    }
    // After the section's own pairs, before the tables below it.
    uint32_t anchor = section->lastItem != none ? section->lastItem : section->item;
    if (anchor == none) return Error(name + " has no section to follow");
    while (tree_->items[anchor].next != none &&
           tree_->items[tree_->items[anchor].next].kind != ItemKind::Header) {
        anchor = tree_->items[anchor].next;
    }
    tree_->endLine(anchor);
    Item h;
    h.kind = ItemKind::Header;
    h.setText(std::move(header));
    h.lineBegin = open;
    h.keyBegin = open + 1;
    h.keyEnd = h.keyBegin + keyText.size();
    const uint32_t headItem = tree_->link(std::move(h), anchor);
    removePair(*tree_, n, from);
    const uint32_t before = section->item;
    node->kind = TableKind::Header;
    node->item = headItem;
    node->lastItem = headItem;
    tree_->items[headItem].node = node;
    uint32_t at = headItem;
    for (auto& [line, pair] : lines) {
        at = linkPair(*tree_, node, std::move(line), pair, at);
        tree_->items[at].node = placeKey(node, pair.parts[pair.top].key, at);
    }
    for (TableNode* up = node; up != nullptr; up = up->parent) {
        if (up == node || up->lastSection == before) up->lastSection = headItem;
    }
    // No blank line opens the document.
    Item& placed = tree_->items[headItem];
    if (placed.prev == none) {
        const size_t cut = tree_->eol.size();
        placed.setText(std::string(placed.text.substr(cut)));
        placed.lineBegin -= cut;
        placed.keyBegin -= cut;
        placed.keyEnd -= cut;
    }
    return std::nullopt;
}

std::optional<Error> Literal::Check() const { return checkLiteral(*this); }

std::optional<Error> Document::Set(std::string_view path, const Literal& value) {
    if (auto bad = checkLiteral(value)) return bad;
    const auto steps = detail::readPath(path);
    if (!steps) return Error("not a path: " + std::string(path));
    if (steps->empty()) return Error("the empty path is the root table; name a key in it");
    // An index past an array's end, like every path that names a value, is Assign's to judge.
    if (steps->back().isIndex || Contains(path)) return Assign(path, value);
    const std::vector<Step> parent(steps->begin(), steps->end() - 1);
    return Insert(parent.empty() ? "" : detail::describe(parent, parent.size()), steps->back().key,
                  value);
}

// --- Format ---

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The parts of a key as written, split at the dots outside quotes, without the blanks
// around them. The key was read by the grammar, so its quotes are closed.
std::vector<std::string_view> writtenParts(std::string_view key) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    for (;;) {
        const size_t start = i;
        while (i < key.size() && key[i] != '.') {
            const char q = key[i++];
            if (q != '"' && q != '\'') continue;
            while (i < key.size() && key[i] != q)
                i += q == '"' && key[i] == '\\' ? size_t{2} : size_t{1};
            ++i;
        }
        i = std::min(i, key.size());
        parts.push_back(trimBlanks(key.substr(start, i - start)));
        if (i == key.size()) return parts;
        ++i;  // the dot
    }
}

// A key with each part bare when it may be, and as written otherwise.
std::string layoutKey(std::string_view written, const std::vector<std::string>& parts) {
    const std::vector<std::string_view> as = writtenParts(written);
    std::string out;
    for (size_t i = 0; i < as.size(); ++i) {
        if (i > 0) out += '.';
        const bool bare = as.size() == parts.size() && ast::detail::isBareKey(parts[i]);
        out.append(bare ? std::string_view(parts[i]) : as[i]);
    }
    return out;
}

// Appends a comment that follows a value or a header on its line, after one space; rest is
// what follows them, up to the line end.
void appendTrailingComment(std::string& out, std::string_view rest) {
    const std::string_view comment = trimBlanks(rest.substr(0, rest.find('\n')));
    if (!comment.empty()) out.append(" ").append(comment);
}

// Writes the lines of the formatted text item by item, keeping blank lines to one in a row
// and none before the first line.
struct Layout {
    const std::string& eol;
    bool started = false;  // a line has been written
    bool blank = false;    // a blank line goes before the next line

    void startLine(std::string& out) {
        if (blank) out += eol;
        blank = false;
        started = true;
    }
    // Writes text's blank and comment lines, each comment without the blanks around it.
    void lines(std::string& out, std::string_view text) {
        while (!text.empty()) {
            const size_t lf = text.find('\n');
            const std::string_view line = trimBlanks(text.substr(0, lf));
            text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
            if (line.empty()) {
                blank = started;
                continue;
            }
            startLine(out);
            out.append(line).append(eol);
        }
    }
    // Appends the value [begin, end) of a pair's item. A value on one line stays as written;
    // on the lines of a multi-line one, outside its strings, blanks before a line end go, line
    // ends become eol, and lost (the indentation the key lost) goes from the start of a line.
    void value(std::string& out, std::string_view item, size_t begin, size_t end,
               std::string_view lost) const {
        const std::string_view text = item.substr(begin, end - begin);
        if (text.find('\n') == std::string_view::npos) {
            out.append(text);
            return;
        }
        // The values inside it that are not arrays or tables, whose bytes stay as they are.
        std::vector<std::pair<size_t, size_t>> kept;
        for (const detail::Part& p : detail::readItem(item).parts) {
            if (p.pair || p.begin < begin || p.end > end) continue;
            if (item[p.begin] != '[' && item[p.begin] != '{') kept.emplace_back(p.begin, p.end);
        }
        std::sort(kept.begin(), kept.end());
        size_t at = begin;
        for (size_t k = 0; at < end;) {
            const size_t gapEnd = k < kept.size() ? kept[k].first : end;
            for (; at < gapEnd; ++at) {
                if (item[at] != '\n') {
                    out += item[at];
                    continue;
                }
                while (isBlank(out.back()) || out.back() == '\r') out.pop_back();
                out += eol;
                if (item.substr(at + 1, gapEnd - at - 1).starts_with(lost)) at += lost.size();
            }
            if (k < kept.size()) {
                out.append(item.substr(kept[k].first, kept[k].second - kept[k].first));
                at = kept[k].second;
                ++k;
            }
        }
    }
};

}  // namespace

void Document::Format() {
    Tree& tree = *tree_;
    Editor e{tree};
    Layout layout{tree.eol};
    for (uint32_t n = tree.head; n != none;) {
        Item& it = tree.items[n];
        const uint32_t next = it.next;
        std::string out;
        // A byte order mark stays first.
        size_t from = 0;
        if (n == tree.head && it.text.starts_with(byteOrderMark)) {
            out += byteOrderMark;
            from = byteOrderMark.size();
        }
        const size_t lineBegin = std::max(it.lineBegin, from);
        if (it.kind == ItemKind::Trivia) {
            layout.lines(out, it.text.substr(from));
        } else {
            layout.lines(out, it.text.substr(from, lineBegin - from));
            layout.startLine(out);
            const std::string_view written = it.text.substr(it.keyBegin, it.keyEnd - it.keyBegin);
            const size_t line = out.size();
            size_t keyBegin = 0;
            size_t keyEnd = 0;
            if (it.kind == ItemKind::Pair) {
                keyBegin = out.size();
                out += layoutKey(written, e.keyOf(n));
                keyEnd = out.size();
                out += " = ";
                const size_t valueBegin = out.size();
                const std::string_view lost = it.text.substr(lineBegin, it.keyBegin - lineBegin);
                layout.value(out, it.text, it.valueBegin, it.valueEnd, lost);
                const size_t valueEnd = out.size();
                appendTrailingComment(out, it.text.substr(it.valueEnd));
                it.valueBegin = valueBegin;
                it.valueEnd = valueEnd;
            } else {
                // [ or [[ after the indentation; the brackets close after blanks behind the key.
                const size_t open = it.text.find('[', lineBegin);
                const bool arrayOfTables = it.text[open + 1] == '[';
                out += arrayOfTables ? "[[" : "[";
                keyBegin = out.size();
                out += layoutKey(written, headerKey(it.node));
                keyEnd = out.size();
                out += arrayOfTables ? "]]" : "]";
                const size_t close = it.text.find(']', it.keyEnd) + (arrayOfTables ? 2 : 1);
                appendTrailingComment(out, it.text.substr(close));
            }
            out += tree.eol;
            it.lineBegin = line;
            it.keyBegin = keyBegin;
            it.keyEnd = keyEnd;
        }
        if (out.empty()) {
            tree.unlink(n);
        } else {
            it.setText(std::move(out));
        }
        n = next;
    }
}

}  // namespace toml::edit
