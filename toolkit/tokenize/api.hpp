// The tokenizer node tree: nodes read a shared rune buffer at their own offsets; a child's
// work reaches its parent only when merged. Builds on toolkit/read and result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/base/error.hpp"
#include "toolkit/read/read.hpp"
#include "toolkit/tokenize/result.hpp"

namespace lexloom::tokenize {

class API;

namespace detail {
/// Forgets the rune read on t but not accepted, as a fork from t would. Lets a combinator run
/// a one-rune handler on the node it was given instead of on a child of it.
void forgetPendingRune(API& t);
}  // namespace detail

/// A node of the tokenizer tree, held by a counted handle.
///
/// The attached nodes of a tree always form one chain from the root down (a fork detaches the
/// previous child), so they are frames over rune and token stacks that the root owns: a fork
/// pushes a frame, a merge moves the ends of the parent's ranges, a reset truncates. Nodes
/// come from storage owned by the root and are reused once detached and no longer held, so
/// nothing is allocated in the steady state. A node cut off while a handle holds it takes a
/// copy of what it collected and goes on working on its own. The root must outlive every
/// handle to its nodes.
class API {
public:
    API() = default;
    API(const API& o) : node_(o.node_) { retain(); }
    API(API&& o) noexcept : node_(std::exchange(o.node_, nullptr)) {}
    API& operator=(API o) noexcept {
        std::swap(node_, o.node_);
        return *this;
    }
    ~API() { release(); }

    explicit operator bool() const { return node_ != nullptr; }

    /// Reads the rune at the node's offset without consuming it; it becomes the pending rune.
    std::pair<rune, const Error*> NextRune(Caller caller = {});
    /// Takes the pending rune into the node and moves offset and cursor past it.
    void Accept(Caller caller = {});
    /// After NextRune: while the pending rune was read without error and take says yes,
    /// Accept and NextRune again; returns what the last NextRune returned. Costs a test and a
    /// cursor step a rune where the node's runes are a view of the input.
    template <typename Take>
    std::pair<rune, const Error*> AcceptWhile(const Take& take, Caller caller = {});
    /// Starts a new attempt at this node's position; detaches the previous child.
    API Fork();
    /// Adds this node's runes and tokens to its parent and moves the parent to its position.
    void Merge(Caller caller = {});
    /// Forgets what the node collected; keeps its position.
    void Reset();
    /// Resets the node and detaches it from its parent.
    void Dispose();
    /// The node's runes, tokens and cursor.
    tokenize::Result& Result();
    /// On the root: drops the consumed runes from the buffer; true when any were dropped.
    bool FlushInput();
    /// The rune at the node's position, or -1 at the end of the input or after a read error,
    /// looked at in the buffer without reading it through the node.
    rune UpcomingRune() const;

    friend bool operator==(const API& a, const API& b) { return a.node_ == b.node_; }

private:
    friend API NewAPI(read::Buffer input);
    friend void detail::forgetPendingRune(API& t);
    friend struct detail::Chain;
    explicit API(detail::Node* n) : node_(n) { retain(); }
    void retain();
    void release();

    detail::Node* node_ = nullptr;
};

/// Makes the root node over a rune buffer.
API NewAPI(read::Buffer input);

/// Makes the root node over any input kind that read::New accepts.
template <typename Input>
API NewAPI(Input&& input) {
    return NewAPI(read::New(std::forward<Input>(input)));
}

namespace detail {

struct Node {
    Tree* tree = nullptr;
    Node* parent = nullptr;
    Node* child = nullptr;
    int refs = 0;
    bool onChain = false;  // attached to the root, directly or through its ancestors
    bool isRoot = false;
    tokenize::Result result;
};

struct Tree {
    explicit Tree(read::Buffer b) : reader(std::move(b)) {}
    read::Buffer reader;
    std::vector<rune> runes;                   // the chain's rune stack
    std::vector<Token> tokens;                 // the chain's token stack
    std::vector<std::unique_ptr<Node>> nodes;  // owns every node ever made
    std::vector<Node*> spare;                  // detached nodes no handle holds
    std::vector<rune> scratch;                 // runes being rewritten
    // The pieces the last scan of a compiled handler drops, as rune offsets from where it
    // started: kept here so that the scan allocates nothing once they have grown.
    std::vector<std::pair<size_t, size_t>> drops;

