// Pieces shared by the handler library's source files: definition errors, handler bodies with
// their start analysis, digit readers. Not part of the public headers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/base/any.hpp"
#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/callerinfo.hpp"
#include "toolkit/tokenize/handler.hpp"
#include "toolkit/tokenize/internal/engine.hpp"

namespace lexloom::tokenize {

// Single-rune handlers are matched straight on the node they are given, without a child per
// attempt: a child that would read one rune, test it and be merged leaves the node exactly as
// reading, testing and accepting on the node itself does. Where an attempt fails, the rune read
// stays pending on the node; the node is cleared of it as the fork would have done.
struct HandlerAccess {
    static void forgetPendingRune(API& t) { detail::forgetPendingRune(t); }
};

namespace detail {

[[noreturn]] inline void definitionError(std::string_view name, std::string_view detail,
                                         Caller caller, std::initializer_list<Any> data = {}) {
    std::string format = "Handler: {name} definition error at {caller}: ";
    format += detail;
    callerPanic(name, format, caller, data);
}

// A missing handler would crash only when first run, far from the mistake.
inline void requireHandler(std::string_view name, const Handler& h, std::string_view what,
                           Caller caller) {
    if (!h) definitionError(name, "%s is absent", caller, {what});
}

inline void requireHandlers(std::string_view name, const std::vector<Handler>& handlers,
                            Caller caller) {
    for (size_t i = 0; i < handlers.size(); ++i) {
        if (!handlers[i]) {
            definitionError(name, "handler %d of the list is absent", caller,
                            {static_cast<int64_t>(i + 1)});
        }
    }
}

inline bool runFresh(const Handler& h, API& c) { return HandlerCore::runFresh(h, c); }

/// A handler whose start is the start of inner: run(inner, t) decides the match.
template <typename Run>
struct WrapMatcher final : Matcher {
    WrapMatcher(Handler in, Run r)
        : Matcher(Shape::Other), inner(std::move(in)), run(std::move(r)) {}
    bool Match(API& t) const override {
        if (program) return scanCommit(*program, t);
        return run(inner, t);
    }
    bool mayConsume(rune r) const override { return HandlerCore::body(inner).MayConsume(r); }
    bool mayMatchEmpty(rune r) const override { return HandlerCore::body(inner).MayMatchEmpty(r); }
    bool tabulateASCII() override {
        const Matcher& in = HandlerCore::body(inner);
        for (int half = 0; half < 2; ++half) {
            consume[half] = in.consume[half];
            empty[half] = in.empty[half];
        }
        return true;
    }
    Handler inner;
    Run run;
};

/// With drops set, run drops what inner matched: a compiled inner makes it compiled too.
template <typename Run>
Handler wrapping(Handler inner, Run run, bool appendsOnly, bool atomic, bool drops = false) {
    auto body = std::make_shared<WrapMatcher<Run>>(std::move(inner), std::move(run));
    body->appendsOnly = appendsOnly;
    body->atomic = atomic;
    const Matcher& in = HandlerCore::body(body->inner);
    if (drops && in.program) {
        Program p;
        const uint32_t first = p.graft(*in.program);
        p.root = p.add({Op::Drop, first, 0, 0, 0, body.get()});
        body->Compile(std::move(p));
    }
    body->Tabulate();
    return HandlerCore::make(std::move(body));
}

/// A handler whose start consume(r) and empty(r) describe, as mayConsume and mayMatchEmpty.
template <typename Run, typename Consume, typename Empty>
struct AnalysedMatcher final : Matcher {
    AnalysedMatcher(Run r, Consume c, Empty e)
        : Matcher(Shape::Other), run(std::move(r)), consumes(std::move(c)), empties(std::move(e)) {}
    bool Match(API& t) const override {
        if (program) return scanCommit(*program, t);
        return run(t);
    }
    bool mayConsume(rune r) const override { return consumes(r); }
    bool mayMatchEmpty(rune r) const override { return empties(r); }
    Run run;
    Consume consumes;
    Empty empties;
};

/// With atEnd set, run matches the end of the input and nothing else, and is compiled as such.
template <typename Run, typename Consume, typename Empty>
Handler analysed(Run run, Consume consume, Empty empty, bool appendsOnly, bool atomic,
                 bool atEnd = false) {
    auto body = std::make_shared<AnalysedMatcher<Run, Consume, Empty>>(
        std::move(run), std::move(consume), std::move(empty));
    body->appendsOnly = appendsOnly;
    body->atomic = atomic;
    if (atEnd) {
        Program p;
        p.root = p.add({Op::End, 0, 0, 0, 0, body.get()});
        body->Compile(std::move(p));
    }
    body->Tabulate();
    return HandlerCore::make(std::move(body));
}

/// The value of a hex digit, or -1 when r is none.
constexpr int hexDigitValue(rune r) {
    if (r >= '0' && r <= '9') return r - '0';
    if (r >= 'a' && r <= 'f') return r - 'a' + 10;
    if (r >= 'A' && r <= 'F') return r - 'A' + 10;
    return -1;
}

/// An optional sign and decimal digits, saturating at the 64-bit limits.
int64_t decimalValue(const std::vector<rune>& text);

/// A prefix length of 0 to bits, without leading zeros when normalize is set.
Handler matchCIDRMask(int64_t bits, bool normalize);
/// MatchIPv4Net from its address, netmask and prefix-length handlers, as built with normalize.
Handler matchIPv4Net(Handler ipv4, Handler netmask, Handler cidr, bool normalize);
/// MatchIPv6Net from its address and prefix-length handlers.
Handler matchIPv6Net(Handler ipv6, const Handler& cidr);

}  // namespace detail

}  // namespace lexloom::tokenize
