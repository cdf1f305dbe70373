// The base of the grammar's one-pass scanners: a tokenizer node with its next rune read.
// Internal to toml/parse.
#pragma once

#include <cstdint>

#include "toml/parse/grammar.hpp"
#include "toolkit/read/read.hpp"
#include "toolkit/tokenize/api.hpp"

namespace toml::read::detail {

/// A node with its next rune read but not accepted: r is valid when ok; err is the read's
/// error otherwise (the end of the input among them).
struct runeScanner {
    lexloom::tokenize::API& node;
    lexloom::rune r = 0;
    const lexloom::Error* err = nullptr;
    bool ok = false;

    explicit runeScanner(lexloom::tokenize::API& n) : node(n) { read(); }
    void read() {
        auto [next, e] = node.NextRune();
        r = next;
        err = e;
        ok = e == nullptr;
    }
    /// Accepts r and reads the next rune; only when ok.
    void take() {
        node.Accept();
        read();
    }
    bool at(lexloom::rune want) const { return ok && r == want; }
    bool atEnd() const { return err == &lexloom::read::ErrEndOfFile; }
    /// Accepts runes while pred says yes.
    template <typename Pred>
    void takeWhile(Pred pred) {
        auto [next, e] = node.AcceptWhile(pred);
        r = next;
        err = e;
        ok = e == nullptr;
    }
    /// Accepts blanks, at most about a piece of them (a longer run is left standing, for the
    /// parser to take in pieces); the one blank that mostly stands alone is taken without a run.
    void skipBlanks() {
        if (!atBlank()) return;
        take();
        if (atBlank()) skipBlankRun();
    }
    /// The rest of a run of blanks, out of line: a run is rare between tokens.
    [[gnu::noinline]] void skipBlankRun() {
        int64_t left = grammar::pieceRunes - 1;
        takeWhile([&left](lexloom::rune c) { return (c == ' ' || c == '\t') && --left >= 0; });
    }
    bool atBlank() const { return ok && (r == ' ' || r == '\t'); }
};

}  // namespace toml::read::detail
