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

void scalar(detail::Output& output, const Value& v) {
    std::string& out = output.buf;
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

bool WriteString(const Value& value, const Write& write) {
    detail::Output out(write);
    return detail::writeTree(out, value, textStyle);
}

bool WriteString(const Table& table, const Write& write) {
    detail::Output out(write);
    return detail::writeTree(out, table, textStyle);
}

std::string String(const Value& value) {
    return detail::collect([&value](const Write& w) { return WriteString(value, w); });
}

std::string String(const Table& table) {
    return detail::collect([&table](const Write& w) { return WriteString(table, w); });
}

namespace {

Write toStream(std::ostream& os) {
    return [&os](std::string_view piece) {
        os.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return static_cast<bool>(os);
    };
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Value& value) {
    WriteString(value, toStream(os));
    return os;
}

std::ostream& operator<<(std::ostream& os, const Table& table) {
    WriteString(table, toStream(os));
    return os;
}

}  // namespace toml::ast
