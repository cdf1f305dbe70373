#include "toml/ast/string.hpp"

#include <charconv>

#include "toml/ast/tessel.hpp"
#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

namespace {

using detail::Node;
using detail::payload;

constexpr const char* opName = "String";

bool isDateOrTime(ValueType t) {
    return t == types::DateTime || t == types::DateTimeLocal || t == types::Date ||
           t == types::Time;
}

Node classify(const Value& v) {
    const ValueType t = v.Type;
    if (t == types::Table || t == types::ImplicitTable) return Node::Table;
    if (t == types::Array || t == types::ArrayOfTables) return Node::Array;
    if (t == types::String || isDateOrTime(t)) return Node::Scalar;
    // Any other type name shows its data as it is, containers included.
    if (std::holds_alternative<Table*>(v.Data)) return Node::Table;
    if (std::holds_alternative<Array*>(v.Data)) return Node::Array;
    return Node::Scalar;
}

void scalar(std::string& out, const Value& v) {
    const ValueType t = v.Type;
    if (t == types::String) {
        out += lexloom::Quote(payload<std::string>(v, opName));
        return;
    }
    if (isDateOrTime(t)) {
        detail::appendDateTime(out, t, payload<DateTime>(v, opName));
        return;
    }
    // The data's own text, whatever the type says.
    if (const auto* s = std::get_if<std::string>(&v.Data)) {
        out += *s;
    } else if (const auto* i = std::get_if<int64_t>(&v.Data)) {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, *i);
        out.append(buf, res.ptr);
    } else if (const auto* d = std::get_if<double>(&v.Data)) {
        out += lexloom::FloatText(*d);
    } else if (const auto* b = std::get_if<bool>(&v.Data)) {
        out += *b ? "true" : "false";
    } else if (const auto* dt = std::get_if<DateTime>(&v.Data)) {
        detail::appendDateTime(out, types::DateTime, *dt);
    } else {
        lexloom::Fatal(lexloom::Sprintf("String(): value of type %s holds no data", t));
    }
}

void key(std::string& out, std::string_view k) { out += lexloom::Quote(k); }

constexpr detail::TreeStyle textStyle{opName, classify, scalar, key, "[", "]", "[", "]"};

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
