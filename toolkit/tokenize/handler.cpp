#include "toolkit/tokenize/handler.hpp"

#include "toolkit/tokenize/handlers_builtin.hpp"

namespace lexloom::tokenize {

Handler Handler::Or(const Handler& other) const { return MatchAny(*this, other); }
Handler Handler::Then(const Handler& other) const { return MatchSeq(*this, other); }
Handler Handler::Times(int64_t n) const { return MatchRep(n, *this); }
Handler Handler::Optional() const { return MatchOptional(*this); }

}  // namespace lexloom::tokenize
