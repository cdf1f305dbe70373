#include "toolkit/tokenize/api.hpp"

#include <cstring>

#include "toolkit/tokenize/callerinfo.hpp"

namespace lexloom::tokenize {

namespace detail {

Node* Tree::make() {
    if (!spare.empty()) {
        Node* n = spare.back();
        spare.pop_back();
        return n;
    }
    nodes.push_back(std::make_unique<Node>());
    Node* n = nodes.back().get();
    n->tree = this;
    n->result.node = n;
    return n;
}

// A node off the chain with no handle and no links is out of reach and can be handed out
// again.
void Chain::recycle(Node* n) {
    if (n->refs == 0 && n->parent == nullptr && n->child == nullptr && !n->isRoot) {
        n->result.ownRunes.clear();
        n->result.ownTokens.clear();
        n->tree->spare.push_back(n);
    }
}

// A node cut off from the chain while held keeps what it collected in lists of its own,
// since the chain's stacks are reused from its ranges on.
void Chain::takeOffChain(Node* n) {
    n->onChain = false;
    tokenize::Result& r = n->result;
    const RuneView runes = r.runeList();
    r.ownRunes.assign(runes.begin(), runes.end());
    std::vector<Token>& stack = n->tree->tokens;
    r.ownTokens.assign(std::make_move_iterator(stack.begin() + static_cast<ptrdiff_t>(r.tb)),
                       std::make_move_iterator(stack.begin() + static_cast<ptrdiff_t>(r.te)));
    r.own = true;
}

// A held node's parent must stay what it is, since the node may still merge into it, so a
// chain of unheld nodes off the chain is reclaimed only when its top is detached and nothing
// below it is held. The walk stops at the first held ancestor.
void Chain::reclaimIfUnreachable(Node* n) {
    if (n->refs > 0 || n->onChain) return;
    Node* top = n;
    while (top->parent != nullptr) {
        top = top->parent;
        if (top->refs > 0 || top->onChain) return;
    }
    for (Node* d = n->child; d != nullptr; d = d->child) {
        if (d->refs > 0) return;
    }
    for (Node* d = top; d != nullptr;) {
        Node* next = d->child;
        d->child = nullptr;
        d->parent = nullptr;
        recycle(d);
        d = next;
    }
}

// The end of the rune and token stacks in use by n and the nodes attached below it.
std::pair<size_t, size_t> Chain::stackEnds(const Node* n) {
    while (n->child != nullptr) n = n->child;
    return {n->result.re, n->result.te};
}

void Chain::detachChild(Node* n) {
    Node* d = n->child;
    n->child = nullptr;
    while (d != nullptr) {
        Node* next = d->child;
        d->child = nullptr;
        d->parent = nullptr;
        if (d->onChain) {
            if (d->refs > 0) {
                takeOffChain(d);
            } else {
                d->onChain = false;
                d->tree->spare.push_back(d);
            }
        } else {
            recycle(d);
        }
        d = next;
    }
}

Node* Chain::forkOffChain(Node* n) {
    Node* c = n->tree->make();
    tokenize::Result& r = c->result;
    r.own = !n->onChain;
    r.ownRunes.clear();
    r.ownTokens.clear();
    attachFreshChild(c, n, n->onChain);
    return c;
}

void Chain::mergeOwn(Node* c, Node* p) {
    tokenize::Result& cr = c->result;
    tokenize::Result& pr = p->result;
    pr.ownRunes.insert(pr.ownRunes.end(), cr.ownRunes.begin(), cr.ownRunes.end());
    pr.ownTokens.insert(pr.ownTokens.end(), std::make_move_iterator(cr.ownTokens.begin()),
                        std::make_move_iterator(cr.ownTokens.end()));
    pr.pos = cr.pos;
    pr.cursor = cr.cursor;
    cr.clear();
}

// The merges that cannot just move an end: the parent's runes become a range of the rune
// stack, followed by the child's.
void Chain::mergeRunes(Node* c, Node* p) {
    tokenize::Result& cr = c->result;
    tokenize::Result& pr = p->result;
    Tree& tree = *p->tree;
    const auto viewLen = [](const tokenize::Result& r) { return static_cast<size_t>(r.ve - r.vb); };
    if (pr.view && pr.vb == pr.ve) {
        // The parent holds nothing; the child's runes start where its range does.
        pr.view = false;
        pr.re = cr.re;
        return;
    }
    if (pr.view) {
        const size_t pl = viewLen(pr);
        if (cr.view) {
            const size_t cl = viewLen(cr);
            tree.ensureRunes(pr.rb + pl + cl);
            std::memcpy(tree.runes.data() + pr.rb, tree.reader.Absolute(pr.vb), pl * sizeof(rune));
            std::memcpy(tree.runes.data() + pr.rb + pl, tree.reader.Absolute(cr.vb),
                        cl * sizeof(rune));
            pr.re = pr.rb + pl + cl;
        } else {
            const size_t cl = cr.re - cr.rb;
            tree.ensureRunes(cr.re + pl);
            std::memmove(tree.runes.data() + cr.rb + pl, tree.runes.data() + cr.rb,
                         cl * sizeof(rune));
            std::memcpy(tree.runes.data() + pr.rb, tree.reader.Absolute(pr.vb), pl * sizeof(rune));
            pr.re = pr.rb + pl + cl;
        }
        pr.view = false;
        return;
    }
    const size_t cl = viewLen(cr);
    tree.ensureRunes(pr.re + cl);
    std::memcpy(tree.runes.data() + pr.re, tree.reader.Absolute(cr.vb), cl * sizeof(rune));
    pr.re += cl;
}

void Chain::acceptStoredSlow(API& t, size_t n) {
    acceptWhile(t, n, [](rune) { return true; });
}

void Chain::skipStored(API& t, size_t n) {
    Node* node = t.node_;
    if (node->child != nullptr) detach(node);
    tokenize::Result& r = node->result;
    r.hasLastRune = false;
    read::Buffer& reader = node->tree->reader;
    const int64_t offset = r.pos - reader.Base();
    moveOver(r.cursor, reader.Absolute(r.pos), n);
    r.pos += static_cast<int64_t>(n);
    reader.Claim(static_cast<uint64_t>(offset) + n);
}

Node* Chain::makeRoot(Tree* tree) {
    Node* root = tree->make();
    root->isRoot = true;
    root->onChain = true;
    root->result.own = false;
    return root;
}

void Chain::releaseSlow(Node* n) {
    if (n->isRoot) {
        delete n->tree;
        return;
    }
    reclaimIfUnreachable(n);
}

void nextRuneTwice(Caller caller) {
    callerPanic("NextRune",
                "tokenize.API.{name}(): {name}() called at {caller} without a prior call to "
                "Accept()",
                caller);
}

void acceptWithoutRune(Caller caller) {
    callerPanic("Accept",
                "tokenize.API.{name}(): {name}() called at {caller} without first calling "
                "NextRune()",
                caller);
}

void acceptAfterFailure(Caller caller) {
    callerPanic("Accept",
                "tokenize.API.{name}(): {name}() called at {caller}, but the prior call to "
                "NextRune() failed",
                caller);
}

void mergeUnforked(Caller caller) {
    callerPanic("Merge", "tokenize.API.{name}(): {name}() called at {caller} on a non-forked API",
                caller);
}

}  // namespace detail

using detail::Node;

API NewAPI(read::Buffer input) {
    return API(detail::Chain::makeRoot(new detail::Tree(std::move(input))));
}

void API::Dispose() {
    Reset();
    Node* p = node_->parent;
    if (p == nullptr) return;
    // The parent's active child is this node; cut both links.
    p->child = nullptr;
    node_->parent = nullptr;
    if (node_->onChain) {
        detail::Chain::takeOffChain(node_);
    } else {
        detail::Chain::reclaimIfUnreachable(p);
    }
}

}  // namespace lexloom::tokenize
