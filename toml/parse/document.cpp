// The document loop: whitespace and comments between items, headers, pairs, the end.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

// One loop for the whole input: header handlers return here instead of running the loop again
// nested, so the stack stays flat however many headers the input holds. Every iteration
// consumes input or ends the parse, so no call site below repeats at one position.
void parser::startDocument(API& p) {
    while (!p.IsStoppedOrInError()) {
        if (p.Accept(whitespaceOrComment)) continue;
        if (p.Peek(detectTableOrArrayOfTables)) {
            p.Handle([this](API& api) { startTable(api); });
        } else if (p.Peek(detectKey)) {
            p.Handle([this](API& api) { startKeyValuePair(api); });
        } else if (p.Accept(a.EndOfFile)) {
            p.Stop();
        } else {
            p.Expected("key/value pair, table or array of tables");
        }
    }
}

}  // namespace toml::parse
