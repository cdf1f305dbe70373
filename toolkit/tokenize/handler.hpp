// Tokenizer handlers: immutable matchers that take a node and answer whether they matched.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "toolkit/tokenize/api.hpp"

namespace lexloom::tokenize {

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
        h.body_ = std::make_shared<const RuneBody<Predicate>>(std::move(predicate));
        return h;
    }

    bool operator()(API& t) const { return body_->Match(t); }
    explicit operator bool() const { return body_ != nullptr; }

    /// True when this handler matches exactly one rune chosen by a predicate, which
    /// TestRune then answers without a node; combinators use it to match without forking.
    bool IsRune() const { return body_ != nullptr && body_->IsRune(); }
    bool TestRune(rune r) const { return body_->TestRune(r); }

    /// Same as C.Any(*this, other).
    Handler Or(const Handler& other) const;
    /// Same as C.Seq(*this, other).
    Handler Then(const Handler& other) const;
    /// Same as C.Repeated(n, *this).
    Handler Times(int64_t n) const;
    /// Same as C.Optional(*this).
    Handler Optional() const;

private:
    struct Matcher {
        virtual ~Matcher() = default;
        virtual bool Match(API& t) const = 0;
        virtual bool IsRune() const { return false; }
        virtual bool TestRune(rune) const { return false; }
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
        Predicate pred;
    };
    std::shared_ptr<const Matcher> body_;
};

}  // namespace lexloom::tokenize
