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

    bool operator()(API& t) const { return body_->Match(t); }
    explicit operator bool() const { return body_ != nullptr; }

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
    };
    template <typename F>
    struct Body final : Matcher {
        explicit Body(F f) : fn(std::move(f)) {}
        bool Match(API& t) const override { return fn(t); }
        F fn;
    };
    std::shared_ptr<const Matcher> body_;
};

}  // namespace lexloom::tokenize
