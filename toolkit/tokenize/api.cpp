#include "toolkit/tokenize/api.hpp"

#include "toolkit/tokenize/callerinfo.hpp"

namespace lexloom::tokenize {

namespace detail {

struct Node {
    Tree* tree = nullptr;
    Node* parent = nullptr;
    Node* child = nullptr;
    int refs = 0;
    bool isRoot = false;
    tokenize::Result result;
};

struct Tree {
    explicit Tree(read::Buffer b) : reader(std::move(b)) {}
    read::Buffer reader;
    std::vector<std::unique_ptr<Node>> nodes;  // owns every node ever made
    std::vector<Node*> spare;                  // detached nodes no handle holds

    Node* make() {
        if (!spare.empty()) {
            Node* n = spare.back();
            spare.pop_back();
            return n;
        }
        nodes.push_back(std::make_unique<Node>());
        nodes.back()->tree = this;
        return nodes.back().get();
    }
};

}  // namespace detail

using detail::Node;

namespace {

// A node with no handle and no links is out of reach and can be handed out again.
void recycle(Node* n) {
    if (n->refs == 0 && n->parent == nullptr && n->child == nullptr && !n->isRoot) {
        n->tree->spare.push_back(n);
    }
}

void detachChildsRecurse(Node* n) {
    while (n != nullptr) {
        Node* next = n->child;
        n->child = nullptr;
        n->parent = nullptr;
        recycle(n);
        n = next;
    }
}

void detachChild(Node* n) {
    if (n->child != nullptr) {
        detachChildsRecurse(n->child);
        n->child = nullptr;
    }
}

// A held node's parent must stay what it is, since the node may still merge into it, so a
// chain of unheld nodes is reclaimed only when its top is detached and nothing below it is
// held. The walk stops at the first held ancestor, which in the usual case is the parent.
void reclaimIfUnreachable(Node* n) {
    if (n->refs > 0) return;
    Node* top = n;
    while (top->parent != nullptr) {
        top = top->parent;
        if (top->refs > 0) return;
    }
    if (top->isRoot) return;
    for (Node* d = n->child; d != nullptr; d = d->child) {
        if (d->refs > 0) return;
    }
    detachChildsRecurse(top);
}

}  // namespace

void API::retain() {
    if (node_ != nullptr) ++node_->refs;
}

void API::release() {
    if (node_ == nullptr) return;
    Node* n = std::exchange(node_, nullptr);
    if (--n->refs > 0) return;
    if (n->isRoot) {
        delete n->tree;
    } else {
        reclaimIfUnreachable(n);
    }
}

API NewAPI(read::Buffer input) {
    auto* tree = new detail::Tree(std::move(input));
    Node* root = tree->make();
    root->isRoot = true;
    return API(root);
}

std::pair<rune, const Error*> API::NextRune(const char* file, int line) {
    tokenize::Result& r = node_->result;
    if (r.hasLastRune) {
        callerPanic("NextRune",
                    "tokenize.API.{name}(): {name}() called at {caller} without a prior call to "
                    "Accept()",
                    {file, line});
    }
    detachChild(node_);
    auto [ch, err] = node_->tree->reader.RuneAt(r.offset);
    r.hasLastRune = true;
    r.lastRune = {ch, err};
    return {ch, err};
}

void API::Accept(const char* file, int line) {
    tokenize::Result& r = node_->result;
    if (!r.hasLastRune) {
        callerPanic("Accept",
                    "tokenize.API.{name}(): {name}() called at {caller} without first calling "
                    "NextRune()",
                    {file, line});
    }
    if (r.lastRune.err != nullptr) {
        callerPanic("Accept",
                    "tokenize.API.{name}(): {name}() called at {caller}, but the prior call to "
                    "NextRune() failed",
                    {file, line});
    }
    r.runes.push_back(r.lastRune.r);
    r.cursor.moveRune(IsScalarValue(r.lastRune.r) ? r.lastRune.r : RuneError);
    r.offset += 1;
    r.hasLastRune = false;
}

API API::Fork() {
    detachChild(node_);
    node_->result.hasLastRune = false;
    Node* c = node_->tree->make();
    c->result.clear();
    c->result.offset = node_->result.offset;
    c->result.cursor = node_->result.cursor;
    c->parent = node_;
    node_->child = c;
    return API(c);
}

void API::Merge(const char* file, int line) {
    Node* p = node_->parent;
    if (p == nullptr) {
        callerPanic("Merge",
                    "tokenize.API.{name}(): {name}() called at {caller} on a non-forked API",
                    {file, line});
    }
    tokenize::Result& c = node_->result;
    tokenize::Result& pr = p->result;
    pr.runes.insert(pr.runes.end(), c.runes.begin(), c.runes.end());
    if (!c.tokens.empty()) {
        pr.tokens.insert(pr.tokens.end(), std::make_move_iterator(c.tokens.begin()),
                         std::make_move_iterator(c.tokens.end()));
    }
    pr.offset = c.offset;
    pr.cursor = c.cursor;
    c.clear();
    detachChild(node_);
}

void API::Reset() {
    node_->result.clear();
    detachChild(node_);
}

void API::Dispose() {
    Reset();
    Node* p = node_->parent;
    if (p != nullptr) {
        // The parent's active child is this node; cut both links.
        p->child = nullptr;
        node_->parent = nullptr;
        reclaimIfUnreachable(p);
    }
}

tokenize::Result& API::Result() { return node_->result; }

bool API::FlushInput() {
    tokenize::Result& r = node_->result;
    if (r.offset > 0) {
        node_->tree->reader.Flush(r.offset);
        r.offset = 0;
        return true;
    }
    return false;
}

rune API::UpcomingRune() const {
    auto [r, err] = node_->tree->reader.RuneAt(node_->result.offset);
    return err != nullptr ? -1 : r;
}

}  // namespace lexloom::tokenize
