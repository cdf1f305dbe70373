// The parser API: parse handlers drive the tokenizer with Peek and Accept, report what they
// expected, and get positioned errors and loop detection for free. Builds on tokenize.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/base/error.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/read/read.hpp"
#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/handler.hpp"
#include "toolkit/tokenize/result.hpp"

namespace lexloom::parse {

class API;

/// A parse handler: drives the parse through the API and reports through it.
using Handler = std::function<void(API&)>;

namespace detail {

/// A parse handler passed to Handle together with the position of that call; the first
/// argument of the variadic Handle carries the position, since a default argument cannot
/// follow a parameter pack.
class HandlerAt {
public:
    HandlerAt(const Handler& h, Caller c = {}) : handler(&h), caller(c) {}
    template <typename F, typename = std::enable_if_t<std::is_constructible_v<Handler, F> &&
                                                      !std::is_same_v<std::decay_t<F>, Handler>>>
    HandlerAt(F&& f, Caller c = {}) : owned(std::forward<F>(f)), handler(&owned), caller(c) {}
    HandlerAt(const HandlerAt&) = delete;
    HandlerAt& operator=(const HandlerAt&) = delete;

private:
    friend class parse::API;
    Handler owned;
    const Handler* handler;
    Caller caller;
};

inline const Handler& asHandler(const Handler& h) { return h; }
template <typename F>
Handler asHandler(const F& f) {
    return Handler(f);
}

/// " (expected %s)", or nothing when expected is empty.
std::string fmtExpects(std::string_view expected);

}  // namespace detail

/// The parser API over one input.
///
/// The loop check keys on the source position of each Peek and Accept call: a call site may
/// run once per input position. Write each Peek and Accept call on a line of its own, and not
/// inside a macro argument that spans lines: two calls on one line share a key, and the line
/// reported for a call split over lines differs between compilers.
class API {
public:
    explicit API(tokenize::API root) : tokenAPI(std::move(root)) {}

    /// True when tokenHandler matches at the current position; consumes nothing.
    bool Peek(const tokenize::Handler& tokenHandler, Caller caller = {});
    /// True when tokenHandler matches at the current position; consumes what it matched.
    bool Accept(const tokenize::Handler& tokenHandler, Caller caller = {});
    /// Runs the parse handlers in order; false as soon as the parse stopped or failed.
    bool Handle(std::initializer_list<Handler> parseHandlers, Caller caller = {});
    bool Handle(const Handler& parseHandler, Caller caller = {});
    /// Same as Handle({first, more...}).
    template <typename... More, typename = std::enable_if_t<(sizeof...(More) > 0)>>
    bool Handle(detail::HandlerAt first, const More&... more) {
        panicWhenStoppedOrInError("Handle", first.caller);
        if (!runHandler(*first.handler, first.caller)) return false;
        return (runHandler(detail::asHandler(more), first.caller) && ...);
    }
    /// What the last successful Peek or Accept matched; valid until the next Peek or Accept.
    tokenize::Result& Result(Caller caller = {});
    /// Sets the error "unexpected input (expected ...)" or its end-of-file form.
    void Expected(std::string_view expected, Caller caller = {});
    /// Sets the error to the formatted message and the position; the last call wins.
    template <typename... Args>
    void Error(std::string_view format, const Args&... data) {
        setError(Format(format, {Any(data)...}));
    }
    /// Stops when no input is left, otherwise Expected("end of file").
    void ExpectEndOfFile(Caller caller = {});
    /// Ends the parse without an error.
    void Stop() { stopped = true; }
    bool IsStoppedOrInError() const { return stopped || err.has_value(); }

    const std::optional<lexloom::Error>& Err() const { return err; }
    /// The position after the last consumed input.
    const tokenize::Cursor& Cursor() { return tokenAPI.Result().Cursor(); }

private:
    // A call site of Peek or Accept and the epoch in which it last ran (0: never).
    struct Site {
        const char* file = nullptr;
        uint64_t stamp = 0;
    };

    bool runHandler(const Handler& h, Caller caller);
    bool invokeHandler(std::string_view name, const tokenize::Handler& tokenHandler, Caller caller);
    void panicWhenStoppedOrInError(std::string_view name, Caller caller) const {
        if (IsStoppedOrInError()) panicStoppedOrInError(name, caller);
    }
    [[noreturn]] void panicStoppedOrInError(std::string_view name, Caller caller) const;
    [[noreturn]] static void nilTokenHandler(std::string_view name, Caller caller);
    Site* otherSite(size_t line, Caller caller);
    void checkForLoops(std::string_view name, Caller caller) {
        // The common case: the site that owns this line, run before but not in this epoch.
        const auto line = static_cast<size_t>(caller.line);
        if (line < sitesByLine.size()) {
            Site& site = sitesByLine[line];
            if (site.file == caller.file && site.stamp != epoch) {
                site.stamp = epoch;
                return;
            }
        }
        checkForLoopsSlow(name, caller);
    }
    void checkForLoopsSlow(std::string_view name, Caller caller);
    void initLoopCheck() { ++epoch; }
    void setError(const std::string& message);

    tokenize::API tokenAPI;
    tokenize::API child;  // the node of the last Peek or Accept, held while result refers to it
    tokenize::Result* result = nullptr;
    // The loop check: a site that already ran in the current epoch is a loop. The epoch moves
    // on when input is consumed, which forgets every visit at once. Sites are found by their
    // line, so that a check costs neither a scan nor a hash.
    uint64_t epoch = 1;
    std::vector<Site> sitesByLine;     // the first site met on each line
    std::vector<size_t> nextOnLine;    // the index in otherSites of the next one; 0: none
    std::vector<Site> otherSites;      // further sites on lines already taken; 0 is unused
    std::vector<size_t> nextOfOthers;  // the same for those
    std::optional<lexloom::Error> err;
    bool stopped = false;
};

/// A run function: parses one input with the start handler, returning the error or none.
class Func {
public:
    explicit Func(Handler start) : startHandler(std::move(start)) {}

    std::optional<lexloom::Error> operator()(read::Buffer input) const;
    template <typename Input>
    std::optional<lexloom::Error> operator()(Input&& input) const {
        return (*this)(read::New(std::forward<Input>(input)));
    }

private:
    Handler startHandler;
};

/// Turns a start handler into a run function.
Func New(Handler startHandler, Caller caller = {});

}  // namespace lexloom::parse
