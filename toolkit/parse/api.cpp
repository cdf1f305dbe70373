#include "toolkit/parse/api.hpp"

#include <algorithm>
#include <cstring>

#include "toolkit/tokenize/callerinfo.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/internal/engine.hpp"

namespace lexloom::parse {

using tokenize::detail::callerPanic;

void API::panicStoppedOrInError(std::string_view name, Caller caller) const {
    callerPanic(name,
                "lexloom.parse.API.{name}(): Illegal call to {name}() at {caller}: no calls "
                "allowed after API.%s",
                caller, {stopped ? "Stop()" : "Error()"});
}

namespace {
// The same file may come as two copies of its name literal.
bool sameFile(const char* a, const char* b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// Kept out of line so that the checks that call them stay small.
[[noreturn, gnu::noinline, gnu::cold]] void loopPanic(std::string_view name, Caller caller) {
    callerPanic(name, "lexloom.parse.API.{name}(): Loop detected in parser at {caller}", caller);
}

[[noreturn, gnu::noinline, gnu::cold]] void nilTokenHandlerPanic(std::string_view name,
                                                                 Caller caller) {
    callerPanic(name,
                "lexloom.parse.API.{name}(): {name}() called with nil tokenHandler argument at "
                "{caller}",
                caller);
}
}  // namespace

void API::checkForLoopsSlow(std::string_view name, Caller caller) {
    const auto line = static_cast<size_t>(std::max(caller.line, 0));
    if (line >= sitesByLine.size()) {
        sitesByLine.resize(line + 1 + line / 2);
        nextOnLine.resize(sitesByLine.size());
    }
    Site* site = &sitesByLine[line];
    if (site->stamp != 0 && site->file != caller.file) site = otherSite(line, caller);
    if (site->stamp == epoch) loopPanic(name, caller);
    site->file = caller.file;
    site->stamp = epoch;
}

// Another file on a line already taken, or the same file through another copy of its name:
// the sites of one line are few, so the names are compared only after the addresses.
API::Site* API::otherSite(size_t line, Caller caller) {
    Site* head = &sitesByLine[line];
    for (size_t i = nextOnLine[line]; i != 0; i = nextOfOthers[i]) {
        if (otherSites[i].file == caller.file) return &otherSites[i];
    }
    if (sameFile(head->file, caller.file)) return head;
    for (size_t i = nextOnLine[line]; i != 0; i = nextOfOthers[i]) {
        if (sameFile(otherSites[i].file, caller.file)) return &otherSites[i];
    }
    if (otherSites.empty()) {
        otherSites.emplace_back();
        nextOfOthers.push_back(0);
    }
    otherSites.push_back({caller.file, 0});
    nextOfOthers.push_back(nextOnLine[line]);
    nextOnLine[line] = otherSites.size() - 1;
    return &otherSites.back();
}

bool API::invokeHandler(std::string_view name, const tokenize::Handler& tokenHandler,
                        Caller caller) {
    panicWhenStoppedOrInError(name, caller);
    checkForLoops(name, caller);
    if (!tokenHandler) nilTokenHandlerPanic(name, caller);
    result = nullptr;
    child = tokenize::API();
    tokenAPI.Reset();
    child = tokenize::detail::matchOnChild(tokenHandler, tokenAPI);
    return static_cast<bool>(child);
}

bool API::Peek(const tokenize::Handler& tokenHandler, Caller caller) {
    if (!invokeHandler("Peek", tokenHandler, caller)) return false;
    // The child stays attached, holding the peeked runes and tokens, until the next Reset
    // of the root: the root is as a Reset leaves it, and nothing else reaches the child.
    result = &child.Result();
    return true;
}

void API::nilTokenHandler(std::string_view name, Caller caller) {
    nilTokenHandlerPanic(name, caller);
}

bool API::Accept(const tokenize::Handler& tokenHandler, Caller caller) {
    panicWhenStoppedOrInError("Accept", caller);
    checkForLoops("Accept", caller);
    if (!tokenHandler) nilTokenHandler("Accept", caller);
    result = nullptr;
    if (child) child = tokenize::API();
    tokenAPI.Reset();
    // The root holds nothing after the Reset, so the handler runs on the root itself; the
    // engine's inline form, since a call more per token costs about 2 instructions a byte.
    if (!tokenize::detail::acceptOnFresh(tokenHandler, tokenAPI)) return false;
    result = &tokenAPI.Result();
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

bool API::Handle(std::initializer_list<Handler> parseHandlers, Caller caller) {
    panicWhenStoppedOrInError("Handle", caller);
    for (const Handler& h : parseHandlers) {
        if (!runHandler(h, caller)) return false;
    }
    return true;
}

bool API::Handle(const Handler& parseHandler, Caller caller) {
    panicWhenStoppedOrInError("Handle", caller);
    return runHandler(parseHandler, caller);
}

tokenize::Result& API::Result(Caller caller) {
    if (result == nullptr) {
        callerPanic("Result",
                    "lexloom.parse.API.{name}(): {name}() called at {caller} without calling "
                    "API.Peek() or API.Accept() on beforehand",
                    caller);
    }
    return *result;
}

std::string detail::fmtExpects(std::string_view expected) {
    if (expected.empty()) return "";
    return Sprintf(" (expected %s)", expected);
}

void API::setError(const std::string& message) {
    const tokenize::Cursor& at = tokenAPI.Result().Cursor();
    err.emplace(message, lexloom::ErrorPosition{at.Line, at.Column, at.Byte});
}

void API::Expected(std::string_view expected, Caller caller) {
    panicWhenStoppedOrInError("Expected", caller);
    child = tokenize::API();
    auto [r, readErr] = tokenAPI.NextRune();
    if (readErr == nullptr) {
        setError(Sprintf("unexpected input%s", detail::fmtExpects(expected)));
    } else if (readErr == &read::ErrEndOfFile) {
        setError(Sprintf("unexpected end of file%s", detail::fmtExpects(expected)));
    } else {
        setError(
            Sprintf("unexpected error '%s'%s", readErr->Message(), detail::fmtExpects(expected)));
    }
}

void API::ExpectEndOfFile(Caller caller) {
    panicWhenStoppedOrInError("ExpectEndOfFile", caller);
    // The check's own call site is the loop key: it either stops the parse or fails it.
    if (Peek(tokenize::A.EndOfFile)) {
        Stop();
    } else {
        Expected("end of file", caller);
    }
}

std::optional<lexloom::Error> Func::operator()(read::Buffer input) const {
    API p(tokenize::NewAPI(std::move(input)));
    if (p.Handle(startHandler)) p.ExpectEndOfFile();
    return p.Err();
}

Func New(Handler startHandler, Caller caller) {
    if (!startHandler) {
        callerPanic("New", "lexloom.parse.{name}(): {name}() called with nil input at {caller}",
                    caller);
    }
    return Func(std::move(startHandler));
}

}  // namespace lexloom::parse
