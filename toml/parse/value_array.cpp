// Arrays: items of one type, over any number of lines, with comments and a trailing comma.
#include "toml/parse/grammar.hpp"
#include "toml/parse/parser.hpp"

namespace toml::parse {

using namespace grammar;

std::pair<ast::Value*, bool> parser::parseArray(API& p) {
    if (!enterNesting(p)) return {nullptr, false};
    auto result = readArray(p);
    --depth;
    return result;
}

// After an item a close is taken as well as a separator with a close behind it, so a comma
// may follow the last item, and [,] is an empty array.
std::pair<ast::Value*, bool> parser::readArray(API& p) {
    if (!p.Accept(arrayStart)) {
        p.Expected("an array");
        return {nullptr, false};
    }
    ast::Array* array = ast::NewArray(doc.arena());
    bool closed = p.Result().runeList().back() == ']';
    while (!closed) {
        auto [item, ok] = parseValue(p);
        if (!ok) return {nullptr, false};
        if (auto err = array->Append(item)) {
            p.Error("%s", err->Message());
            return {nullptr, false};
        }
        if (!p.Accept(arrayNext)) {
            p.Expected("an array separator");
            return {nullptr, false};
        }
        closed = p.Result().runeList().back() == ']';
    }
    return {ast::NewValue(doc.arena(), ast::types::Array, array), true};
}

}  // namespace toml::parse
