// The tokenizer node tree: nodes read a shared rune buffer at their own offsets; a child's
// work reaches its parent only when merged. Builds on toolkit/read and result.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/base/error.hpp"
#include "toolkit/read/read.hpp"
#include "toolkit/tokenize/result.hpp"

namespace lexloom::tokenize {

namespace detail {
struct Tree;
struct Node;
}  // namespace detail

/// A node of the tokenizer tree, held by a counted handle. Nodes come from storage owned by
/// the root and are reused once detached and no longer held, so a fork costs no allocation
/// in the steady state. The root must outlive every handle to its nodes.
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
    std::pair<rune, const Error*> NextRune(const char* file = __builtin_FILE(),
                                           int line = __builtin_LINE());
    /// Takes the pending rune into the node and moves offset and cursor past it.
    void Accept(const char* file = __builtin_FILE(), int line = __builtin_LINE());
    /// Starts a new attempt at this node's position; detaches the previous child.
    API Fork();
    /// Adds this node's runes and tokens to its parent and moves the parent to its position.
    void Merge(const char* file = __builtin_FILE(), int line = __builtin_LINE());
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

}  // namespace lexloom::tokenize
