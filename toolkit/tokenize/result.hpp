// What a tokenizer node collected: accepted runes, tokens, position. Builds on cursor.
#pragma once

#include <cstdint>
#include <initializer_list>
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

/// The pending rune of a node: the last NextRune result that has not been accepted.
struct runeInfo {
    rune r = 0;
    const Error* err = nullptr;
};

class API;
struct HandlerAccess;

/// The runes, tokens and position a tokenizer node collected.
class Result {
public:
    /// A copy of the node's runes: later accepts, merges and clears do not change it.
    std::vector<rune> Runes() const { return runes; }
    /// The rune at idx; idx must lie below the number of runes.
    rune Rune(int64_t idx, const char* file = __builtin_FILE(), int line = __builtin_LINE()) const;
    /// The runes encoded as UTF-8.
    std::string String() const;
    void ClearRunes() { runes.clear(); }
    /// ClearRunes, then appends each item: a text, a rune list or a single rune (int32).
    void SetRunes(std::initializer_list<Any> items, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE());

    /// A copy of the node's tokens.
    std::vector<tokenize::Token> Tokens() const { return tokens; }
    const tokenize::Token& Token(int64_t idx, const char* file = __builtin_FILE(),
                                 int line = __builtin_LINE()) const;
    const Any& Value(int64_t idx, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE()) const;
    void ClearTokens() { tokens.clear(); }
    void AddTokens(std::initializer_list<tokenize::Token> items);
    void AddToken(tokenize::Token item) { tokens.push_back(std::move(item)); }

    tokenize::Cursor& Cursor() { return cursor; }
    const tokenize::Cursor& Cursor() const { return cursor; }

    // Direct views for hot paths; valid until the node changes.
    const std::vector<rune>& runeList() const { return runes; }
    const std::vector<tokenize::Token>& tokenList() const { return tokens; }
    size_t RuneCount() const { return runes.size(); }
    size_t TokenCount() const { return tokens.size(); }

private:
    friend class API;
    friend struct HandlerAccess;
    void addRunes(std::string_view name, std::initializer_list<Any> items, Caller caller);
    void clear() {
        hasLastRune = false;
        runes.clear();
        tokens.clear();
        err = nullptr;
    }

    bool hasLastRune = false;
    runeInfo lastRune;
    std::vector<rune> runes;
    std::vector<tokenize::Token> tokens;
    tokenize::Cursor cursor;
    int64_t offset = 0;
    const Error* err = nullptr;
};

}  // namespace lexloom::tokenize
