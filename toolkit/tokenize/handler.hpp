// Tokenizer handlers: immutable matchers that take a node and answer whether they matched.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "toolkit/tokenize/api.hpp"

namespace lexloom::tokenize {

namespace detail {
/// The position of the call whose default argument this is.
constexpr Caller here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return {file, line};
}
}  // namespace detail

/// A matcher over a tokenizer node: true when it matched. Copies share one immutable body.
class Handler {
public:
    Handler() = default;
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<bool, F&, API&> &&
                                                      !std::is_same_v<std::decay_t<F>, Handler>>>
    Handler(F f) : body_(std::make_shared<const Body<F>>(std::move(f))) {}

    /// A handler that reads one rune and accepts it when predicate says true.
    template <typename Predicate>
    static Handler OfRune(Predicate predicate) {
        Handler h;
        auto body = std::make_shared<RuneBody<Predicate>>(std::move(predicate));
        body->start.Tabulate(*body);
        body->appendsOnly = true;
        h.body_ = std::move(body);
        return h;
    }

    bool operator()(API& t) const { return body_->Match(t); }
    explicit operator bool() const { return body_ != nullptr; }

    /// True when this handler matches exactly one rune chosen by a predicate, which
    /// TestRune then answers without a node; combinators use it to match without forking.
    bool IsRune() const { return body_ != nullptr && body_->IsRune(); }
    bool TestRune(rune r) const { return body_->TestRune(r); }

    /// The next rune as the start analysis sees it at the end of the input or after a read
    /// error.
    static constexpr rune EndOfInput = -1;
    /// False only when the handler cannot match where the next rune is r; combinators skip
    /// such attempts without forking. Handlers of unknown shape answer true.
    bool MayMatch(rune r) const { return MayConsume(r) || MayMatchEmpty(r); }
    /// False only when the handler cannot match by consuming r first.
    bool MayConsume(rune r) const { return body_->start.May(*body_, r, false); }
    /// False only when the handler cannot match without consuming where the next rune is r.
    bool MayMatchEmpty(rune r) const { return body_->start.May(*body_, r, true); }

    /// A handler whose start is analysed: consume(r) and empty(r) answer MayConsume and
    /// MayMatchEmpty. They are tabulated for ASCII and the end of the input at construction.
    /// With appendsOnly, f only adds to the node it is given (through children it forks and
    /// merges, or by accepting runes) and reads nothing the node held before, so a caller may
    /// run it on a node that already holds earlier matches instead of on a fresh child.
    template <typename F, typename Consume, typename Empty>
    static Handler Analysed(F f, Consume consume, Empty empty, bool appendsOnly = false) {
        Handler h;
        auto body = std::make_shared<AnalysedBody<F, Consume, Empty>>(
            std::move(f), std::move(consume), std::move(empty));
        body->start.Tabulate(*body);
        body->appendsOnly = appendsOnly;
        h.body_ = std::move(body);
        return h;
    }
    /// A handler that starts as inner does: it matches on inner's match.
    template <typename F>
    static Handler Wrapping(const Handler& inner, F f, bool appendsOnly = false) {
        return Analysed(
            std::move(f), [inner](rune r) { return inner.MayConsume(r); },
            [inner](rune r) { return inner.MayMatchEmpty(r); }, appendsOnly);
    }

    /// True when the handler may run on a node that holds earlier matches (see Analysed).
    bool AppendsOnly() const { return body_ != nullptr && body_->appendsOnly; }

    /// Same as C.Any(*this, other).
    Handler Or(const Handler& other, Caller caller = detail::here()) const;
    /// Same as C.Seq(*this, other).
    Handler Then(const Handler& other, Caller caller = detail::here()) const;
    /// Same as C.Repeated(n, *this).
    Handler Times(int64_t n, Caller caller = detail::here()) const;
    /// Same as C.Optional(*this).
    Handler Optional(Caller caller = detail::here()) const;

private:
    struct Matcher;
    // Answers of mayConsume/mayMatchEmpty, tabulated for ASCII and the end of the input.
    struct Start {
        bool known = false;
        uint64_t match[2] = {~uint64_t{0}, ~uint64_t{0}};
        uint64_t empty[2] = {~uint64_t{0}, ~uint64_t{0}};
        bool endMatch = true;
        bool endEmpty = true;

        bool May(const Matcher& m, rune r, bool wantEmpty) const {
            if (!known) return true;
            if (r == EndOfInput) return wantEmpty ? endEmpty : endMatch;
            if (r >= 0 && r < 128) {
                const uint64_t* bits = wantEmpty ? empty : match;
                return ((bits[r >> 6] >> (r & 63)) & 1) != 0;
            }
            return wantEmpty ? m.mayMatchEmpty(r) : m.mayConsume(r);
        }
        void Tabulate(const Matcher& m) {
            for (rune r = 0; r < 128; ++r) {
                const uint64_t bit = uint64_t{1} << (r & 63);
                if (!m.mayConsume(r)) match[r >> 6] &= ~bit;
                if (!m.mayMatchEmpty(r)) empty[r >> 6] &= ~bit;
            }
            endMatch = m.mayConsume(EndOfInput);
            endEmpty = m.mayMatchEmpty(EndOfInput);
            known = true;
        }
    };
    struct Matcher {
        virtual ~Matcher() = default;
        virtual bool Match(API& t) const = 0;
        virtual bool IsRune() const { return false; }
        virtual bool TestRune(rune) const { return false; }
        virtual bool mayConsume(rune) const { return true; }
        virtual bool mayMatchEmpty(rune) const { return true; }
        Start start;
        bool appendsOnly = false;
    };
    template <typename F>
    struct Body final : Matcher {
        explicit Body(F f) : fn(std::move(f)) {}
        bool Match(API& t) const override { return fn(t); }
        F fn;
    };
    template <typename Predicate>
    struct RuneBody final : Matcher {
        explicit RuneBody(Predicate p) : pred(std::move(p)) {}
        bool Match(API& t) const override {
            auto [r, err] = t.NextRune();
            if (err != nullptr || !pred(r)) return false;
            t.Accept();
            return true;
        }
        bool IsRune() const override { return true; }
        bool TestRune(rune r) const override { return pred(r); }
        bool mayConsume(rune r) const override { return r != EndOfInput && pred(r); }
        bool mayMatchEmpty(rune) const override { return false; }
        Predicate pred;
    };
    template <typename F, typename May, typename MayEmpty>
    struct AnalysedBody final : Matcher {
        AnalysedBody(F f, May m, MayEmpty e)
            : fn(std::move(f)), may(std::move(m)), mayEmpty(std::move(e)) {}
        bool Match(API& t) const override { return fn(t); }
        bool mayConsume(rune r) const override { return may(r); }
        bool mayMatchEmpty(rune r) const override { return mayEmpty(r); }
        F fn;
        May may;
        MayEmpty mayEmpty;
    };
    std::shared_ptr<const Matcher> body_;
};

}  // namespace lexloom::tokenize
