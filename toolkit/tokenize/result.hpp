// What a tokenizer node collected: accepted runes, tokens, position. Builds on cursor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "toolkit/base/any.hpp"
#include "toolkit/base/error.hpp"
#include "toolkit/base/fatal.hpp"
#include "toolkit/tokenize/cursor.hpp"

namespace lexloom::tokenize {

/// A typed record made by a token maker: the runes it was made from, a type and a value.
struct Token {
    std::vector<rune> Runes;
    Any Type;
    Any Value;

    /// "%v(%q%s)": type text, the runes quoted, and ", value = (%T)%v" when Value is set.
    std::string String() const;
};

/// A view of a node's runes. It may point into the rune buffer or into the tree's shared rune
/// stack, so it is valid only until the next read, accept, merge or rewrite on any node of the
/// tree: use it at once, or convert it to a list of runes, which copies.
class RuneView : public std::span<const rune> {
public:
    using std::span<const rune>::span;
    RuneView(std::span<const rune> s) : std::span<const rune>(s) {}
    operator std::vector<rune>() const { return {begin(), end()}; }
    friend bool operator==(const RuneView& a, const std::vector<rune>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
};

/// A view of a node's tokens, valid until the node changes. Converts to a list by copying.
class TokenView : public std::span<const Token> {
public:
    using std::span<const Token>::span;
    TokenView(std::span<const Token> s) : std::span<const Token>(s) {}
    operator std::vector<Token>() const { return {begin(), end()}; }
};

/// The pending rune of a node: the last NextRune result that has not been accepted.
struct runeInfo {
    rune r = 0;
    const Error* err = nullptr;
};

class API;
namespace detail {
struct Node;
struct Tree;
struct Chain;
}  // namespace detail

/// The runes, tokens and position a tokenizer node collected.
///
/// A node on the tree's active chain keeps no lists of its own: its runes are a range of the
/// rune buffer for as long as they are the input it accepted, or a range of a rune stack
/// shared by the chain once rewritten; its tokens are a range of a shared token stack. A
/// Result made on its own, or of a node cut off from the chain while a handle holds it, owns
/// its lists.
class Result {
public:
    Result() = default;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    /// A copy of the node's runes: later accepts, merges and clears do not change it.
    std::vector<rune> Runes() const { return runeList(); }
    /// The rune at idx; idx must lie below the number of runes.
    rune Rune(int64_t idx, Caller caller = {}) const;
    /// The runes encoded as UTF-8.
    std::string String() const;
    void ClearRunes();
    /// ClearRunes, then appends each item: a text, a rune list or a single rune (int32).
    void SetRunes(std::initializer_list<Any> items, Caller caller = {});

    /// A copy of the node's tokens.
    std::vector<tokenize::Token> Tokens() const { return tokenList(); }
    const tokenize::Token& Token(int64_t idx, Caller caller = {}) const;
    const Any& Value(int64_t idx, Caller caller = {}) const;
    void ClearTokens();
    void AddTokens(std::initializer_list<tokenize::Token> items);
    void AddToken(tokenize::Token item);

    tokenize::Cursor& Cursor() { return cursor; }
    const tokenize::Cursor& Cursor() const { return cursor; }

    // Direct views for hot paths; valid until the next operation on a node of the tree.
    RuneView runeList() const;
    TokenView tokenList() const;
    size_t RuneCount() const {
        if (own) return ownRunes.size();
        return view ? static_cast<size_t>(ve - vb) : re - rb;
    }
    size_t TokenCount() const { return own ? ownTokens.size() : te - tb; }

private:
    friend class API;
    friend struct detail::Chain;
    friend struct detail::Tree;
    void addRunes(std::string_view name, std::initializer_list<Any> items, Caller caller);
    void appendRune(rune r);
    void replaceRunes(std::span<const rune> with);
    void replaceTokens(std::span<const tokenize::Token> with);
    void materialize();
    void clear() {
        hasLastRune = false;
        if (own) {
            ownRunes.clear();
            ownTokens.clear();
        } else {
            view = true;
            vb = ve = pos;
            re = rb;
            te = tb;
        }
        err = nullptr;
    }

    detail::Node* node = nullptr;  // none for a Result made on its own
    bool hasLastRune = false;
    runeInfo lastRune;
    bool own = true;   // the lists below hold the runes and tokens
    bool view = true;  // on the chain: the runes are the buffer's runes at [vb, ve)
    int64_t vb = 0;
    int64_t ve = 0;
    size_t rb = 0;  // on the chain: the runes at [rb, re) of the rune stack, unless a view
    size_t re = 0;
    size_t tb = 0;  // on the chain: the tokens at [tb, te) of the token stack
    size_t te = 0;
    std::vector<rune> ownRunes;
    std::vector<tokenize::Token> ownTokens;
    tokenize::Cursor cursor;
    int64_t pos = 0;  // the read position, counted from the start of the input
    const Error* err = nullptr;
};

}  // namespace lexloom::tokenize
