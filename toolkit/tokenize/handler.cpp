#include "toolkit/tokenize/handler.hpp"

#include "toolkit/tokenize/handlers_builtin.hpp"

namespace lexloom::tokenize {

Handler Handler::Or(const Handler& other, Caller caller) const {
    return MatchAny({*this, other}, caller);
}
Handler Handler::Then(const Handler& other, Caller caller) const {
    return MatchSeq({*this, other}, caller);
}
Handler Handler::Times(int64_t n, Caller caller) const { return MatchRep(n, *this, caller); }
Handler Handler::Optional(Caller caller) const { return MatchOptional(*this, caller); }

}  // namespace lexloom::tokenize
