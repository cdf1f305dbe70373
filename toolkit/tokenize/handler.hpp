// Tokenizer handlers: immutable matchers that take a node and answer whether they matched.
// Builds on api.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "toolkit/tokenize/api.hpp"

namespace lexloom::tokenize {

class Handler;

namespace detail {

/// What every handler body answers; the rest of a body is the library's own.
struct MatcherBase {
    MatcherBase() = default;
    MatcherBase(const MatcherBase&) = delete;
    MatcherBase& operator=(const MatcherBase&) = delete;
    virtual ~MatcherBase() = default;
    /// Runs on a node as every handler is run: t is fresh or holds earlier matches.
    virtual bool Match(API& t) const = 0;
};

/// The code of a handler made from a callable.
struct Code {
    virtual ~Code() = default;
    virtual bool Run(API& t) const = 0;
};
template <typename F>
struct CodeOf final : Code {
    explicit CodeOf(F f) : fn(std::move(f)) {}
    bool Run(API& t) const override { return fn(t); }
    F fn;
};

/// The predicate of a one-rune handler.
struct RuneTest {
    virtual ~RuneTest() = default;
    virtual bool Test(rune r) const = 0;
    /// Sets in bits the ASCII runes taken, in one call; false when it must be asked rune by rune.
    virtual bool ASCII(uint64_t (&bits)[2]) const = 0;
};
template <typename Predicate>
struct RuneTestOf final : RuneTest {
    explicit RuneTestOf(Predicate p) : pred(std::move(p)) {}
    bool Test(rune r) const override { return pred(r); }
    bool ASCII(uint64_t (&bits)[2]) const override {
        // A predicate that knows its ASCII runes says so without 128 calls.
        if constexpr (requires { pred.ASCII(bits); }) {
            pred.ASCII(bits);
            return true;
        } else {
            return false;
        }
    }
    Predicate pred;
};

/// The body of a handler that runs code, and of one that takes a rune the predicate takes.
std::shared_ptr<const MatcherBase> opaqueBody(std::unique_ptr<const Code> code);
std::shared_ptr<const MatcherBase> runeBody(std::unique_ptr<const RuneTest> test);

struct HandlerCore;

}  // namespace detail

/// A matcher over a tokenizer node: true when it matched. Copies share one immutable body.
class Handler {
public:
    Handler() = default;
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<bool, F&, API&> &&
                                                      !std::is_same_v<std::decay_t<F>, Handler>>>
    Handler(F f)  // NOLINT(google-explicit-constructor): any callable is a handler
        : body_(detail::opaqueBody(std::make_unique<const detail::CodeOf<F>>(std::move(f)))) {}

    /// A handler that reads one rune and accepts it when predicate says true.
    template <typename Predicate>
    static Handler OfRune(Predicate predicate) {
        Handler h;
        h.body_ = detail::runeBody(
            std::make_unique<const detail::RuneTestOf<Predicate>>(std::move(predicate)));
        return h;
    }

    /// Runs the handler on t: true when it matched, with t moved over what it took.
    bool operator()(API& t) const { return body_->Match(t); }
    explicit operator bool() const { return body_ != nullptr; }

    /// True when this handler matches exactly one rune chosen by a predicate, which
    /// TestRune then answers without a node.
    bool IsRune() const;
    /// For a handler that IsRune: whether it takes r.
    bool TestRune(rune r) const;

    /// Same as C.Any(*this, other).
    Handler Or(const Handler& other, Caller caller = {}) const;
    /// Same as C.Seq(*this, other).
    Handler Then(const Handler& other, Caller caller = {}) const;
    /// Same as C.Repeated(n, *this).
    Handler Times(int64_t n, Caller caller = {}) const;
    /// Same as C.Optional(*this).
    Handler Optional(Caller caller = {}) const;

private:
    friend struct detail::HandlerCore;
    std::shared_ptr<const detail::MatcherBase> body_;
};

/// Runs handler on t, which holds nothing and has neither a pending rune nor a child (a root
/// just Reset): true with t moved over the match, false with t as it was. A handler made of
/// atoms, combinators and Drop costs a scan of the buffered input and a move of t; a failure
/// at the first rune costs no node.
bool AcceptOnFresh(const Handler& handler, API& t);

/// Runs handler on a new child of t, which holds nothing (a root just Reset): the child,
/// holding the match, when it matched; an empty handle, with t as it was, otherwise.
API MatchOnChild(const Handler& handler, API& t);

}  // namespace lexloom::tokenize
