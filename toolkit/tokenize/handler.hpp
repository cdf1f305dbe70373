// Tokenizer handlers: immutable matchers that take a node and answer whether they matched.
// Builds on api.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "toolkit/tokenize/api.hpp"

namespace lexloom::tokenize {

class Handler;

namespace detail {

/// The next rune as the start analysis sees it at the end of the input or after a read error.
constexpr rune endOfInput = -1;

/// How the combinators run a matcher: one rune tested without a node, the combinators that
/// they run without a virtual call, or anything else.
enum class Shape : uint8_t { Other, Rune, Seq, Any, Repeat };

/// The matchers that only take input runes, keeping or dropping them, and decide by the input
/// alone: their match is worked out over the buffer's runes without a node, and only its
/// outcome is applied to one. None for every other matcher and for any tree holding one.
enum class Plain : uint8_t { None, Rune, Seq, Any, Repeat, Not, End, Drop };

/// The body that copies of one Handler share. Besides matching, it answers for the start of a
/// match, so that combinators skip attempts that cannot start without forking for them.
struct Matcher {
    explicit Matcher(Shape s) : shape(s) {}
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    virtual ~Matcher() = default;

    /// Runs on a node as every handler is run: t is fresh or holds earlier matches.
    virtual bool Match(API& t) const = 0;
    /// Only for appendsOnly matchers: runs on a node that its caller drops when this fails,
    /// so that a sequence need not keep t unchanged on failure and may skip its own fork.
    virtual bool MatchOn(API& t) const { return Match(t); }
    /// For Shape::Rune: whether the rune is taken.
    virtual bool TestRune(rune) const { return false; }
    /// False only when no match can start by consuming r (endOfInput: none left).
    virtual bool mayConsume(rune) const { return true; }
    /// False only when no match can be empty where the next rune is r.
    virtual bool mayMatchEmpty(rune) const { return true; }

    bool MayConsume(rune r) const {
        if (r >= 0 && r < 128) return ((consume[r >> 6] >> (r & 63)) & 1) != 0;
        if (r == endOfInput) return endConsume;
        return !known || mayConsume(r);
    }
    bool MayMatchEmpty(rune r) const {
        if (r >= 0 && r < 128) return ((empty[r >> 6] >> (r & 63)) & 1) != 0;
        if (r == endOfInput) return endEmpty;
        return !known || mayMatchEmpty(r);
    }
    bool MayMatch(rune r) const { return MayConsume(r) || MayMatchEmpty(r); }

    /// Tabulates mayConsume and mayMatchEmpty for ASCII and the end of the input; called once
    /// the matcher is fully built.
    void Tabulate() {
        for (rune r = 0; r < 128; ++r) {
            const uint64_t bit = uint64_t{1} << (r & 63);
            if (!mayConsume(r)) consume[r >> 6] &= ~bit;
            if (!mayMatchEmpty(r)) empty[r >> 6] &= ~bit;
        }
        endConsume = mayConsume(endOfInput);
        endEmpty = mayMatchEmpty(endOfInput);
        known = true;
        constexpr uint64_t all = ~uint64_t{0};
        selective = (consume[0] | empty[0]) != all || (consume[1] | empty[1]) != all ||
                    !(endConsume || endEmpty);
    }

