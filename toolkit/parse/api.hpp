// The parser API: parse handlers drive the tokenizer with Peek and Accept, report what they
// expected, and get positioned errors and loop detection for free. Builds on tokenize.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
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

/// The parser API over one input.
class API {
public:
    explicit API(tokenize::API root) : tokenAPI(std::move(root)) {}

    /// True when tokenHandler matches at the current position; consumes nothing.
    bool Peek(const tokenize::Handler& tokenHandler, const char* file = __builtin_FILE(),
              int line = __builtin_LINE());
    /// True when tokenHandler matches at the current position; consumes what it matched.
    bool Accept(const tokenize::Handler& tokenHandler, const char* file = __builtin_FILE(),
                int line = __builtin_LINE());
    /// Runs the parse handlers in order; false as soon as the parse stopped or failed.
    bool Handle(std::initializer_list<Handler> parseHandlers, const char* file = __builtin_FILE(),
                int line = __builtin_LINE());
    bool Handle(const Handler& parseHandler, const char* file = __builtin_FILE(),
                int line = __builtin_LINE());
    /// What the last successful Peek or Accept matched; valid until the next Peek or Accept.
    tokenize::Result& Result(const char* file = __builtin_FILE(), int line = __builtin_LINE());
    /// Sets the error "unexpected input (expected ...)" or its end-of-file form.
    void Expected(std::string_view expected, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE());
    /// Sets the error to the formatted message and the position; the last call wins.
    template <typename... Args>
    void Error(std::string_view format, const Args&... data) {
        setError(Format(format, {Any(data)...}));
    }
    /// Stops when no input is left, otherwise Expected("end of file").
    void ExpectEndOfFile(const char* file = __builtin_FILE(), int line = __builtin_LINE());
    /// Ends the parse without an error.
    void Stop() { stopped = true; }
    bool IsStoppedOrInError() const { return stopped || err.has_value(); }

    const std::optional<lexloom::Error>& Err() const { return err; }
    /// The position after the last consumed input.
    const tokenize::Cursor& Cursor() { return tokenAPI.Result().Cursor(); }

private:
    struct CallSite {
        const char* file;
        int line;
    };

    bool runHandler(const Handler& h, Caller caller);
    bool invokeHandler(std::string_view name, const tokenize::Handler& tokenHandler, Caller caller);
    void panicWhenStoppedOrInError(std::string_view name, Caller caller) const;
    void checkForLoops(std::string_view name, Caller caller);
    void initLoopCheck() { loopCheck.clear(); }
    void setError(const std::string& message);

    tokenize::API tokenAPI;
    tokenize::API child;  // the node of the last Peek or Accept, held while result refers to it
    tokenize::Result* result = nullptr;
    // Call sites seen since input was last consumed: few, so a flat list beats hashing.
    std::vector<CallSite> loopCheck;
    std::optional<lexloom::Error> err;
    bool stopped = false;
};

/// " (expected %s)", or nothing when expected is empty.
std::string fmtExpects(std::string_view expected);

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
Func New(Handler startHandler, const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace lexloom::parse
