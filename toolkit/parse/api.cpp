#include "toolkit/parse/api.hpp"

#include <cstring>

#include "toolkit/tokenize/callerinfo.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"

namespace lexloom::parse {

using tokenize::callerPanic;

void API::panicWhenStoppedOrInError(std::string_view name, Caller caller) const {
    if (!IsStoppedOrInError()) return;
    callerPanic(name,
                "lexloom.parse.API.{name}(): Illegal call to {name}() at {caller}: no calls "
                "allowed after API.%s",
                caller, {stopped ? "Stop()" : "Error()"});
}

namespace {
// The same file may come as two copies of its name literal; lines rarely match by chance, so
// the text compare runs seldom.
bool sameFile(const char* a, const char* b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}
}  // namespace

void API::checkForLoops(std::string_view name, Caller caller) {
    for (const CallSite& site : loopCheck) {
        if (site.line == caller.line && sameFile(site.file, caller.file)) {
            callerPanic(name, "lexloom.parse.API.{name}(): Loop detected in parser at {caller}",
                        caller);
        }
    }
    loopCheck.push_back({caller.file, caller.line});
}

bool API::invokeHandler(std::string_view name, const tokenize::Handler& tokenHandler,
                        Caller caller) {
    panicWhenStoppedOrInError(name, caller);
    checkForLoops(name, caller);
    if (!tokenHandler) {
        callerPanic(name,
                    "lexloom.parse.API.{name}(): {name}() called with nil tokenHandler argument at "
                    "{caller}",
                    caller);
    }
    result = nullptr;
    child = tokenize::API();
    tokenAPI.Reset();
    // A handler that cannot start with the next rune fails without a node to fail on.
    if (!tokenHandler.MayMatch(tokenAPI.UpcomingRune())) return false;
    child = tokenAPI.Fork();
    return tokenHandler(child);
}

bool API::Peek(const tokenize::Handler& tokenHandler, const char* file, int line) {
    if (!invokeHandler("Peek", tokenHandler, {file, line})) return false;
    // The child stays attached, holding the peeked runes and tokens, until the next Reset
    // of the root: the root is as a Reset leaves it, and nothing else reaches the child.
    result = &child.Result();
    return true;
}

bool API::Accept(const tokenize::Handler& tokenHandler, const char* file, int line) {
    if (!invokeHandler("Accept", tokenHandler, {file, line})) return false;
    child.Merge();
    result = &tokenAPI.Result();
    // The merged child, now empty, is detached by the next Reset of the root.
    child = tokenize::API();
    if (tokenAPI.FlushInput()) initLoopCheck();
    return true;
}

bool API::runHandler(const Handler& h, Caller caller) {
    if (!h) {
        callerPanic("Handle",
                    "lexloom.parse.API.{name}(): {name}() called with nil input at {caller}",
                    caller);
    }
    h(*this);
    return !IsStoppedOrInError();
}

bool API::Handle(std::initializer_list<Handler> parseHandlers, const char* file, int line) {
    panicWhenStoppedOrInError("Handle", {file, line});
    for (const Handler& h : parseHandlers) {
        if (!runHandler(h, {file, line})) return false;
    }
    return true;
}

bool API::Handle(const Handler& parseHandler, const char* file, int line) {
    panicWhenStoppedOrInError("Handle", {file, line});
    return runHandler(parseHandler, {file, line});
}

tokenize::Result& API::Result(const char* file, int line) {
    if (result == nullptr) {
        callerPanic("Result",
                    "lexloom.parse.API.{name}(): {name}() called at {caller} without calling "
                    "API.Peek() or API.Accept() on beforehand",
                    {file, line});
    }
    return *result;
}

std::string fmtExpects(std::string_view expected) {
    if (expected.empty()) return "";
    return Sprintf(" (expected %s)", expected);
}

void API::setError(const std::string& message) {
    err.emplace(Sprintf("%s at %s", message, tokenAPI.Result().Cursor().String()));
}

void API::Expected(std::string_view expected, const char* file, int line) {
    panicWhenStoppedOrInError("Expected", {file, line});
    child = tokenize::API();
    auto [r, readErr] = tokenAPI.NextRune();
    if (readErr == nullptr) {
        setError(Sprintf("unexpected input%s", fmtExpects(expected)));
    } else if (readErr == &read::ErrEndOfFile) {
        setError(Sprintf("unexpected end of file%s", fmtExpects(expected)));
    } else {
        setError(Sprintf("unexpected error '%s'%s", readErr->Message(), fmtExpects(expected)));
    }
}

void API::ExpectEndOfFile(const char* file, int line) {
    panicWhenStoppedOrInError("ExpectEndOfFile", {file, line});
    // The check's own call site is the loop key: it either stops the parse or fails it.
    if (Peek(tokenize::A.EndOfFile)) {
        Stop();
    } else {
        Expected("end of file", file, line);
    }
}

std::optional<lexloom::Error> Func::operator()(read::Buffer input) const {
    API p(tokenize::NewAPI(std::move(input)));
    if (p.Handle(startHandler)) p.ExpectEndOfFile();
    return p.Err();
}

Func New(Handler startHandler, const char* file, int line) {
    if (!startHandler) {
        callerPanic("New", "lexloom.parse.{name}(): {name}() called with nil input at {caller}",
                    {file, line});
    }
    return Func(std::move(startHandler));
}

}  // namespace lexloom::parse