    const Shape shape;
    Plain plain = Plain::None;
    /// For Plain::Not and Plain::Drop: the matcher they apply to.
    const Matcher* plainInner = nullptr;
    /// The matcher only adds to the node it is given (by accepting runes or merging children)
    /// and reads nothing the node held before, so it may run on a node that holds earlier
    /// matches instead of on a fresh child.
    bool appendsOnly = false;
    /// A failed match leaves the node as it was, but for a pending rune, so a caller may run
    /// it on its own node instead of a child.
    bool atomic = false;
    bool known = false;
    /// MayMatch rules out some rune of ASCII or the end of the input.
    bool selective = false;
    bool endConsume = true;
    bool endEmpty = true;
    uint64_t consume[2] = {~uint64_t{0}, ~uint64_t{0}};
    uint64_t empty[2] = {~uint64_t{0}, ~uint64_t{0}};
};

template <typename F>
struct OpaqueMatcher final : Matcher {
    explicit OpaqueMatcher(F f) : Matcher(Shape::Other), fn(std::move(f)) {}
    bool Match(API& t) const override { return fn(t); }
    F fn;
};

template <typename Predicate>
struct RuneMatcher final : Matcher {
    explicit RuneMatcher(Predicate p) : Matcher(Shape::Rune), pred(std::move(p)) {
        plain = Plain::Rune;
    }
    bool Match(API& t) const override {
        auto [r, err] = t.NextRune();
        if (err != nullptr || !pred(r)) return false;
        t.Accept();
        return true;
    }
    bool TestRune(rune r) const override { return pred(r); }
    bool mayConsume(rune r) const override { return r != endOfInput && pred(r); }
    bool mayMatchEmpty(rune) const override { return false; }
    Predicate pred;
};

/// A plain matcher's match worked out over the buffer: where it ends and the pieces it drops,
/// as rune counts from where it started.
struct PlainMatch {
    static constexpr size_t maxDrops = 16;
    size_t end = 0;
    size_t drops = 0;
    size_t dropFrom[maxDrops];
    size_t dropTo[maxDrops];
};
enum class Scanned : uint8_t { Failed, Matched, Unknown };
/// Works out where a plain m matches at t's position without changing t (the buffer may read
/// on). Unknown when the match drops more pieces than PlainMatch holds: run m instead.
Scanned scanPlain(const Matcher& m, const API& t, PlainMatch& out);
/// Makes t, which stands where match was worked out and has no pending rune, what running the
/// matcher on it leaves: the kept runes taken, the dropped ones passed over.
void applyPlain(API& t, const PlainMatch& match);
/// scanPlain and, when matched, applyPlain on t.
Scanned acceptPlain(const Matcher& m, API& t);

/// The library's way into handler bodies.
struct HandlerCore {
    static Handler make(std::shared_ptr<Matcher> body);
    static const Matcher& body(const Handler& h);
    /// Runs h on a node that the caller has just forked for it and drops when h fails, so
    /// that a sequence need not fork a node of its own.
    static bool runFresh(const Handler& h, API& c);
};

}  // namespace detail

/// A matcher over a tokenizer node: true when it matched. Copies share one immutable body.
class Handler {
public:
    Handler() = default;
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<bool, F&, API&> &&
                                                      !std::is_same_v<std::decay_t<F>, Handler>>>
    Handler(F f)  // NOLINT(google-explicit-constructor): any callable is a handler
        : body_(std::make_shared<const detail::OpaqueMatcher<F>>(std::move(f))) {}

    /// A handler that reads one rune and accepts it when predicate says true.
    template <typename Predicate>
    static Handler OfRune(Predicate predicate) {
        auto body = std::make_shared<detail::RuneMatcher<Predicate>>(std::move(predicate));
        body->Tabulate();
        body->appendsOnly = true;
        body->atomic = true;
        Handler h;
        h.body_ = std::move(body);
        return h;
    }

    bool operator()(API& t) const { return body_->Match(t); }
    explicit operator bool() const { return body_ != nullptr; }

    /// True when this handler matches exactly one rune chosen by a predicate, which
    /// TestRune then answers without a node.
    bool IsRune() const { return body_ != nullptr && body_->shape == detail::Shape::Rune; }
    bool TestRune(rune r) const { return body_->TestRune(r); }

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
    std::shared_ptr<const detail::Matcher> body_;
};

namespace detail {
inline Handler HandlerCore::make(std::shared_ptr<Matcher> body) {
    Handler h;
    h.body_ = std::move(body);
    return h;
}
inline const Matcher& HandlerCore::body(const Handler& h) { return *h.body_; }
inline bool HandlerCore::runFresh(const Handler& h, API& c) { return h.body_->MatchOn(c); }
}  // namespace detail

}  // namespace lexloom::tokenize
