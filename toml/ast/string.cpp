#include "toml/ast/string.hpp"

#include <charconv>

#include "toml/ast/tessel.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

namespace {

using detail::Node;

Node classify(const Value& v) {
    if (v.IsTable()) return Node::Table;
    if (v.IsArray()) return Node::Array;
    return Node::Scalar;
}

void scalar(std::string& out, const Value& v) {
    switch (v.Type()) {
        case ValueType::String:
            out += lexloom::Quote(v.StringData());
            break;
        case ValueType::Integer: {
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, v.IntegerData());
            out.append(buf, res.ptr);
            break;
        }
        case ValueType::Float:
            out += lexloom::FloatText(v.FloatData());
            break;
        case ValueType::Bool:
            out += v.BoolData() ? "true" : "false";
            break;
        default:
            detail::appendDateTime(out, v.Type(), v.DateTimeData());
    }
}

void key(std::string& out, std::string_view k) { out += lexloom::Quote(k); }

constexpr detail::TreeStyle textStyle{classify, scalar, key, "[", "]", "[", "]"};

}  // namespace

std::string String(const Value& value) {
    std::string out;
    detail::writeTree(out, value, textStyle);
    return out;
}

std::string String(const Table& table) {
    std::string out;
    detail::writeTree(out, table, textStyle);
    return out;
}

std::ostream& operator<<(std::ostream& os, const Value& value) { return os << String(value); }

std::ostream& operator<<(std::ostream& os, const Table& table) { return os << String(table); }

}  // namespace toml::ast