    Node* make();
    void ensureRunes(size_t n) {
        if (runes.size() < n) runes.resize(std::max({n, 2 * runes.size(), size_t{64}}));
    }
    void ensureTokens(size_t n) {
        if (tokens.size() < n) tokens.resize(std::max({n, 2 * tokens.size(), size_t{16}}));
    }
};

// The operations on the chain of attached nodes that are not inline.
struct Chain {
    static Node* makeRoot(Tree* tree);
    static void detachChild(Node* n);
    /// detachChild, with the common case inline: one unheld child attached below n.
    static void detach(Node* n) {
        Node* d = n->child;
        if (d->child == nullptr && d->refs == 0 && d->onChain) {
            n->child = nullptr;
            d->parent = nullptr;
            d->onChain = false;
            d->tree->spare.push_back(d);
            return;
        }
        detachChild(n);
    }
    /// The ends of the rune and token stacks in use by n and the nodes attached below it.
    static std::pair<size_t, size_t> stackEnds(const Node* n);
    static Node* forkOffChain(Node* n);
    /// Makes c an empty child of n that starts where n stands: both ways of forking end here.
    static void attachFreshChild(Node* c, Node* n, bool onChain) {
        const tokenize::Result& p = n->result;
        tokenize::Result& r = c->result;
        r.hasLastRune = false;
        r.view = true;
        r.vb = r.ve = p.pos;
        r.rb = r.re = p.re;
        r.tb = r.te = p.te;
        r.cursor = p.cursor;
        r.pos = p.pos;
        r.err = nullptr;
        c->parent = n;
        c->child = nullptr;
        c->onChain = onChain;
        n->child = c;
    }
    static void mergeOwn(Node* child, Node* parent);
    static void mergeRunes(Node* child, Node* parent);
    static void releaseSlow(Node* n);
    static void recycle(Node* n);
    static void takeOffChain(Node* n);
    static void reclaimIfUnreachable(Node* n);
    static void forgetPendingRune(tokenize::Result& r) { r.hasLastRune = false; }
    /// Makes t as a fork from it finds it, before something is applied to t in place of a
    /// child merged into it: no pending rune, no child.
    static void settle(API& t) {
        t.node_->result.hasLastRune = false;
        if (t.node_->child != nullptr) detach(t.node_);
    }
    /// Where a node stands, to move it back there after an attempt run on it failed.
    struct Mark {
        int64_t pos;
        Cursor cursor;
    };
    static Mark mark(const API& t) { return {t.node_->result.pos, t.node_->result.cursor}; }
    /// Moves t back to m and resets it: as it was at m if it then held nothing.
    static void rewind(API& t, const Mark& m) {
        t.node_->result.pos = m.pos;
        t.node_->result.cursor = m.cursor;
        t.Reset();
    }
    /// NextRune, then Accept while take says yes, at most limit times: what a loop of them
    /// leaves (runes, cursor, offset, the rune that stopped it pending), at the cost of a
    /// test and a cursor step per rune where the node's runes are a view of the buffer.
    template <typename Take>
    static size_t acceptWhile(API& t, size_t limit, const Take& take);
    /// The pieces dropped by the last scan on t's tree.
    static std::vector<std::pair<size_t, size_t>>& drops(const API& t) {
        return t.node_->tree->drops;
    }
    /// The buffer and the offset in it of t's position.
    static std::pair<read::Buffer*, int64_t> input(const API& t) {
        read::Buffer& reader = t.node_->tree->reader;
        return {&reader, t.node_->result.pos - reader.Base()};
    }
    /// Accepts the next n runes, stored in the buffer and read without error, on t, which
    /// has no pending rune: what n NextRune and Accept calls leave.
    [[gnu::always_inline]] static void acceptStored(API& t, size_t n) {
        if (n == 0) return;
        Node* node = t.node_;
        tokenize::Result& r = node->result;
        if (r.hasLastRune || r.own || !r.view || (r.ve != r.pos && r.vb != r.ve) ||
            node->child != nullptr) {
            acceptStoredSlow(t, n);
            return;
        }
        read::Buffer& reader = node->tree->reader;
        moveOver(r.cursor, reader.Absolute(r.pos), n);
        if (r.vb == r.ve) r.vb = r.pos;
        r.pos += static_cast<int64_t>(n);
        r.ve = r.pos;
        reader.Claim(static_cast<uint64_t>(r.pos - reader.Base()));
    }
    /// acceptStored on a node that holds nothing, on the chain, with no pending rune and no
    /// child: the root after a Reset, or a child just forked.
    static void acceptStoredFresh(API& t, size_t n) {
        if (n == 0) return;
        tokenize::Result& r = t.node_->result;
        read::Buffer& reader = t.node_->tree->reader;
        moveOver(r.cursor, reader.Absolute(r.pos), n);
        r.vb = r.pos;
        r.pos += static_cast<int64_t>(n);
        r.ve = r.pos;
        reader.Claim(static_cast<uint64_t>(r.pos - reader.Base()));
    }
    /// acceptStored where the node's runes are no view that the runes extend.
    static void acceptStoredSlow(API& t, size_t n);
    /// Moves t over the next n runes, stored in the buffer, without taking them: what a child
    /// that took them and was reset before its merge leaves.
    static void skipStored(API& t, size_t n);
    /// Moves c over n runes, as moveRune on each does.
    static void moveOver(Cursor& c, const rune* runes, size_t n) {
        if (n == 1) {
            c.moveRune(runes[0]);
            return;
        }
        int64_t bytes = 0;
        int64_t lines = 0;
        size_t afterLine = 0;  // index after the last line feed
        for (size_t i = 0; i < n; ++i) {
            const rune ch = runes[i];
            if (static_cast<uint32_t>(ch) < 0x80) {
                ++bytes;
                if (ch == '\n') {
                    ++lines;
                    afterLine = i + 1;
                }
            } else if (ch >= 0 && ch < 0x800) {
                bytes += 2;
            } else if (ch >= 0x10000 && ch <= 0x10FFFF) {
                bytes += 4;
            } else {
                bytes += 3;  // BMP, or U+FFFD standing in for an invalid value
            }
        }
        c.Byte += bytes;
        c.Rune += static_cast<int64_t>(n);
        if (lines > 0) {
            c.Line += lines;
            c.Column = static_cast<int64_t>(n - afterLine);
        } else {
            c.Column += static_cast<int64_t>(n);
        }
    }
};
[[noreturn]] void nextRuneTwice(Caller caller);
[[noreturn]] void acceptWithoutRune(Caller caller);
[[noreturn]] void acceptAfterFailure(Caller caller);
[[noreturn]] void mergeUnforked(Caller caller);

}  // namespace detail

// --- The per-rune and per-attempt paths, inline ---

inline void API::retain() {
    if (node_ != nullptr) ++node_->refs;
}

inline void API::release() {
    if (node_ == nullptr) return;
    detail::Node* n = std::exchange(node_, nullptr);
    // An attached node is reclaimed when it is detached, not when its last handle goes.
    if (--n->refs > 0 || (n->onChain && !n->isRoot)) return;
    detail::Chain::releaseSlow(n);
}

[[gnu::always_inline]] inline std::pair<rune, const Error*> API::NextRune(Caller caller) {
    tokenize::Result& r = node_->result;
    if (r.hasLastRune) detail::nextRuneTwice(caller);
    if (node_->child != nullptr) detail::Chain::detach(node_);
    read::Buffer& reader = node_->tree->reader;
    const auto [ch, err] = reader.RuneAt(r.pos - reader.Base());
    r.hasLastRune = true;
    r.lastRune = {ch, err};
    return {ch, err};
}

[[gnu::always_inline]] inline void API::Accept(Caller caller) {
    tokenize::Result& r = node_->result;
    if (!r.hasLastRune) detail::acceptWithoutRune(caller);
    if (r.lastRune.err != nullptr) detail::acceptAfterFailure(caller);
    const rune ch = r.lastRune.r;
    if (!r.own && r.view && (r.ve == r.pos || r.vb == r.ve)) {
        // The rune is the buffer's at pos: the view grows over it.
        if (r.vb == r.ve) r.vb = r.pos;
        r.ve = r.pos + 1;
    } else {
        r.appendRune(ch);
    }
    // moveRune counts a value that is not a code point as U+FFFD, as Accept must.
    r.cursor.moveRune(ch);
    r.pos += 1;
    r.hasLastRune = false;
}

[[gnu::always_inline]] inline API API::Fork() {
    detail::Node* n = node_;
    if (n->child != nullptr) detail::Chain::detach(n);
    tokenize::Result& p = n->result;
    p.hasLastRune = false;
    detail::Tree* tree = n->tree;
    if (!n->onChain || tree->spare.empty()) return API(detail::Chain::forkOffChain(n));
    detail::Node* c = tree->spare.back();
    tree->spare.pop_back();
    c->result.own = false;
    detail::Chain::attachFreshChild(c, n, true);
    return API(c);
}

[[gnu::always_inline]] inline void API::Merge(Caller caller) {
    detail::Node* c = node_;
    detail::Node* p = c->parent;
    if (p == nullptr) detail::mergeUnforked(caller);
    if (c->child != nullptr) detail::Chain::detach(c);
    tokenize::Result& cr = c->result;
    tokenize::Result& pr = p->result;
    if (cr.own) {
        detail::Chain::mergeOwn(c, p);
        return;
    }
    // The child's ranges start where the parent's end, so most merges only move ends.
    if (cr.view && cr.vb == cr.ve) {
        // No runes to hand over.
    } else if (cr.view && pr.view && (pr.ve == cr.vb || pr.vb == pr.ve)) {
        if (pr.vb == pr.ve) pr.vb = cr.vb;
        pr.ve = cr.ve;
    } else if (!cr.view && !pr.view) {
        pr.re = cr.re;
    } else {
        detail::Chain::mergeRunes(c, p);
    }
    pr.te = cr.te;
    pr.pos = cr.pos;
    pr.cursor = cr.cursor;
    cr.hasLastRune = false;
    cr.view = true;
    cr.vb = cr.ve = cr.pos;
    cr.rb = cr.re = pr.re;
    cr.tb = cr.te = pr.te;
    cr.err = nullptr;
}

inline void API::Reset() {
    node_->result.clear();
    if (node_->child != nullptr) detail::Chain::detach(node_);
}

inline tokenize::Result& API::Result() { return node_->result; }
inline bool API::FlushInput() {
    read::Buffer& reader = node_->tree->reader;
    const int64_t offset = node_->result.pos - reader.Base();
    if (offset > 0) {
        reader.Flush(offset);
        return true;
    }
    return false;
}

template <typename Take>
size_t detail::Chain::acceptWhile(API& t, size_t limit, const Take& take) {
    size_t count = 0;
    if (limit == 0) return count;
    Node* n = t.node_;
    tokenize::Result& r = n->result;
    if (r.hasLastRune || r.own || !r.view || (r.ve != r.pos && r.vb != r.ve)) {
        // Off the fast path: the plain loop.
        while (count < limit) {
            auto [ch, err] = t.NextRune();
            if (err != nullptr || !take(ch)) break;
            t.Accept();
            ++count;
        }
        return count;
    }
    if (n->child != nullptr) detach(n);
    read::Buffer& reader = n->tree->reader;
    const int64_t start = r.pos;
    Cursor& cursor = r.cursor;
    for (;;) {
        const int64_t offset = r.pos - reader.Base();
        const auto [stored, avail] = reader.Stored(offset);
        if (avail == 0) {
            // Not decoded yet, or an error: one rune through RuneAt, which reads on.
            const auto [ch, err] = reader.RuneAt(offset);
            if (err != nullptr || !take(ch)) {
                r.hasLastRune = true;
                r.lastRune = {ch, err};
                break;
            }
            cursor.moveRune(ch);
            ++r.pos;
            if (++count == limit) break;
            continue;
        }
        const size_t m = std::min(avail, limit - count);
        // ASCII other than a line feed moves the cursor by one byte and one column: such runs
        // are counted and added at once.
        size_t i = 0;
        size_t plain = 0;
        for (; i < m; ++i) {
            const rune ch = stored[i];
            if (!take(ch)) break;
            if (static_cast<uint32_t>(ch) < 0x80 && ch != '\n') continue;
            const auto run = static_cast<int64_t>(i - plain);
            cursor.Byte += run;
            cursor.Rune += run;
            cursor.Column += run;
            cursor.moveRune(ch);
            plain = i + 1;
        }
        const auto run = static_cast<int64_t>(i - plain);
        cursor.Byte += run;
        cursor.Rune += run;
        cursor.Column += run;
        count += i;
        r.pos += static_cast<int64_t>(i);
        if (i < m) {
            r.hasLastRune = true;
            r.lastRune = {stored[i], nullptr};
            reader.Claim(static_cast<uint64_t>(offset) + i + 1);
            break;
        }
        reader.Claim(static_cast<uint64_t>(offset) + i);
        if (count == limit) break;
    }
    if (count > 0) {
        if (r.vb == r.ve) r.vb = start;
        r.ve = r.pos;
    }
    return count;
}

template <typename Take>
std::pair<rune, const Error*> API::AcceptWhile(const Take& take, Caller caller) {
    tokenize::Result& r = node_->result;
    if (!r.hasLastRune) detail::acceptWithoutRune(caller);
    if (r.lastRune.err == nullptr && take(r.lastRune.r)) {
        // The pending rune is read again from the buffer, where it is stored.
        r.hasLastRune = false;
        detail::Chain::acceptWhile(*this, SIZE_MAX, take);
    }
    return {r.lastRune.r, r.lastRune.err};
}

inline rune API::UpcomingRune() const {
    read::Buffer& reader = node_->tree->reader;
    auto [r, err] = reader.RuneAt(node_->result.pos - reader.Base());
    return err != nullptr ? -1 : r;
}

inline void detail::forgetPendingRune(API& t) { detail::Chain::forgetPendingRune(t.node_->result); }

}  // namespace lexloom::tokenize
