/*
 * Turns callables and rune predicates into the shared immutable bodies that handlers point to, and
 * forwards the handler methods to the matching combinators or to the engine. The combining methods
 * pass *this as an operand, so the new handler is built from a copy that shares the body.
 */
#include "toolkit/tokenize/handler.hpp"

#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/internal/engine.hpp"

namespace lexloom::tokenize {

namespace detail {

std::shared_ptr<const MatcherBase> opaqueBody(std::unique_ptr<const Code> code) {
    return std::make_shared<const OpaqueMatcher>(std::move(code));
}

std::shared_ptr<const MatcherBase> runeBody(std::unique_ptr<const RuneTest> test) {
    auto body = std::make_shared<RuneMatcher>(std::move(test));
    // The table and flags are set while the body is still mutable; the return type makes it const
    // for everyone who shares it.
    body->Tabulate();
    body->appendsOnly = true;
    body->atomic = true;
    return body;
}

}  // namespace detail

bool Handler::IsRune() const {
    // An empty handler has no body to ask, so null is tested first.
    return body_ != nullptr && detail::HandlerCore::body(*this).shape == detail::Shape::Rune;
}
bool Handler::TestRune(rune r) const { return detail::HandlerCore::body(*this).TestRune(r); }

Handler Handler::Or(const Handler& other, Caller caller) const {
    return MatchAny({*this, other}, caller);
}
Handler Handler::Then(const Handler& other, Caller caller) const {
    return MatchSeq({*this, other}, caller);
}
Handler Handler::Times(int64_t n, Caller caller) const { return MatchRep(n, *this, caller); }
Handler Handler::Optional(Caller caller) const { return MatchOptional(*this, caller); }

bool AcceptOnFresh(const Handler& handler, API& t) { return detail::acceptOnFresh(handler, t); }

API MatchOnChild(const Handler& handler, API& t) { return detail::matchOnChild(handler, t); }

}  // namespace lexloom::tokenize
